/*
 * Answers small questions for the library: what the system and screen are, which URLs lead to an
 * app, whether an app is there, and what bytes or Base64 text hold. The scheme URL builders, the
 * install checks and launchApp share schemeRoot, so they agree on the "<scheme>://" form. Failure
 * travels as an empty optional or false from the lowest step up to the caller. The state kept
 * between calls is one small cache, filled by the first call that needs it.
 */
#include "sdk/lumechat/LumechatApiUtil.h"

#include <algorithm>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/security/Base64.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"

namespace {

// What is looked at once per running app: the system version as a number (0 until
// read) and the screen's scale class (-1 until read).
struct LumechatUtilCache {
    double systemVersion = 0;
    int screenClass = -1;
};

std::shared_ptr<LumechatUtilCache> utilCache() {
    static auto* shared = new PerDeviceInstance<LumechatUtilCache>();  // lives for the process
    return shared->get([] { return std::make_shared<LumechatUtilCache>(); });
}

std::optional<NSURL> urlOfText(const std::string& text) { return NSURL::URLWithString(text); }

std::string schemeRoot(std::string_view scheme) { return std::string(scheme) + "://"; }

// A scheme that does not parse as a URL counts as one that cannot be opened; the application is
// not asked about it.
bool canOpenScheme(std::string_view scheme) {
    const auto url = NSURL::URLWithString(schemeRoot(scheme));
    return url && UIApplication::sharedApplication()->canOpenURL(*url);
}

}  // namespace

bool LumechatApiUtil::isiOS7plus() {
    const auto cache = utilCache();
    if (cache->systemVersion < 0.1)
        cache->systemVersion = NSString::doubleValue(DeviceFacts::current().systemVersion);
    return cache->systemVersion > 6.9;
}

bool LumechatApiUtil::is2xScreen() {
    const auto cache = utilCache();
    // The answer is stored as 2 or 1, so -1 cannot come back and the screen is asked once per
    // cache.
    if (cache->screenClass == -1)
        cache->screenClass = UIScreen::mainScreen()->scale() == 2.0 ? 2 : 1;
    return cache->screenClass == 2;
}

std::optional<Value> LumechatApiUtil::propertyListFromData(const Data& data) {
    return NSPropertyListSerialization::propertyListWithData(
        data, NSPropertyListSerialization::NSPropertyListImmutable);
}

std::optional<Data> LumechatApiUtil::dataFromPropertyList(const Value& plist) {
    return NSPropertyListSerialization::dataWithPropertyList(
        plist, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
}

std::optional<NSURL> LumechatApiUtil::getLumechatUrl(std::string_view appID) {
    return getLumechatUrl(appID, {});
}

std::optional<NSURL> LumechatApiUtil::getLumechatUrl(std::string_view appID,
                                                     std::string_view extraUrl) {
    if (appID.empty()) return std::nullopt;
    return urlOfText("lumechat://app/" + std::string(appID) + "/" + std::string(extraUrl));
}

std::optional<NSURL> LumechatApiUtil::getAppUrl(std::string_view scheme) {
    if (scheme.empty()) return std::nullopt;
    return urlOfText(schemeRoot(scheme));
}

bool LumechatApiUtil::isAppOpenUrl(const NSURL& url, std::string_view appID) {
    if (appID.empty()) return false;
    return url.absoluteString().starts_with(schemeRoot(appID));
}

bool LumechatApiUtil::isAppInstalledWithCatchException(std::string_view scheme) {
    // NSException alone is turned into false; an exception of another type still reaches the
    // caller.
    try {
        return isAppInstalledWithoutCatchException(scheme);
    } catch (const NSException&) {
        return false;
    }
}

bool LumechatApiUtil::isAppInstalledWithoutCatchException(std::string_view scheme) {
    // The empty test comes first, as schemeRoot would otherwise make a bare "://" to ask about.
    return !scheme.empty() && canOpenScheme(scheme);
}

bool LumechatApiUtil::launchApp(std::string_view scheme) {
    const auto url = getAppUrl(scheme);
    return url && UIApplication::sharedApplication()->openURL(*url);
}

std::optional<NSURL> LumechatApiUtil::getAppUrlWithPlatformId(std::string_view scheme) {
    return getAppUrlWithPlatformId(scheme, {});
}

std::optional<NSURL> LumechatApiUtil::getAppUrlWithPlatformId(std::string_view scheme,
                                                              std::string_view otherArgs) {
    if (scheme.empty()) return std::nullopt;
    std::string text = schemeRoot(scheme) + "platformId=lumechat";
    if (!otherArgs.empty()) text += "/" + std::string(otherArgs);
    return urlOfText(text);
}

bool LumechatApiUtil::isLMAppSupportApi() { return canOpenScheme("lumechat"); }

std::optional<std::string> LumechatApiUtil::_internal_getSDKVersion() {
    const auto board = UIPasteboard::pasteboardWithName(kSDKInfoPasteboardName, false);
    if (!board) return std::nullopt;
    const auto content = board->dataForPasteboardType("content");
    if (!content) return std::nullopt;
    const auto plist = propertyListFromData(*content);
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const Value* version = plist->find("version");
    // A version held as a number counts as missing, so getSDKVersion then falls back to "1.0" or
    // "".
    if (!version || !version->isString()) return std::nullopt;
    return version->asString();
}

std::string LumechatApiUtil::getSDKVersion() {
    if (auto version = _internal_getSDKVersion()) return *version;
    return isLMAppSupportApi() ? "1.0" : "";
}

std::optional<std::string> LumechatApiUtil::EncodeBase64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return Base64::encode(text);
}

std::optional<std::string> LumechatApiUtil::NsDataEncodeBase64(const Data& data) {
    if (data.empty()) return std::nullopt;
    return Base64::encode(data);
}

std::optional<Data> LumechatApiUtil::DecodeWithBase64(std::string_view text) {
    // Whole groups of four only, and at most "==" of padding; the kit's decoder refuses
    // the rest (characters outside the alphabet, "=" before the end).
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    // The length test alone would let "====" through; this stops it.
    if (std::count(text.begin(), text.end(), '=') > 2) return std::nullopt;
    // "QUI=" comes out as the two bytes "AB".
    auto bytes = Base64::decode(text);
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

std::optional<std::string> LumechatApiUtil::DecodeBase64(std::string_view text) {
    const auto bytes = DecodeWithBase64(text);
    // "/w==" is good Base64 for the single byte 0xFF, which UTF-8 never uses, so DecodeWithBase64
    // answers with the byte and this method with none.
    if (!bytes || !NSString::isValidUTF8(bytes->view())) return std::nullopt;
    return bytes->toString();
}
