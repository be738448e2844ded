/*
 * Builds HTML documents as strings, either from the fixed tables below or from text assembled
 * around the caller's values. Each page ends in pageDocument, which escapes the title but takes
 * the body as finished HTML, so a function that puts a caller's value into a body must pass it
 * through escape first. A Vozo login runs from vozoAuthorize, which checks the query and lists the
 * accounts as links, to redirectWith, which can add the outcome to the app's address. No state is
 * kept between calls.
 */
#include "tools/devserver/DevPages.h"

#include <cctype>
#include <cstdio>

namespace {

// Every page: a phone-width column of text in the system's fonts. The app's web screens
// show a page below their navigation bars, so the page keeps no room for them.
constexpr const char* kPageStyle =
    "body{margin:0;padding:28px 22px 40px;background:#fbfaf7;color:#333;"
    "font:16px/1.75 'Noto Sans CJK SC','Noto Sans',sans-serif;-webkit-text-size-adjust:none}"
    "h1{margin:0 0 6px;font-size:23px;line-height:1.4;color:#222}"
    "h2{margin:26px 0 4px;font-size:17px;color:#222}"
    ".note{margin:0 0 22px;color:#999;font-size:13px}"
    "p{margin:0 0 14px}ul{margin:0 0 14px;padding-left:22px}"
    "a{color:#0091c9;text-decoration:none}"
    ".account{display:block;margin:0 0 12px;padding:13px 16px;border-radius:8px;"
    "background:#fff;border:1px solid #e2e0da;color:#222;font-size:17px}"
    ".account small{color:#999;font-size:13px;margin-left:8px}"
    ".cancel{display:block;margin-top:22px;text-align:center;color:#999}"
    ".stars{margin:0 0 4px;color:#f5a623;font-size:26px;letter-spacing:4px}";

// The title is plain text and is escaped here; the body is HTML and goes in unchanged. A title
// escaped beforehand would show its entities, "&amp;lt;" in place of "&lt;".
std::string pageDocument(std::string_view title, std::string_view body) {
    std::string html =
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>";
    html += DevPages::escape(title);
    html += "</title><style>";
    html += kPageStyle;
    html += "</style></head><body>";
    html += body;
    html += "</body></html>";
    return html;
}

// One fixed page. The name is the key a lookup compares, the title is plain text that pageDocument
// escapes, and the body is markup that is sent as it stands, so a literal "<" or "&" in its text
// must be written as an entity.
struct PageText {
    const char* name;
    const char* title;
    const char* body;  // HTML
};

// Keyed by the bare article name, without folder or ".html".
constexpr PageText kArticles[] = {
    {"about", "关于Vesk",
     "<h1>关于Vesk</h1><p class=\"note\">Vesk 团队 · 写给每一位收集字句的人</p>"
     "<p>Vesk 是一个收集字句的地方。读到一句好诗、听到一句歌词、想起一句老话，"
     "把它写成一张字卡，竖排或横排，配一张自己拍的图，放进自己的文集。</p>"
     "<p>在广场上，你能看到别人收藏的字句，为喜欢的字卡点一下同感，"
     "写下一句感悟，也可以把它收进你的文集。</p>"
     "<h2>我们相信</h2><ul><li>字句值得被好好排版。</li><li>收藏比转发更长久。</li>"
     "<li>安静的地方，才听得见好句子。</li></ul>"
     "<h2>联系我们</h2><p>在「设置」里点「给「Vesk」建议」，留言会直接送到我们这里。</p>"},
    {"privacy", "Vesk 隐私条款",
     "<h1>Vesk 隐私条款</h1><p class=\"note\">本条款适用于 Vesk 应用及其服务</p>"
     "<h2>我们收集什么</h2><p>你注册时填写的邮箱和昵称，你通过 Lumechat 或 Vozo 登录时"
     "对方提供的昵称、性别和头像，以及你在 Vesk 里写下、收藏和评论的内容。</p>"
     "<h2>我们怎样使用</h2><p>这些信息只用于让你登录、展示你的字卡和文集、"
     "向你发送与你有关的消息。我们不出售你的信息。</p>"
     "<h2>你的选择</h2><p>你可以随时修改昵称和头像，删除自己的字卡，或退出登录。</p>"},
    {"account", "Vesk的Lumechat公众号",
     "<h1>Vesk的Lumechat公众号</h1><p class=\"note\">公众号：vesk-app</p>"
     "<p>每天一句，从广场里挑出大家最喜欢的字卡，配上它背后的故事。</p>"
     "<p>在 Lumechat 里搜索「vesk-app」即可关注。</p>"},
    {"sponsor", "赞助Vesk",
     "<h1>赞助Vesk</h1><p class=\"note\">让Vesk变得更好</p>"
     "<p>Vesk 没有广告。服务器、字体和每一次更新，都来自喜欢它的人的支持。</p>"
     "<p>如果 Vesk 陪你读过一些好句子，欢迎请我们喝一杯茶。</p>"},
};

// Keyed by the whole path below "/vozo", with its leading slash and any extension.
constexpr PageText kVozoDocuments[] = {
    {"/dpool/ttt/h5/regagreement.php", "Vozo使用协议",
     "<h1>Vozo使用协议</h1><p>使用 Vozo 账号即表示你同意遵守本协议：请文明发言，"
     "不发布违法或侵犯他人权利的内容。</p><p>你的账号仅限本人使用。</p>"},
    {"/reg/privacyagreement", "Vozo隐私条款",
     "<h1>Vozo隐私条款</h1><p>Vozo 只在你同意时，把你的昵称和头像提供给你登录的应用。</p>"
     "<p>你可以在 Vozo 的设置里收回对任何应用的授权。</p>"},
    {"/wiki/faq", "Vozo常见问题",
     "<h1>Vozo常见问题</h1><h2>收不到验证码？</h2><p>请确认手机号填写正确，稍等一分钟后再试。</p>"
     "<h2>登录后回不到应用？</h2><p>请在应用里重新点一次 Vozo 登录。</p>"},
};

}  // namespace

// Works byte by byte in one pass, so the "&" of an entity it has just written is not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c". Both kinds of quote are replaced so that the result also
// fits inside a quoted attribute. UTF-8 text comes through whole, since the bytes of its longer
// characters never equal one of these five. Call it once per value; a second pass would escape the
// entities.
std::string DevPages::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes bytes, not characters, so a space becomes "%20" and "山" becomes "%E5%B1%B1". "&", "=",
// "#" and "%" are escaped too, which keeps a value from ending early or starting another pair.
std::string DevPages::queryValue(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for "%", two hex digits and the closing zero; c is unsigned, so it never needs
            // more than two digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::optional<std::string> DevPages::article(std::string_view name) {
    for (const PageText& page : kArticles)
        if (name == page.name) return pageDocument(page.title, page.body);
    return std::nullopt;
}

std::string DevPages::vozoProfile(std::string_view number) {
    return pageDocument("Veskapp 的 Vozo 主页",
                        "<h1>Veskapp</h1><p class=\"note\">Vozo 号 " + escape(number) +
                            " · Vesk 官方账号</p>"
                            "<p>Vesk，收集字句的地方。这里发布新版本的消息和大家写下的好句子。</p>"
                            "<h2>最新</h2><p>「山高月小，水落石出。」——来自广场的一张竖排字卡。</p>"
                            "<p>新版本支持更多字体和对齐方式，去「选择样式」里试试吧。</p>");
}

// The title stays unescaped here because it goes two ways: pageDocument escapes it for the title
// element, and the body escapes it at each use.
std::string DevPages::storePage(std::string_view name, std::string_view number) {
    const std::string title = name == "vesk" ? std::string("Vesk") : std::string(name);
    return pageDocument(
        title + " - 应用商店",
        "<h1>" + escape(title) + "</h1><p class=\"note\">收集字句的字卡 · 免费 · 编号 " +
            escape(number) +
            "</p>"
            "<p>读到一句好诗、听到一句歌词，写成一张竖排或横排的字卡，放进自己的文集；"
            "在广场上看看别人收藏的字句。</p>"
            "<h2>评分及评论</h2><p class=\"stars\">★★★★★</p>"
            "<p class=\"note\">4.8 分 · 326 个评分</p>"
            "<p>喜欢 " +
            escape(title) +
            " 的话，给它打个分、写一句评论吧。</p>"
            "<h2>新功能</h2><p>更多字体和对齐方式；字卡的图片可以从相册里选。</p>");
}

std::optional<std::string> DevPages::vozoDocument(std::string_view path) {
    for (const PageText& page : kVozoDocuments)
        if (path == page.name) return pageDocument(page.title, page.body);
    return std::nullopt;
}

std::string DevPages::feedbackQuestions() {
    return pageDocument("常见问题",
                        "<h1>常见问题</h1><h2>留言多久会有回复？</h2>"
                        "<p>通常一天之内。回复会出现在这个对话里。</p>"
                        "<h2>可以发图片吗？</h2><p>可以，点输入框左边的图片按钮。</p>");
}

// Takes plain text for both values, not HTML: the heading and the paragraph are escaped here, the
// document title in pageDocument.
std::string DevPages::problemPage(std::string_view title, std::string_view text) {
    return pageDocument(title, "<h1>" + escape(title) + "</h1><p>" + escape(text) + "</p>");
}

std::string DevPages::missingPage() { return problemPage("页面不存在", "这个地址没有页面。"); }

bool DevPages::isRedirectAddress(std::string_view address) {
    std::string scheme;
    for (char c : address.substr(0, address.find(':')))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (address.find(':') == std::string_view::npos || (scheme != "http" && scheme != "https"))
        return false;
    if (!address.substr(scheme.size()).starts_with("://")) return false;
    // Refuses spaces, control bytes such as CR and LF, double quotes and angle brackets. The bytes
    // are read as unsigned; as negative chars, those of UTF-8 text would count as below the space
    // and be refused.
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7F || c == '"' || c == '<' || c == '>') return false;
    return true;
}

// Keys and values are escaped here, so pass them plain. Adding ("uid", "7") turns "/cb" into
// "/cb?uid=7" and "/cb?x=1#top" into "/cb?x=1&uid=7".
std::string DevPages::redirectWith(const std::string& address,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
    // The fragment is dropped because anything appended after "#" would belong to it and not to
    // the query.
    std::string out = address.substr(0, address.find('#'));
    char separator = out.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [key, value] : pairs) {
        out += separator;
        out += queryValue(key) + "=" + queryValue(value);
        separator = '&';
    }
    return out;
}

// On a refusal the reason is written through problem without a null test, so the caller must pass
// a string. On success problem is left untouched.
std::optional<std::string> DevPages::vozoAuthorize(const Query& query,
                                                   const std::vector<Account>& accounts,
                                                   std::string* problem) {
    // A missing parameter reads as an empty one, so both are refused in the same way below.
    auto param = [&](std::string_view key) {
        auto it = query.find(key);
        return it == query.end() ? std::string() : it->second;
    };
    const std::string client = param("client_id");
    const std::string redirect = param("redirect_uri");
    if (client.empty()) {
        *problem = "这个登录请求没有说明是哪个应用（client_id）。";
        return std::nullopt;
    }
    if (!isRedirectAddress(redirect)) {
        *problem = "这个登录请求的回调地址（redirect_uri）不是 http 或 https 地址。";
        return std::nullopt;
    }
    // Both values are escaped for the query, so an "&" inside the redirect address stays part of
    // it. The pair is then escaped again for HTML where it enters a link, which turns the joining
    // "&" into "&amp;"; the browser undoes that before it follows the link.
    const std::string pass =
        "client_id=" + queryValue(client) + "&redirect_uri=" + queryValue(redirect);
    std::string body = "<h1>Vozo 登录</h1><p class=\"note\">应用 " + escape(client) +
                       " 想用你的 Vozo 账号登录，并读取你的昵称和头像。</p><p>选择账号：</p>";
    // The links are relative: from a page at ".../oauth2/authorize" the browser replaces the last
    // segment and reaches ".../oauth2/authorize/approve". With no accounts the page offers the
    // cancel link alone.
    for (const Account& a : accounts) {
        body += "<a class=\"account\" href=\"authorize/approve?" + escape(pass) +
                "&amp;account=" + escape(queryValue(a.account)) + "\">" + escape(a.nickname) +
                "<small>" + escape(a.account) + "</small></a>";
    }
    body += "<a class=\"cancel\" href=\"authorize/cancel?" + escape(pass) + "\">取消</a>";
    return pageDocument("Vozo 登录", body);
}
