#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"

class ShiningLabel;
class UIButton;
class UIImageView;
class UILabel;
class UITextField;
class UIView;
class Value;
class VZAuthorizeResponse;

// The first screen, over the main tabs in the root navigation stack: the app's icon, the
// shining slogan, for 4 seconds a downloaded splash picture when one is due, and, when nobody
// is signed in, the login choices (Lumechat when its app is installed, Vozo, the e-mail login
// screen). For a signed-in user it checks the saved session with the server instead and then
// uncovers the main tabs by popping itself with a fade.
//
// Leaving: a signed-in start leaves at the second of two events (the session check
// succeeded and the cached notices and feed were then read from "local.db"; the slogan
// finished its shine), so the main tabs, which reload as they are uncovered, show the
// caches; a showing splash picture holds the screen until it has faded out, and leaves then
// when the check has succeeded meanwhile, else when the check succeeds. The screen never
// leaves before the check has succeeded: what the check answers otherwise must be shown
// here. A login that succeeds while the splash picture shows (its taps reach the login
// choices beneath) leaves when the picture has faded out. A check the server refuses with
// status 400 ends the session: the account, the cached notices and feed and the local flags
// are cleared as log-out clears them, and the login choices come back under the server's
// message; a check that fails in transport keeps the retry view, which checks again when
// tapped.
//
// Logins: the e-mail login screen (presented; it sets the one-shot "ToDo_HLAJNow" after a
// login, which leaves this screen when it appears again), the inline form (built hidden, as
// nothing shows it), and the Lumechat and Vozo logins through their apps, whose results the
// application delegate hands in. A Lumechat request carries a fresh random state, and only a
// response with the state of the request still pending counts, once. Likewise only the Vozo
// authorization response that names the pending Vozo request counts, once: the delegate hands
// in every Vozo authorization response, also the one the library's share composer sends when
// it is closed. Every login ends with "loginfromotherplatform" or "vesklogin" at the
// application server, whose user and books become the account.
// Thread: main thread.
class LaunchScreenViewController : public UIViewController, public UINavigationControllerDelegate {
public:
    static constexpr double kSplashDuration = 4.0;
    static constexpr double kSplashFadeDuration = 0.3;
    static constexpr double kLoginJumpDelay = 1.0;
    static constexpr const char* kLoggingInText = "登录中...";
    static constexpr const char* kLoginFailText = "登录失败，请重试";
    static constexpr const char* kVozoFailText = "失败，请重试";
    static constexpr const char* kNetworkErrorText = "网络出错，请重试 :(";
    static constexpr const char* kServerFailText = "sorry,请重试 :(";
    static constexpr const char* kLumechatScope = "snsapi_userinfo";
    static constexpr const char* kVozoScope = "all";
    static constexpr const char* kVozoRedirectPath = "/oauth2/default.html";
    // The texts of the login choices and the retry view.
    static constexpr const char* kLumechatLoginText = "Lumechat 登录";
    static constexpr const char* kVozoLoginText = "Vozo 登录";
    static constexpr const char* kVeskLoginText = "邮箱登录 / 注册";
    static constexpr const char* kRetryText = "点击重试";

    LaunchScreenViewController();
    ~LaunchScreenViewController() override;

    // The views (held by the view tree).
    std::weak_ptr<UIImageView> launch_appIcon;
    std::weak_ptr<UIView> vozoLoginView;
    std::weak_ptr<UIView> lumechatLoginView;
    std::weak_ptr<UILabel> veskLoginLabel;
    std::weak_ptr<UIView> veskLoginView;
    std::weak_ptr<UIView> veskLoginInputView;
    std::weak_ptr<UITextField> tfield_mail;
    std::weak_ptr<UITextField> tfield_password;
    std::weak_ptr<UITextField> tfield_nickname;
    std::weak_ptr<UIButton> btn_veskLogin;
    std::weak_ptr<ShiningLabel> shineLabel;
    std::weak_ptr<UIView> retryView;
    std::weak_ptr<UIImageView> splashScreen;

    bool canJumpNow() const { return canJumpNow_; }
    bool isShowingSplash() const { return isShowingSplash_; }
    // The state of the Lumechat login request under way; none when no request waits.
    const std::optional<std::string>& pendingLumechatState() const { return pendingLumechatState_; }
    // The id of the Vozo login request under way; none when no request waits.
    const std::optional<std::string>& pendingVozoRequestID() const { return pendingVozoRequestID_; }

    void onTapVozo();
    void onTapLumechat();
    void onTapVesk();
    void onFinishVeskLoginInput();

    // The Vozo library's authorization response, as the Vozo app or the library's web login
    // sent it back; ignored unless it answers the pending Vozo login request.
    void handleVozoLoginResponse(const std::shared_ptr<VZAuthorizeResponse>& response);
    // A successful Lumechat authorization: its code, and the state it came back with.
    void handleLumechatLoginResponse(const std::string& code,
                                     const std::optional<std::string>& state);

    void loginFromOtherPlatform();
    void commonLoginFail();
    void retryCheckSession();
    void jumpToHomePage();
    void showSplashScreen();
    void hideSplashScreen();

    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        UINavigationController& nav, UINavigationControllerOperation operation,
        const std::shared_ptr<UIViewController>& from,
        const std::shared_ptr<UIViewController>& to) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void layoutLaunchViews();
    void checkSession();
    void sessionChecked();
    void cachesRead();
    void sessionRefused(const std::string& message);
    void showLoginChoices();
    void handleServerLoginResult(const Value& reply);
    void serverLoginFailed(const std::string& message);
    void lumechatTokenAnswered(const Value& reply);
    void lumechatUserInfoAnswered(const Value& reply, const std::string& accessToken);
    void showProgress();
    void shineSlogan();

    bool canJumpNow_ = false;
    bool isShowingSplash_ = false;
    bool sessionConfirmed_ = false;     // the session check has succeeded, the caches are read
    bool leaveWhenSplashEnds_ = false;  // a leave was asked for while the splash showed
    std::optional<std::string> pendingLumechatState_;
    std::optional<std::string> pendingVozoRequestID_;
};
