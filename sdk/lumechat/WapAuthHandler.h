#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/NSURL.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/lumechat/LMUIWebViewControll.h"

class LMApiDelegate;
class UIBarButtonItem;
class UINavigationController;
class UIViewController;

// The login through the Lumechat open platform's web pages, for when the Lumechat app is
// missing. A login presents the web-login screen ("Lumechat登录", with a "取消" button) in a
// navigation controller over the caller's screen and, 0.1 s later (the kit's clock), loads
// the mobile check page:
//   <web host>/connect/mobilecheck?appid=<app id>&uid=<uid>
// The page sends the user on through a continue URL on the application's scheme,
// "<app id>://wapoauth?<query>", which LMApi hands here; it loads the SMS authorization page:
//   <web host>/connect/smsauthorize?appid=<app id>&redirect_uri=<app id>%3A%2F%2Foauth
//       &response_type=code&scope=<scope>&state=<state>&uid=<uid>&<the rest of the query>
// The final answer comes as "<app id>://oauth?code=...", which LMApi turns into the
// delegate's SendAuthResp and which ends the login here. Cancel gives the delegate errCode
// -2 and ends it.
//
// uid is a fresh 64-bit number from the kit's SecRandom for each login. Every value put
// into the pages' addresses is percent-escaped; of the continue URL's query only the pairs
// whose keys are not among appid, redirect_uri, response_type, scope, state and uid are
// passed on (each key and value escaped), so a page cannot replace the redirect. The web
// host is LMApiSettings' "OpenPlatformWebHost".
//
// One shared instance per running app; the screen is made per login and forgotten at its
// end; the delegate is held weakly. Main thread.
class WapAuthHandler : public LMUIWebViewControllDelegate,
                       public std::enable_shared_from_this<WapAuthHandler> {
public:
    static constexpr const char* kTitle = "Lumechat登录";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr double kFirstPageDelay = 0.1;

    static std::shared_ptr<WapAuthHandler> shareWapAuthHandlerInstance();

    // Ends a login still running, then begins this one (see above); always true.
    bool beginWapAuth(const std::shared_ptr<SendAuthReq>& req,
                      const std::shared_ptr<UIViewController>& currentVC, std::string_view appId,
                      const std::shared_ptr<LMApiDelegate>& delegate);
    // Takes a continue URL of the running login (with something after its prefix) and
    // loads the SMS authorization page; false for any other URL, or when none runs.
    bool handleWapOAuthOpenUrl(const NSURL& url);
    // Dismisses the screen and forgets it; false when no login runs.
    bool endWapAuth();
    // The cancel button: the delegate's onResp with errCode -2, then endWapAuth.
    void cancelWapOAuth();
    // Ends the login without any answer.
    void onCancelOAuthWebView() { endWapAuth(); }

    std::string getMobileCheckUrl() const;
    // The screen, made (with its title and cancel button) when missing.
    std::shared_ptr<LMUIWebViewControll> getWebViewController();
    // The same parsing as LMApi::parseURLParams.
    static std::map<std::string, std::string> parseURLParams(std::string_view query);

    void onShowLeftBar() override;
    void onHiddenLeftBar() override;

    bool isRunning() const { return running_; }
    uint64_t timeStamp() const { return timeStamp_; }

private:
    std::string smsAuthorizeUrl(std::string_view continueQuery) const;

    std::shared_ptr<LMUIWebViewControll> webViewController_;
    std::shared_ptr<UIBarButtonItem> cancelItem_;
    std::string appId_;
    uint64_t timeStamp_ = 0;
    std::shared_ptr<SendAuthReq> sendAuthReq_;
    std::weak_ptr<LMApiDelegate> delegate_;
    bool running_ = false;
    uint64_t login_ = 0;  // counts logins, so a delayed first load of an ended one is dropped
};
