#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ServerAPI.h"
#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIViewController.h"

class UIButton;
class UIGestureRecognizer;
class UILabel;
class UITextField;
class QVKeyboardAvoider;
class UIView;
class UIWindow;
class Value;

// Logs a user in with an own account (e-mail and password) or registers a new one
// (nickname, e-mail, password). Presented modally inside its own navigation controller by
// the launch screen; closes with the cross at the left of its bar.
//
// Two panels share the screen, the login panel (backgroundView) and the registration panel
// (r_backgroundView); the links under their buttons cross-fade from one to the other in
// kPanelFadeDuration. The layout file "LoginViewController" builds both and shows the login
// panel first.
//
// While the keyboard is up, the content moves up so that the focused field and the rest of
// its panel down to the button (or as much of it as fits) stay above the keyboard and below
// the bar (QVKeyboardAvoider); it comes back when the keyboard goes.
//
// A request goes out only for input that passes the checks (see onTapLogin and onRegister;
// texts are trimmed of spaces and tabs, lengths counted in UTF-16 units); a failed check
// shows its message for kMessageDuration in the screen's window. While a request runs the
// shared busy overlay covers the window, so no second one starts. Messages show in place of
// the app's name in the title block (messageArea), clear of the fields, buttons and links;
// the keyboard is put away before any check or request.
//
// A login or registration succeeds only with a reply whose "user" is an object with a
// non-empty "uid". Then the own user (AccountManager's mySelf, the same object) becomes an
// own-account user with the address (and, registering, the nickname), is refilled from the
// reply, the own books are replaced by the reply's "booklist", the user, books and session
// cookies are saved, the one-shot flag GlobalToDo::kHLAJNow is left for the launch screen,
// and the screen closes. Any other outcome shows the server's message of a refusal (status
// 400 with "errormsg") or QVHttpJsonOperationManager::kDefaultErrorString in the key window,
// changes nothing and keeps the screen with its input. Nothing here logs the form.
//
// Thread: main thread only.
class LoginViewController : public UIViewController {
public:
    static constexpr NSTimeInterval kPanelFadeDuration = 0.25;
    static constexpr NSTimeInterval kMessageDuration = 2.0;
    // The shortest password a registration accepts, and the longest nickname.
    static constexpr size_t kMinPasswordLength = 6;
    static constexpr size_t kMaxUserNameLength = 12;

    static constexpr const char* kBadMailMessage = "邮箱格式不正确";
    static constexpr const char* kShortPasswordMessage = "密码太短";
    static constexpr const char* kNoUserNameMessage = "用户名无效";
    static constexpr const char* kLongUserNameMessage = "用户名过长";

    LoginViewController();
    ~LoginViewController() override;

    // Outlets, filled by the layout file (the view tree holds them).
    std::weak_ptr<UIView> backgroundView;  // the login panel
    std::weak_ptr<UIView> topPanel;        // the title above the panels
    std::weak_ptr<UIView> splitView;       // the line under the title
    std::weak_ptr<UITextField> mailTextField;
    std::weak_ptr<UITextField> passwordTextField;
    std::weak_ptr<UIButton> loginBtn;
    std::weak_ptr<UILabel> toRegisterLabel;
    std::weak_ptr<UIView> r_backgroundView;  // the registration panel
    std::weak_ptr<UITextField> r_nickNameTextField;
    std::weak_ptr<UITextField> r_mailTextField;
    std::weak_ptr<UITextField> r_passwordTextField;
    std::weak_ptr<UIButton> registerButton;
    std::weak_ptr<UILabel> toLoginLabel;
    std::weak_ptr<UILabel> privacyLabel;

    // Dismisses the screen's navigation controller, animated.
    void onTapClose();
    // The return key of a field: the mail field hands the focus to the password field, the
    // nickname field to the registration mail field and that one to its password field;
    // from a password field the keyboard just goes.
    void onTapReturnKey(UITextField& sender);
    // Every field gives up the focus, so the keyboard goes.
    void onTouchOutsideTextField(UIGestureRecognizer& sender);
    void hideKeyboard();
    // Cross-fades to the registration panel, or back to the login panel; the panel faded
    // out is hidden at the end.
    void toRegisterView();
    void toLoginView();
    // Checks the address (only the address: an empty password is sent), then POSTs
    // "vesklogin" with "ac" and "p".
    void onTapLogin();
    // Checks, in this order, stopping at the first failure: the address, the password
    // (at least kMinPasswordLength), the nickname (not empty, at most kMaxUserNameLength);
    // then POSTs "veskregister" with "ac", "p" and "username".
    void onRegister();
    // Presents the privacy article (the setting AppSettings::kPrivacyArticleURL) in the
    // in-app web page, inside a new navigation controller, animated.
    void onTapPrivacy();

    // Where messages show, in the window's coordinates: the app's name at the top of the title
    // block, at rest; empty before the view loads.
    CGRect messageArea() const;

protected:
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

private:
    // What a request will make of the own user once it succeeds.
    struct Account {
        std::string mail;
        std::optional<std::string> userName;  // registering only
    };
    // Sends the login or the registration by call and handles its reply.
    using AccountCall =
        std::function<void(ServerAPI::SuccessBlock success, ServerAPI::FailureBlock failure)>;
    void send(const AccountCall& call, Account account);
    void didSucceed(const Value& reply, const Account& account);
    void didFail(const std::string& message);
    // Shows a check's message in the screen's window.
    void showInvalid(const std::string& message);
    // A message in a toast over messageArea() (centred in the window when it is not the
    // screen's).
    void showMessage(const std::string& message, const std::shared_ptr<UIWindow>& window);
    void crossFade(const std::shared_ptr<UIView>& in, const std::shared_ptr<UIView>& out);

    std::unique_ptr<QVKeyboardAvoider> keyboardAvoider_;
};
