#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/Value.h"

class NSURL;
class UIPasteboard;
class UIViewController;
class VZBaseRequest;
class VZBaseResponse;
class VZDataTransferObject;
class VozovAVA3rdApp;
class VZHttpRequest;
class VZHttpRequestDelegate;

// What the application implements to hear from the Vozo library; both are called on
// the main thread from VozovAVA::handleOpenURL.
class VozovAVADelegate {
public:
    virtual ~VozovAVADelegate() = default;
    virtual void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>& request) = 0;
    virtual void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) = 0;
};

// Where the facade reaches parts of the library that stand apart from it (the device
// identity, the statistics, the screens). A fresh set ({}) holds the library's own
// parts where they exist; a test or another part may replace any of them, and an empty
// one does nothing (and the aid reads as none).
struct VozovAVAHooks {
    // The library's own device identity (VZAidManager): the stored aid, or none and a
    // fetch; and, after a registration, the fetch for the app when none is stored.
    static std::optional<std::string> libraryVozoAid();
    static void libraryFetchAidIfNeeded(const std::shared_ptr<VozovAVA3rdApp>& app);
    // The library's own statistics: an application start, while statistics are on.
    static void libraryStatisticsStartApp();

    // The device identity the library holds, or none while it has none.
    std::function<std::optional<std::string>()> vozoAid = &libraryVozoAid;
    // After a registration: fetch the aid for the app when none is held.
    std::function<void(const std::shared_ptr<VozovAVA3rdApp>& app)> fetchAidIfNeeded =
        &libraryFetchAidIfNeeded;
    // After a registration: tell the statistics that the app started.
    std::function<void()> statisticsStartApp = &libraryStatisticsStartApp;
    // The library's web screens (sdk/vozo/ui): the one of that name for the request, or
    // nullptr for another name or a request of another kind.
    static std::shared_ptr<UIViewController> libraryMakeScreen(
        const char* screen, const std::shared_ptr<VZBaseRequest>& request);

    // The library's own screen of that name ("VZSDKAuthorizeWebViewController",
    // "VZSDKComposerWebViewController", "VZSDKAppRecommendWebViewController") for the
    // request, or nullptr when it has none.
    std::function<std::shared_ptr<UIViewController>(const char* screen,
                                                    const std::shared_ptr<VZBaseRequest>& request)>
        makeScreen = &libraryMakeScreen;
    // The library's phone-number login screen (VZMessageRegisterViewController) with the
    // title, inside its portrait-only navigation controller.
    static std::shared_ptr<UIViewController> libraryMakeMessageRegisterScreen(
        const std::string& title);

    // The phone-number login screen with the title, inside the navigation controller it
    // is shown in, or nullptr when the library has none.
    std::function<std::shared_ptr<UIViewController>(const std::string& title)>
        makeMessageRegisterScreen = &libraryMakeMessageRegisterScreen;
};

// The Vozo library's facade: class operations only, over a little process-wide state
// (the registered app key, the debug flag and the user-info cache of sent requests).
//
// The state belongs to the running process: it is made afresh for each device folder
// generation (a restarted app starts unregistered with an empty cache) and is never
// written anywhere.
//
// Pasteboards: the Vozo app and this library exchange objects on pasteboards named per
// object. Systems before 7 give every app named pasteboards; from 7 on only the general
// pasteboard is shared, so every named access goes to it there. The system version is
// the simulated device's.
//
// Thread: main thread.
class VozovAVA {
public:
    static constexpr const char* kSDKVersion = "003133000";
    static constexpr const char* kRegistedAppsPasteboardName = "vozovava_registed_apps";

    // "003133000".
    static std::string getSDKVersion() { return kSDKVersion; }
    static std::string registedAppsPasteboardName() { return kRegistedAppsPasteboardName; }

    // Registers the application under its Vozo app key: stores the key and records the
    // running app's description on the registered-apps pasteboard. False (and nothing
    // stored) for a missing key.
    static bool registerApp(const std::optional<std::string>& appKey);
    static bool registerAppWithAppKey(const std::optional<std::string>& appKey);
    // Puts the app's entry (one key, the app key or "" when it has none, whose value is
    // the keyed archive of its dictionary form) on the registered-apps pasteboard: in
    // place of the last entry under the same key, or else first. Always a named
    // pasteboard, marked persistent, whatever the system version.
    static bool registerAppWithApp(const VozovAVA3rdApp& app);
    static bool unregisterApp() { return true; }
    // The key of the last successful registration; none before.
    static std::optional<std::string> registeredAppKey();

    // Switches the facade's log lines on or off (off at start).
    static void enableDebugMode(bool enabled);
    static bool isDebugModeEnabled();

    // The key hash sent as "key_hash" (VZSDKSettings).
    static std::string hashKey();
    // The aid the library holds (VozovAVAHooks::vozoAid), or none.
    static std::optional<std::string> getVozoAid();
    // The hooks in force; parts that stand apart from the facade install theirs here.
    static VozovAVAHooks& hooks();

    // "vz" + key + "://" once registered; before that only "vz".
    static std::string callbackSchemePrefix();

    // Whether this system still gives named pasteboards: its major version is below 7.
    static bool canAccessPrivatePasteboard();
    // The named pasteboard (nullptr when it does not exist and create is false) where
    // named pasteboards exist, otherwise the general pasteboard whatever the name.
    static std::shared_ptr<UIPasteboard> pasteboardWithName(std::string_view name, bool create);
    // Removes the named pasteboard, or empties the general one from system 7 on.
    static void removePasteboardWithName(std::string_view name);

    // Request id to the userInfo of each request sent with one, until its answer is read
    // (the newest 32 at most): where the answer has overwritten the request's pasteboard,
    // and for the answers the library serves itself. Starts empty.
    static std::shared_ptr<Value::Dictionary> requestUserInfoCache();

    // ---- The Vozo app on this device, by the schemes it declares.
    // "rezazorer://", else "rezazorerhd://" opens.
    static bool isVozoAppInstalled();
    // "vozovava://" opens.
    static bool isCanSSOAndShareInVozoApp();
    static bool isCanSSOInVozoApp() { return isCanSSOAndShareInVozoApp(); }
    static bool isCanShareInVozoAPP() { return isCanSSOAndShareInVozoApp(); }
    // "vozovava2.5://" opens.
    static bool isCanPayInVozoApp();
    static bool isVozoAppFullSupportQuickAuth() { return isCanPayInVozoApp(); }
    // Opens "vozovava://", else "rezazorerhd://", else "rezazorer://".
    static bool openVozoApp();
    // "2.5", "2.1" or "1.0" by the schemes that open; none without the Vozo app.
    static std::optional<std::string> deprecatedVozoAppSupportMaxSDKVersion();
    static std::optional<std::string> getVozoAppSupportMaxSDKVersion() {
        return deprecatedVozoAppSupportMaxSDKVersion();
    }
    // The Vozo app's store page (VZSDKSettings).
    static std::string getVozoAppInstallUrl();

    // ---- Sending and receiving.
    // Sends the request to the Vozo app, or to the library's screen, install offer or
    // immediate answer that stands in for it (VozovAVA.cpp draws the routes). False when
    // it went nowhere: unregistered, refused by its checks, or no screen to show.
    static bool sendRequest(const std::shared_ptr<VZBaseRequest>& request);
    static bool sendResponse(const std::shared_ptr<VZBaseResponse>& response);
    static bool openAppWithTransferObject(const std::shared_ptr<VZDataTransferObject>& object);
    // Whether the URL carries the library's callback prefix; if so, the request or
    // response it announces goes to the delegate (a response only once, and a successful
    // one only when it answers a request sent in this run or the library delivered it
    // itself: any app can open the callback URL).
    static bool handleOpenURL(const NSURL& url, const std::shared_ptr<VozovAVADelegate>& delegate);
    // Answers the request with -99, 0.5 s later on the main queue.
    static void didReceiveUnSupportedRequest(const std::shared_ptr<VZBaseRequest>& request);
    static void didReceiveUnSupportedResponse(const std::shared_ptr<VZBaseResponse>&) {}
    // Hands the response to the running app's URL hook on the next turn of the main queue,
    // as if the Vozo app had answered; its items stay in this process, not on a pasteboard.
    static void directlySendResponseToCurrentApp(const std::shared_ptr<VZBaseResponse>& response);
    // The controller the library presents its screens from, or nullptr.
    static std::shared_ptr<UIViewController> activityViewController();

    // ---- Calls of the service for the application.
    // Forgets the login held in the library's pages (every cookie of the authorize
    // page, the comment and follow widgets and the share composer) and asks the service
    // to revoke the token ("/oauth2/revokeoauth2", GET); the delegate hears the result.
    static std::shared_ptr<VZHttpRequest> logOutWithToken(
        const std::optional<std::string>& token, std::weak_ptr<VZHttpRequestDelegate> delegate,
        std::string tag);
    // Invites the user to the application ("/2/messages/invite.json", POST with "uid" and
    // "data"); the delegate hears the result.
    static std::shared_ptr<VZHttpRequest> inviteFriend(
        const std::string& data, const std::string& uid, const std::optional<std::string>& token,
        std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag);
    // Presents the phone-number login screen with the title from the presenting
    // controller; logs and shows nothing when there is no screen or no controller.
    static void messageRegister(const std::string& title);

    // ---- URL operations the library's screens share.
    // The value of the query parameter name (with "=" appended unless it ends in one) in
    // the URL text: the first occurrence, compared without case, that stands at the
    // start or right after "?", "&" or "#" (an occurrence inside a longer name, as "id"
    // in "uid=5", is passed over); it runs to the next "&" or "#". Percent escapes are
    // decoded as UTF-8; none when there is no such occurrence or the escapes do not
    // decode.
    static std::optional<std::string> queryValueWithName(std::string_view name,
                                                         std::string_view urlString);
    // The URL with the parameters appended: after "&" when it has a query, else "?"; each
    // as key=value with the value's text percent-escaped in UTF-8 (also
    // "!*'();:@&=+$,/?%#[]"), the key as it is; a fragment stays at the end. Empty
    // parameters leave the bare joiner. None for no URL.
    static std::optional<std::string> serializeURLString(const std::optional<std::string>& url,
                                                         const Value::Dictionary& params);
    // The pairs of a query split at runs of "&" and ";", each name and value
    // percent-decoded in the encoding; a piece that is not exactly name=value is skipped;
    // a later name replaces an earlier one.
    static Value::Dictionary queryDictionaryOfURLQuery(std::string_view query,
                                                       NSStringEncoding encoding);
};
