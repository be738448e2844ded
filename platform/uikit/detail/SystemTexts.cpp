/*
 * Looks up the interface's fixed texts in a table of English and Chinese pairs, where the English
 * text is itself the key. The device's language is asked for afresh on each lookup, and both a
 * device in another language and a missing key give the caller's text back.
 */
#include "platform/uikit/detail/SystemTexts.h"

#include "platform/device/DeviceFacts.h"

namespace detail {
namespace {

struct SystemTextEntry {
    std::string_view english;
    std::string_view chinese;
};

// The English side must equal the callers' strings to the letter, since the lookup compares whole
// texts, case included; a key that differs falls back to English without notice.
constexpr SystemTextEntry kSystemTexts[] = {
    // bar buttons and lists
    {"Done", "完成"},
    {"Cancel", "取消"},
    {"Edit", "编辑"},
    {"Save", "存储"},
    {"Back", "返回"},
    {"Delete", "删除"},
    // the photo picker
    {"Photos", "照片"},
    {"Camera Roll", "相机胶卷"},
    {"Move and Scale", "移动和缩放"},
    {"Choose", "选取"},
    {"No Photos", "没有照片"},
    {"Photos saved to this phone appear here.", "存到这台手机上的照片会显示在这里。"},
    {"This app does not have access to your photos.", "此应用没有权限访问你的照片。"},
    // the browser's page that did not load, and why
    {"Cannot Open Page", "打不开这个网页"},
    {"Could not connect to the server.", "连不上服务器。"},
    {"A server with the specified hostname could not be found.", "找不到这个地址的服务器。"},
    {"The request timed out.", "服务器太久没有回应。"},
    {"The Internet connection appears to be offline.", "手机没有连上网络。"},
    {"The network connection was lost.", "网络连接断了。"},
    // the keyboard: the space bar and the return key's labels
    {"space", "空格"},
    {"return", "换行"},
    {"Go", "前往"},
    {"Join", "加入"},
    {"Next", "下一项"},
    {"Route", "路线"},
    {"Search", "搜索"},
    {"Send", "发送"},
    {"Emergency Call", "紧急呼叫"},
};

}  // namespace

bool deviceSpeaksChinese() {
    const DeviceFacts facts = DeviceFacts::current();
    const std::string& first = facts.preferredLanguages.empty() ? facts.localeIdentifier
                                                                : facts.preferredLanguages.front();
    // A prefix test: "zh", "zh-Hans" and "zh_CN" pass, "en" and an empty string do not.
    return first.rfind("zh", 0) == 0;
}

std::string systemText(std::string_view english) {
    if (!deviceSpeaksChinese()) return std::string(english);
    for (const SystemTextEntry& entry : kSystemTexts)
        if (entry.english == english) return std::string(entry.chinese);
    return std::string(english);
}

}  // namespace detail
