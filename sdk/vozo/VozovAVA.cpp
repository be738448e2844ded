/*
 * Registers the app on a shared pasteboard, sends requests and responses to the Vozo app by URL,
 * and takes in the URLs that come back. Sending runs through openAppWithTransferObject(), which
 * picks a route; receiving happens in handleOpenURL(), where answers made in this process by
 * directlySendResponseToCurrentApp() arrive as well. Both directions share the facade state: app
 * key, debug flag, awaited answers, cached user info and self-delivered items. An app key must be
 * registered before anything can be sent. URL text helpers, the search for a presenting controller
 * and a few service requests complete it.
 */
#include "sdk/vozo/VozovAVA.h"

#include <algorithm>
#include <cstdarg>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "sdk/vozo/InstallVozoAppAlert.h"
#include "sdk/vozo/VZAidManager.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZHttpRequest.h"
#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/detail/VZFacadeState.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecordManager.h"

bool VozovAVA::registerApp(const std::optional<std::string>& appKey) {
    return registerAppWithAppKey(appKey);
}

bool VozovAVA::registerAppWithAppKey(const std::optional<std::string>& appKey) {
    if (!appKey) {
        if (isDebugModeEnabled()) NSLog("VozovAVA registerApp error : appKey不能为空");
        return false;
    }
    // Stored before the pasteboard work, so registeredAppKey() returns the key even when the
    // registration below ends in false.
    VZFacadeState::current()->appKey = appKey;
    auto app = VozovAVA3rdApp::currentApp();
    app->appKey = appKey;
    return registerAppWithApp(*app);
}

// Updates this app's entry in the pasteboard list that registered apps share, then starts the
// identity fetch and the statistics. A false result means the list was not written and neither
// hook ran.
bool VozovAVA::registerAppWithApp(const VozovAVA3rdApp& app) {
    auto board = UIPasteboard::pasteboardWithName(kRegistedAppsPasteboardName, true);
    if (!board) return false;
    board->setPersistent(true);
    // The list is edited as a local copy and written back whole, which preserves the entries of
    // other apps.
    std::vector<Value> items = board->items();

    const std::string key = app.appKey.value_or("");
    const auto archive =
        NSKeyedArchiver::archivedDataWithRootObject(VozovAVA3rdApp::dictionaryWithApp(app));
    if (!archive) return false;  // text that is not UTF-8 has no archive
    Value entry = Value::emptyDictionary();
    // An item is a dictionary with one key, the app key, whose value is the archived app
    // description.
    entry.set(key, *archive);

    // The last item whose first key is the app key is this app's entry.
    auto match = items.rend();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto& entries = it->asDictionary().entries();
        // The empty test must come first, because front() of an empty container is undefined.
        if (!entries.empty() && entries.front().first == key) {
            match = it;
            break;
        }
    }
    // Replacing in place keeps the entry's position, so registering again adds no duplicate. A
    // first registration goes to the front: [B] becomes [A, B].
    if (match != items.rend())
        *match = std::move(entry);
    else
        items.insert(items.begin(), std::move(entry));
    board->setItems(items);

    const VozovAVAHooks& installed = hooks();
    // Hooks may be unset, so each is tested before its call. They run after the list has been
    // written.
    if (installed.fetchAidIfNeeded) installed.fetchAidIfNeeded(VozovAVA3rdApp::currentApp());
    if (installed.statisticsStartApp) installed.statisticsStartApp();
    return true;
}

std::string VozovAVA::hashKey() { return VZSDKSettings::current().hashKey; }

std::optional<std::string> VozovAVA::getVozoAid() {
    const auto& aid = hooks().vozoAid;
    // An unset hook counts as having no identity; VZSDKSignature::signedParams() then sets no
    // "aid" and signs without one.
    return aid ? aid() : std::nullopt;
}

std::optional<std::string> VozovAVAHooks::libraryVozoAid() {
    return VZAidManager::sharedInstance()->advertisementIdentifier();
}

void VozovAVAHooks::libraryFetchAidIfNeeded(const std::shared_ptr<VozovAVA3rdApp>& app) {
    VZAidManager::sharedInstance()->fetchAidIfNeededWithApp(app);
}

void VozovAVAHooks::libraryStatisticsStartApp() {
    if (auto manager = VZSDKStatisticsRecordManager::sharedManager()) manager->startApp();
}

// Hands out a mutable reference to one shared object, so assigning a member replaces that hook for
// later callers throughout the process.
VozovAVAHooks& VozovAVA::hooks() {
    static auto* installed = new VozovAVAHooks();  // lives for the process
    return *installed;
}

std::optional<std::string> VozovAVA::registeredAppKey() { return VZFacadeState::current()->appKey; }

void VozovAVA::enableDebugMode(bool enabled) { VZFacadeState::current()->debug = enabled; }

bool VozovAVA::isDebugModeEnabled() { return VZFacadeState::current()->debug; }

std::string VozovAVA::callbackSchemePrefix() {
    // handleOpenURL() compares incoming URLs with this prefix: with a registered key it is that
    // app's own scheme, without one the general prefix.
    const auto key = registeredAppKey();
    return key ? VozovAVA3rdApp::callbackSchemeWithAppKey(*key)
               : VozovAVA3rdApp::callbackSchemePrefix();
}

bool VozovAVA::canAccessPrivatePasteboard() {
    // Reads the leading integer, so "6.1.3" gives 6 and passes while "10.0" gives 10 and does not;
    // comparing as text would place "10.0" before "7".
    return NSString::intValue(DeviceFacts::current().systemVersion) < 7;
}

std::shared_ptr<UIPasteboard> VozovAVA::pasteboardWithName(std::string_view name, bool create) {
    // From system 7 on, both the name and the create flag are ignored and the general pasteboard
    // stands in.
    if (!canAccessPrivatePasteboard()) return UIPasteboard::generalPasteboard();
    return UIPasteboard::pasteboardWithName(name, create);
}

void VozovAVA::removePasteboardWithName(std::string_view name) {
    // From system 7 on there is no separate board to remove, so the general one is emptied whole,
    // whatever it holds.
    if (canAccessPrivatePasteboard())
        UIPasteboard::removePasteboardWithName(name);
    else
        UIPasteboard::generalPasteboard()->setItems({});
}

std::shared_ptr<Value::Dictionary> VozovAVA::requestUserInfoCache() {
    auto state = VZFacadeState::current();
    // Aliasing constructor: the pointer leads to the cache but shares ownership of the state, so
    // the cache cannot be destroyed while a caller still holds it.
    return std::shared_ptr<Value::Dictionary>(state, &state->requestUserInfoCache);
}

namespace {

// The text a parameter value stands for in a URL: strings as they are, numbers in
// their shortest form, booleans as 1 or 0; nothing for other kinds.
std::string vozoURLTextOf(const Value& value) {
    return value.isString() || value.isNumber() ? value.stringValue() : std::string();
}

// Gives 0 to 15, or -1 for other characters, so that callers can tell the digit '0' from a bad
// one.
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
    // Bytes are gathered first and converted at the end, because one character of a multi-byte
    // encoding can span several escapes.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // The length test guards the two reads after it: in "a%4" the '%' is at 1 and 1 + 2
        // reaches the size 3, so the text is rejected.
        if (i + 2 >= text.size() || vozoHexDigit(text[i + 1]) < 0 || vozoHexDigit(text[i + 2]) < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter 'A'.
        bytes += static_cast<char>(vozoHexDigit(text[i + 1]) * 16 + vozoHexDigit(text[i + 2]));
        i += 2;
    }
    return NSString::initWithData(Data(bytes.data(), bytes.size()), encoding);
}

}  // namespace

std::optional<std::string> VozovAVA::queryValueWithName(std::string_view name,
                                                        std::string_view urlString) {
    std::string key(name);
    // The '=' is part of the search key, so looking for "id" does not stop at "idx=".
    if (!key.ends_with('=')) key += '=';
    // Lower-case copies serve the search alone, which makes names case-insensitive; the value is
    // cut from the original URL and keeps its case.
    const std::string lowerURL = NSString::lowercaseString(urlString);
    const std::string lowerKey = NSString::lowercaseString(key);
    // Offsets found in the lower-case copy are applied to the original. Lower-casing can change
    // the byte length of some letters, which would shift them, so the search gives up then.
    if (lowerURL.size() != urlString.size() || lowerKey.size() != key.size()) return std::nullopt;
    for (size_t at = lowerURL.find(lowerKey); at != std::string::npos;
         at = lowerURL.find(lowerKey, at + 1)) {
        // A name must start the text or follow '?', '&' or '#'. In "x?sdkid=1&id=7" the first
        // "id=" follows 'k' and is skipped; the second follows '&' and yields "7".
        if (at != 0 && urlString[at - 1] != '?' && urlString[at - 1] != '&' &&
            urlString[at - 1] != '#')
            continue;  // inside a longer name
        const size_t start = at + key.size();
        const size_t end = urlString.find_first_of("&#", start);
        // The first proper match settles the result: later repeats of the name are not tried, even
        // if this value fails to decode.
        return NSString::stringByRemovingPercentEncoding(
            urlString.substr(start, end == std::string_view::npos ? end : end - start));
    }
    return std::nullopt;
}

std::optional<std::string> VozovAVA::serializeURLString(const std::optional<std::string>& url,
                                                        const Value::Dictionary& params) {
    if (!url) return std::nullopt;
    // Without a '#', hash is npos and substr() takes the whole URL as the base.
    const size_t hash = url->find('#');
    const std::string base = url->substr(0, hash);
    std::optional<std::string> fragment;
    if (hash != std::string::npos) {
        // The fragment ends at a second '#', if there is one: "p#b#c" keeps "b".
        const size_t next = url->find('#', hash + 1);
        fragment = url->substr(hash + 1, next == std::string::npos ? next : next - hash - 1);
    }
    std::string pairs;
    for (const auto& [key, value] : params) {
        if (!pairs.empty()) pairs += '&';
        // Values are escaped, reserved characters included, but keys are written as given, so
        // callers must pass keys that already suit a URL.
        pairs += key + "=" +
                 CFURL::createStringByAddingPercentEscapes(vozoURLTextOf(value), "",
                                                           "!*'();:@&=+$,/?%#[]");
    }
    // The pairs go ahead of the fragment, since text after '#' is not part of the query:
    // "p?x=1#top" with a = "2" becomes "p?x=1&a=2#top". The joining character is added even when
    // there are no pairs.
    std::string result = base + (base.find('?') != std::string::npos ? "&" : "?") + pairs;
    if (fragment) result += "#" + *fragment;
    return result;
}

Value::Dictionary VozovAVA::queryDictionaryOfURLQuery(std::string_view query,
                                                      NSStringEncoding encoding) {
    Value::Dictionary result;
    size_t at = 0;
    while (at < query.size()) {
        // A missing separator gives npos, which min() turns into the end of the text. The step
        // past it then ends the loop.
        const size_t end = std::min(query.find_first_of("&;", at), query.size());
        const std::string_view piece = query.substr(at, end - at);
        at = end + 1;
        const size_t eq = piece.find('=');
        // A piece needs exactly one '=': "a=1&b&c=d=e;f=2" yields a and f. The other pieces are
        // skipped without failing the whole query.
        if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos)
            continue;
        auto name = vozoPercentDecoded(piece.substr(0, eq), encoding);
        auto value = vozoPercentDecoded(piece.substr(eq + 1), encoding);
        // The pair is dropped when either half fails to decode.
        if (name && value) result.set(*name, Value(*value));
    }
    return result;
}

// ---- Sending and receiving.
//
// Where a registered, valid object goes, by the schemes the system can open:
//   request kind            | no "vozovava"        | "vozovava" only | "vozovava2.5" too
//   VZAuthorizeRequest      | web authorize screen | Vozo app URL    | Vozo app URL
//   VZSendMessageToVozo...  | composer or offer    | Vozo app URL    | Vozo app URL
//   VZPaymentRequest        | -99 answer           | -99 answer      | Vozo app URL
//   VZSDKAppRecommendRequest| recommendation screen, whatever opens
//   a response              | the install offer    | Vozo app URL    | Vozo app URL
// Only an object that leaves by URL is written to its pasteboard: the routes the library
// serves itself (screen, install offer, -99 answer) keep what they need in this process,
// so tokens never sit on the general pasteboard and the user's copied text stays.
//  (1) A screen route without a presenting controller or without a screen answers NO:
//      a YES would leave the caller waiting.
//  (2) A request that leaves by URL is remembered as awaiting its answer; a status-0
//      response read back from a URL is delivered only for such a request (once), or
//      when the library delivered it itself (directlySendResponseToCurrentApp).
//  (3) Self-delivered responses keep their items in the facade's state, never on a
//      pasteboard, so tokens never reach the general pasteboard. They are kept only until
//      the app's URL hook has run: a hook that did not hand the URL to the facade leaves
//      nothing behind.
//  (4) The request tables (awaited answers, the user-info cache) keep the newest
//      VZFacadeState::kRequestTableLimit entries: an answer that never comes does not
//      keep its request for the life of the app.

namespace {

__attribute__((format(printf, 1, 2))) void vozoDebugLog(const char* fmt, ...) {
    // Tested before formatting, so a quiet build of the message costs nothing here; the arguments
    // have still been evaluated by the caller.
    if (!VozovAVA::isDebugModeEnabled()) return;
    va_list args;
    va_start(args, fmt);
    NSLogString(NSString::formatv(fmt, args));
    va_end(args);
}

bool vozoCanOpen(const char* url) {
    auto parsed = NSURL::URLWithString(url);
    // Text that does not parse as a URL counts as one that cannot be opened.
    return parsed && UIApplication::sharedApplication()->canOpenURL(*parsed);
}

bool vozoOpen(std::string_view url) {
    auto parsed = NSURL::URLWithString(url);
    return parsed && UIApplication::sharedApplication()->openURL(*parsed);
}

// The -99 answer of a request, made of its response kind.
std::shared_ptr<VZBaseResponse> vozoUnsupportedAnswer(const VZBaseRequest& request) {
    auto response =
        std::dynamic_pointer_cast<VZBaseResponse>(request.associateResponseClass().make());
    // make() returns the general transfer type, so the cast can fail; a plain base response then
    // carries the status.
    if (!response) response = VZBaseResponse::response();
    response->statusCode = VZResponseStatusCodeUnsupported;
    // The request's ID lets handleOpenURL() find the cached user info for this answer.
    response->requestID = request.requestID;
    return response;
}

// Presents the library's screen for the request from the presenting controller (1).
bool vozoPresentScreen(const char* screen, const std::shared_ptr<VZBaseRequest>& request) {
    auto presenter = VozovAVA::activityViewController();
    const auto& make = VozovAVA::hooks().makeScreen;
    // The factory is called only when there is a controller to present from, so no screen is built
    // in vain.
    auto controller = presenter && make ? make(screen, request) : nullptr;
    if (!controller) {
        NSLog("VozovAVA can not show %s: no controller to present it from", screen);
        return false;
    }
    presenter->presentViewController(std::make_shared<UINavigationController>(controller), true);
    return true;
}

// True means the install offer was requested, not that the object was sent. An object that
// declines the offer gives false.
bool vozoOfferInstall(const std::shared_ptr<VZDataTransferObject>& object) {
    if (!object->shouldOpenVozoAppInstallPageIfNotInstalled) return false;
    vozoDebugLog("VozovAVA 将询问是否打开Vozo客户端程序的安装页面");
    InstallVozoAppAlert::shared()->alertWithTransferObject(object);
    return true;
}

}  // namespace

bool VozovAVA::isVozoAppInstalled() {
    return vozoCanOpen("rezazorer://") || vozoCanOpen("rezazorerhd://");
}

bool VozovAVA::isCanSSOAndShareInVozoApp() { return vozoCanOpen("vozovava://"); }

bool VozovAVA::isCanPayInVozoApp() { return vozoCanOpen("vozovava2.5://"); }

bool VozovAVA::openVozoApp() {
    if (vozoCanOpen("vozovava://")) return vozoOpen("vozovava://");
    // When neither scheme can be opened, the plain one is still tried, and the result of opening
    // it is returned.
    return vozoOpen(vozoCanOpen("rezazorerhd://") ? "rezazorerhd://" : "rezazorer://");
}

std::optional<std::string> VozovAVA::deprecatedVozoAppSupportMaxSDKVersion() {
    // Tested from the newest level down: an app that opens the 2.5 scheme may open the older ones
    // too, and the reverse order would report too low a level.
    if (isCanPayInVozoApp()) return "2.5";
    if (isCanSSOAndShareInVozoApp()) return "2.1";
    if (isVozoAppInstalled()) return "1.0";
    return std::nullopt;
}

std::string VozovAVA::getVozoAppInstallUrl() { return VZSDKSettings::current().appStorePage; }

// Caches the user info, attaches the current app and passes the request on. The app must be set
// before the hand-over, which rejects objects without one.
bool VozovAVA::sendRequest(const std::shared_ptr<VZBaseRequest>& request) {
    if (!request) return false;
    // (4) On every system: an answer the library serves itself finds its request's
    // userInfo here, since those routes write nothing to a pasteboard.
    if (auto info = request->userInfo(); info && request->requestID) {
        auto cache = requestUserInfoCache();
        // Removed before it is set again, so a resent ID counts as new; the trimming below drops
        // entries from the front, the oldest end.
        cache->remove(*request->requestID);
        cache->set(*request->requestID, *info);
        while (cache->size() > VZFacadeState::kRequestTableLimit)
            cache->remove(cache->entries().front().first);
    }
    request->app = VozovAVA3rdApp::currentApp();
    return openAppWithTransferObject(request);
}

bool VozovAVA::sendResponse(const std::shared_ptr<VZBaseResponse>& response) {
    if (!response) return false;
    response->app = VozovAVA3rdApp::currentApp();
    return openAppWithTransferObject(response);
}

// Checks the object, then chooses between a library screen, the install offer, an immediate
// refusal and opening the Vozo app. Checks that fail end in false before any route is tried, with
// the reason logged in debug mode.
bool VozovAVA::openAppWithTransferObject(const std::shared_ptr<VZDataTransferObject>& object) {
    vozoDebugLog("VozovAVA openAppWithTransferObject");
    if (!object) return false;
    const char* name = object->className();
    if (!registeredAppKey()) {
        vozoDebugLog(
            "VozovAVA send %s error : 尚未注册第三方应用，请先调用 [VozovAVA registerApp:] "
            "方法注册",
            name);
        return false;
    }
    if (auto error = object->validateBeforeSend()) {
        vozoDebugLog("VozovAVA send %s error : %s", name, error->c_str());
        return false;
    }
    if (!object->app) {
        vozoDebugLog("VozovAVA send %s error : object.app 不能为空", name);
        return false;
    }
    // vozoDebugLog() tests the flag itself, but its arguments are worked out first; this outer
    // test spares the scheme queries when debugging is off.
    if (isDebugModeEnabled())
        vozoDebugLog("VozoAppSupportSDKVersion %s",
                     deprecatedVozoAppSupportMaxSDKVersion().value_or("(null)").c_str());

    auto request = std::dynamic_pointer_cast<VZBaseRequest>(object);
    // Requests can opt out of the Vozo app. Responses have no such choice, so for them only the
    // scheme test matters.
    const bool vozoTakesIt = !request || request->canHandleByVozoClientApp();
    // Entered when the object must not or cannot go to the app. Authorize, share and recommend
    // requests, as well as responses, return from inside this block; other request kinds fall
    // through to the payment test.
    if (!vozoTakesIt || !isCanSSOAndShareInVozoApp()) {
        if (auto auth = std::dynamic_pointer_cast<VZAuthorizeRequest>(object)) {
            vozoDebugLog("VozovAVA  CanNotAuthInVozoApp %s", name);
            if (auth->shouldShowWebViewForAuthIfCannotSSO)
                return vozoPresentScreen("VZSDKAuthorizeWebViewController", auth);
            vozoDebugLog("VozovAVA Don't use Vozo Auth Webview");
            return vozoOfferInstall(object);
        }
        if (auto share = std::dynamic_pointer_cast<VZSendMessageToVozoRequest>(object)) {
            vozoDebugLog("VozovAVA  CanNotShareInVozoApp %s", name);
            if (share->shouldShowComposerIfCannotShareInVZApp)
                return vozoPresentScreen("VZSDKComposerWebViewController", share);
            vozoDebugLog("VozovAVA Don't use Vozo SDK Composer");
            return vozoOfferInstall(object);
        }
        if (auto recommend = std::dynamic_pointer_cast<VZSDKAppRecommendRequest>(object)) {
            vozoDebugLog("VozovAVA  CanNotShareInVozoApp %s", name);
            return vozoPresentScreen("VZSDKAppRecommendWebViewController", recommend);
        }
        // A response cannot be served without the Vozo app: offer it.
        if (!request) return vozoOfferInstall(object);
    }
    // These two kinds need just the "vozovava" scheme; other requests also require "vozovava2.5".
    const bool authOrShare = std::dynamic_pointer_cast<VZAuthorizeRequest>(object) ||
                             std::dynamic_pointer_cast<VZSendMessageToVozoRequest>(object);
    if (request && !authOrShare && !isCanPayInVozoApp()) {
        directlySendResponseToCurrentApp(vozoUnsupportedAnswer(*request));
        // True although nothing left the process, because the refusal goes back to the app through
        // its URL hook.
        return true;
    }
    vozoDebugLog("VozovAVA sending %s bundleID=(%s)", name,
                 object->app->bundleID.value_or("(null)").c_str());
    // The URL carries no object, so the contents must be in place before it is opened. A failed
    // write ends the send before the request is recorded as awaited.
    if (!object->writeToPasteboard()) return false;
    if (request && request->requestID) {  // (2), (4)
        auto& awaiting = VZFacadeState::current()->awaitingAnswers;
        // Leaves one entry per request ID and moves a resent one to the newest end, away from the
        // trimming at the front.
        std::erase_if(awaiting,
                      [&](const auto& entry) { return entry.first == *request->requestID; });
        // The expected response class is stored with the ID, so handleOpenURL() can refuse an
        // answer of the wrong kind. Recording it before the URL is opened means the entry exists
        // by the time an answer comes.
        awaiting.emplace_back(*request->requestID, request->associateResponseClass().name);
        while (awaiting.size() > VZFacadeState::kRequestTableLimit) awaiting.pop_front();
    }
    return vozoOpen(object->openVozoAppScheme());
}

// False means the URL has a foreign scheme and is left to the app. True means it was claimed, even
// if nothing reached the delegate, as with a missing ID, an unreadable object or a dropped
// response.
bool VozovAVA::handleOpenURL(const NSURL& url, const std::shared_ptr<VozovAVADelegate>& delegate) {
    const std::string text = url.absoluteString();
    vozoDebugLog("VozovAVA handleOpenURL %s", text.c_str());
    if (!text.starts_with(callbackSchemePrefix())) return false;
    const auto id = queryValueWithName("id", text);
    if (!id) return true;
    // A URL without "sdkversion" is read as one from version 2.1.
    const std::string sdkVersion = queryValueWithName("sdkversion", text).value_or("2.1");
    auto state = VZFacadeState::current();

    if (url.host() == "request") {
        auto request = VZBaseRequest::objectFromPasteboardWithID(*id, sdkVersion);
        if (!request) return true;
        if (auto error = request->validateAfterReceive()) {
            vozoDebugLog("VozovAVA didReceiveUnSupportedRequest error : %s (%s)", error->c_str(),
                         request->className());
            // A request that fails its checks does not reach the delegate; the sender gets an
            // unsupported answer instead.
            didReceiveUnSupportedRequest(request);
        } else {
            vozoDebugLog("VozovAVA didReceiveVozoRequest %s", request->className());
            if (delegate) delegate->didReceiveVozoRequest(request);
        }
        return true;
    }
    if (url.host() != "response") return true;

    // (3) A response the library delivered itself is read from the facade's state, once.
    std::shared_ptr<VZBaseResponse> response;
    // Remembered because the entry is erased below: later steps use it to waive the
    // awaited-request test and to leave the pasteboard alone.
    bool selfDelivered = false;
    if (auto kept = state->selfDelivered.find(*id); kept != state->selfDelivered.end()) {
        response = VZBaseResponse::objectFromItemsWithID(kept->second, *id);
        // Erased after its items have been read, since erasing invalidates the iterator. A second
        // URL with the same ID finds nothing here and goes to the pasteboard path.
        state->selfDelivered.erase(kept);
        selfDelivered = true;
        if (response && response->requestID) {
            const auto cache = requestUserInfoCache();
            if (Value* info = cache->find(*response->requestID)) {
                // The user info is moved out and its entry removed, so it is handed over once. The
                // pointer must not be used after the removal.
                response->requestUserInfo = std::move(*info);
                cache->remove(*response->requestID);
            }
        }
    } else {
        response = VZBaseResponse::objectFromPasteboardWithID(*id, sdkVersion);
    }
    if (!response) return true;
    if (auto error = response->validateAfterReceive()) {
        vozoDebugLog("VozovAVA didReceiveUnSupportedResponse error : %s (%s)", error->c_str(),
                     response->className());
        didReceiveUnSupportedResponse(response);
        // Self-delivered items were not written to a pasteboard, so there is nothing to remove for
        // them.
        if (!selfDelivered) response->removeFromPasteboard();
        return true;
    }
    vozoDebugLog("VozovAVA didReceiveVozoResponse %s", response->className());
    if (response->statusCode == VZResponseStatusCodeUnsupported) {
        vozoDebugLog("VozovAVA 将询问是否打开Vozo客户端程序更新");
        // This route ends in the update offer, without a delegate call here. The last argument
        // tells the alert whether the response came from a pasteboard.
        InstallVozoAppAlert::shared()->alertWithTransferObject(response, true, !selfDelivered);
        return true;
    }
    // (2) A success answers a request awaiting it, of that request's response kind.
    const std::string requestID = response->requestID.value_or("");
    auto awaiting = std::find_if(state->awaitingAnswers.begin(), state->awaitingAnswers.end(),
                                 [&](const auto& entry) { return entry.first == requestID; });
    // The ID and the class name must both match: an awaited share is not satisfied by an authorize
    // response that carries the same ID.
    const bool answersAwaited =
        awaiting != state->awaitingAnswers.end() && awaiting->second == response->className();
    // Limited to successes: other statuses, such as a failure, go on to the delegate even when no
    // request is awaiting them.
    if (response->statusCode == VZResponseStatusCodeSuccess && !selfDelivered && !answersAwaited) {
        NSLog("VozovAVA dropped a response that answers no request of this app");
        return true;
    }
    // Erased before the delegate runs. The delegate may send a new request, which changes this
    // container and could invalidate the iterator; it also keeps a repeated success from being
    // accepted.
    if (awaiting != state->awaitingAnswers.end()) state->awaitingAnswers.erase(awaiting);
    if (delegate) delegate->didReceiveVozoResponse(response);
    if (!selfDelivered) response->removeFromPasteboard();
    return true;
}

void VozovAVA::didReceiveUnSupportedRequest(const std::shared_ptr<VZBaseRequest>& request) {
    if (!request) return;
    auto response = VZBaseResponse::response();
    // The request's app is carried over because openAppWithTransferObject() rejects objects
    // without one.
    response->app = request->app;
    response->statusCode = VZResponseStatusCodeUnsupported;
    response->requestID = request->requestID;
    // The captured pointer keeps the response alive for the half second until it is sent.
    DispatchQueue::main()->after(0.5, [response] { openAppWithTransferObject(response); });
}

// Sends an answer through the app's own URL hook, so the app receives it along the same path as
// one from the Vozo app. Without a response ID nothing is delivered, because the ID is the key to
// the kept items.
void VozovAVA::directlySendResponseToCurrentApp(const std::shared_ptr<VZBaseResponse>& response) {
    if (!response) return;
    response->app = VozovAVA3rdApp::currentApp();
    if (!response->responseID) return;
    auto url = NSURL::URLWithString(
        response->open3rdAppSchemeWithAppKey(response->app->appKey.value_or("")));
    if (!url) return;
    const std::string id = *response->responseID;
    // Stored before the hook is queued, since handleOpenURL() looks the items up by this ID.
    VZFacadeState::current()->selfDelivered[id] = response->transferObjectsForPasteboard();
    const std::string source = VZSDKSettings::current().vozoAppBundleID;
    // Queued rather than called directly, so the sender returns before its answer arrives. The
    // URL, source and ID are captured by value because the locals are gone by then.
    DispatchQueue::main()->async([url = *url, source, id] {
        auto app = UIApplication::sharedApplication();
        if (auto delegate = app->delegate())
            delegate->applicationOpenURL(app, url, source, Value());
        // (3) Read by now, or never: the items (a token among them) go.
        VZFacadeState::current()->selfDelivered.erase(id);
    });
}

// Finds the controller on which a new screen can be shown, or null when there is no window with
// content.
std::shared_ptr<UIViewController> VozovAVA::activityViewController() {
    auto app = UIApplication::sharedApplication();
    auto window = app->keyWindow();
    // The key window may be a raised one, such as an alert. The first window at normal level is
    // then preferred; if there is none, the key window stays.
    if (window && window->windowLevel() != UIWindowLevelNormal)
        for (const auto& candidate : app->windows())
            if (candidate->windowLevel() == UIWindowLevelNormal) {
                window = candidate;
                break;
            }
    if (!window || window->subviews().empty()) return nullptr;
    std::shared_ptr<UIViewController> controller;
    // In UIKit, the next responder of a controller's view is that controller, so the front subview
    // can lead to the one on show. Otherwise the window's root controller is used.
    if (auto* responder = window->subviews().front()->nextResponder())
        if (auto* owner = dynamic_cast<UIViewController*>(responder))
            controller = std::dynamic_pointer_cast<UIViewController>(owner->shared_from_this());
    if (!controller) controller = window->rootViewController();
    // Climbs to the top of the presentation chain, because UIKit does not present from a
    // controller that is already presenting another.
    while (controller && controller->presentedViewController())
        controller = controller->presentedViewController();
    return controller;
}

std::shared_ptr<VZHttpRequest> VozovAVA::logOutWithToken(
    const std::optional<std::string>& token, std::weak_ptr<VZHttpRequestDelegate> delegate,
    std::string tag) {
    const VZSDKSettings settings = VZSDKSettings::current();
    auto& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    // Clears the cookies that apply to these web pages before the revoke request is made, so the
    // local login state goes whether or not the service answers.
    for (const std::string& page : {settings.authorizePageHost + "/oauth2/authorize",
                                    settings.widgetHost + "/distribution/socail_comments_sdk.php",
                                    settings.widgetHost + "/relationship/followsdk.php",
                                    settings.shareHost + "/share/mobilesdk.php"}) {
        auto url = NSURL::URLWithString(page);
        if (!url) continue;
        for (const auto& cookie : storage.cookiesForURL(*url)) storage.deleteCookie(cookie);
    }
    // The delegate is held weakly, so a pending request does not keep it alive.
    return VZHttpRequest::requestWithAccessToken(token,
                                                 settings.oauth2APIHost + "/oauth2/revokeoauth2",
                                                 "GET", {}, std::move(delegate), std::move(tag));
}

std::shared_ptr<VZHttpRequest> VozovAVA::inviteFriend(const std::string& data,
                                                      const std::string& uid,
                                                      const std::optional<std::string>& token,
                                                      std::weak_ptr<VZHttpRequestDelegate> delegate,
                                                      std::string tag) {
    return VZHttpRequest::requestWithAccessToken(
        token, VZSDKSettings::current().messagesAPIHost + "/2/messages/invite.json", "POST",
        {{"uid", uid}, {"data", data}}, std::move(delegate), std::move(tag));
}

// Shows the message registration screen. The caller gets no result, so a failure is visible only
// in the log.
void VozovAVA::messageRegister(const std::string& title) {
    auto presenter = activityViewController();
    const auto& make = hooks().makeMessageRegisterScreen;
    auto screen = presenter && make ? make(title) : nullptr;
    if (!screen) {
        NSLog(
            "VozovAVA can not show VZMessageRegisterViewController: no controller to present it "
            "from");
        return;
    }
    // Presented as it is, unlike the screens of vozoPresentScreen(), which are wrapped in a
    // navigation controller first.
    presenter->presentViewController(screen, true);
}
