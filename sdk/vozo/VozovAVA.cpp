#include "sdk/vozo/VozovAVA.h"

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/detail/VZFacadeState.h"

bool VozovAVA::registerApp(const std::optional<std::string>& appKey) {
    return registerAppWithAppKey(appKey);
}

bool VozovAVA::registerAppWithAppKey(const std::optional<std::string>& appKey) {
    if (!appKey) {
        if (isDebugModeEnabled()) NSLog("VozovAVA registerApp error : appKey不能为空");
        return false;
    }
    VZFacadeState::current()->appKey = appKey;
    auto app = VozovAVA3rdApp::currentApp();
    app->appKey = appKey;
    return registerAppWithApp(*app);
}

bool VozovAVA::registerAppWithApp(const VozovAVA3rdApp& app) {
    auto board = UIPasteboard::pasteboardWithName(kRegistedAppsPasteboardName, true);
    if (!board) return false;
    board->setPersistent(true);
    std::vector<Value> items = board->items();

    const std::string key = app.appKey.value_or("");
    const auto archive =
        NSKeyedArchiver::archivedDataWithRootObject(VozovAVA3rdApp::dictionaryWithApp(app));
    if (!archive) return false;  // text that is not UTF-8 has no archive
    Value entry = Value::emptyDictionary();
    entry.set(key, *archive);

    // The last item whose first key is the app key is this app's entry.
    auto match = items.rend();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto& entries = it->asDictionary().entries();
        if (!entries.empty() && entries.front().first == key) {
            match = it;
            break;
        }
    }
    if (match != items.rend())
        *match = std::move(entry);
    else
        items.insert(items.begin(), std::move(entry));
    board->setItems(items);

    const VozovAVAHooks& installed = hooks();
    if (installed.fetchAidIfNeeded) installed.fetchAidIfNeeded(VozovAVA3rdApp::currentApp());
    if (installed.statisticsStartApp) installed.statisticsStartApp();
    return true;
}

std::string VozovAVA::hashKey() { return VZSDKSettings::current().hashKey; }

std::optional<std::string> VozovAVA::getVozoAid() {
    const auto& aid = hooks().vozoAid;
    return aid ? aid() : std::nullopt;
}

VozovAVAHooks& VozovAVA::hooks() {
    static auto* installed = new VozovAVAHooks();  // lives for the process
    return *installed;
}

std::optional<std::string> VozovAVA::registeredAppKey() { return VZFacadeState::current()->appKey; }

void VozovAVA::enableDebugMode(bool enabled) { VZFacadeState::current()->debug = enabled; }

bool VozovAVA::isDebugModeEnabled() { return VZFacadeState::current()->debug; }

std::string VozovAVA::callbackSchemePrefix() {
    const auto key = registeredAppKey();
    return key ? VozovAVA3rdApp::callbackSchemeWithAppKey(*key)
               : VozovAVA3rdApp::callbackSchemePrefix();
}

bool VozovAVA::canAccessPrivatePasteboard() {
    return NSString::intValue(DeviceFacts::current().systemVersion) < 7;
}

std::shared_ptr<UIPasteboard> VozovAVA::pasteboardWithName(std::string_view name, bool create) {
    if (!canAccessPrivatePasteboard()) return UIPasteboard::generalPasteboard();
    return UIPasteboard::pasteboardWithName(name, create);
}

void VozovAVA::removePasteboardWithName(std::string_view name) {
    if (canAccessPrivatePasteboard())
        UIPasteboard::removePasteboardWithName(name);
    else
        UIPasteboard::generalPasteboard()->setItems({});
}

std::shared_ptr<Value::Dictionary> VozovAVA::requestUserInfoCache() {
    auto state = VZFacadeState::current();
    return std::shared_ptr<Value::Dictionary>(state, &state->requestUserInfoCache);
}

namespace {

// The text a parameter value stands for in a URL: strings as they are, numbers in
// their shortest form, booleans as 1 or 0; nothing for other kinds.
std::string vozoURLTextOf(const Value& value) {
    return value.isString() || value.isNumber() ? value.stringValue() : std::string();
}

int vozoHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" escapes decoded to bytes, then read as text in the encoding; none when an escape
// is malformed or the bytes are no text in it.
std::optional<std::string> vozoPercentDecoded(std::string_view text, NSStringEncoding encoding) {
    if (encoding == NSUTF8StringEncoding) return NSString::stringByRemovingPercentEncoding(text);
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size() || vozoHexDigit(text[i + 1]) < 0 || vozoHexDigit(text[i + 2]) < 0)
            return std::nullopt;
        bytes += static_cast<char>(vozoHexDigit(text[i + 1]) * 16 + vozoHexDigit(text[i + 2]));
        i += 2;
    }
    return NSString::initWithData(Data(bytes.data(), bytes.size()), encoding);
}

}  // namespace

std::optional<std::string> VozovAVA::queryValueWithName(std::string_view name,
                                                        std::string_view urlString) {
    std::string key(name);
    if (!key.ends_with('=')) key += '=';
    const std::string lowerURL = NSString::lowercaseString(urlString);
    const std::string lowerKey = NSString::lowercaseString(key);
    if (lowerURL.size() != urlString.size() || lowerKey.size() != key.size()) return std::nullopt;
    for (size_t at = lowerURL.find(lowerKey); at != std::string::npos;
         at = lowerURL.find(lowerKey, at + 1)) {
        if (at != 0 && urlString[at - 1] != '?' && urlString[at - 1] != '&' &&
            urlString[at - 1] != '#')
            continue;  // inside a longer name
        const size_t start = at + key.size();
        const size_t end = urlString.find_first_of("&#", start);
        return NSString::stringByRemovingPercentEncoding(
            urlString.substr(start, end == std::string_view::npos ? end : end - start));
    }
    return std::nullopt;
}

std::optional<std::string> VozovAVA::serializeURLString(const std::optional<std::string>& url,
                                                        const Value::Dictionary& params) {
    if (!url) return std::nullopt;
    const size_t hash = url->find('#');
    const std::string base = url->substr(0, hash);
    std::optional<std::string> fragment;
    if (hash != std::string::npos) {
        const size_t next = url->find('#', hash + 1);
        fragment = url->substr(hash + 1, next == std::string::npos ? next : next - hash - 1);
    }
    std::string pairs;
    for (const auto& [key, value] : params) {
        if (!pairs.empty()) pairs += '&';
        pairs += key + "=" +
                 CFURL::createStringByAddingPercentEscapes(vozoURLTextOf(value), "",
                                                           "!*'();:@&=+$,/?%#[]");
    }
    std::string result = base + (base.find('?') != std::string::npos ? "&" : "?") + pairs;
    if (fragment) result += "#" + *fragment;
    return result;
}

Value::Dictionary VozovAVA::queryDictionaryOfURLQuery(std::string_view query,
                                                      NSStringEncoding encoding) {
    Value::Dictionary result;
    size_t at = 0;
    while (at < query.size()) {
        const size_t end = std::min(query.find_first_of("&;", at), query.size());
        const std::string_view piece = query.substr(at, end - at);
        at = end + 1;
        const size_t eq = piece.find('=');
        if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos)
            continue;
        auto name = vozoPercentDecoded(piece.substr(0, eq), encoding);
        auto value = vozoPercentDecoded(piece.substr(eq + 1), encoding);
        if (name && value) result.set(*name, Value(*value));
    }
    return result;
}
