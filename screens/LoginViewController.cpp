/*
 * Builds the login and registration screen in code and sends what the user typed to the server.
 * The constructor registers buildLoginLayout, which makes the views and fills the controller's
 * outlets; viewDidLoad then attaches the taps, return keys and keyboard handling to them. The two
 * forms lie at the same place and crossFade swaps them. Both submit handlers trim and check their
 * input, then go through send, which puts up a busy overlay and ends in didSucceed or didFail.
 * Success fills in the shared account and closes the screen; failures and refused input end in
 * showMessage.
 */
#include "screens/LoginViewController.h"

#include <vector>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/QVStringKit.h"
#include "app/ServerAPI.h"
#include "app/User.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "screens/SingleWebPageViewController.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVKeyboardAvoider.h"
#include "ui/QVTextNotificationView.h"

namespace {

constexpr const char* kLoginLayoutName = "LoginViewController";
constexpr CGFloat kLoginBusyOpacity = 0.5;

// Takes a level from 0 to 255 and scales it to the 0 to 1 range of UIColor: 74 gives about 0.29 in
// each channel. Dividing by 255.0 matters, as an integer division would turn each level below 255
// into 0.
std::shared_ptr<UIColor> loginGrey(int level, CGFloat alpha = 1) {
    return UIColor::colorWithRed(level / 255.0, level / 255.0, level / 255.0, alpha);
}

// ---- The layout file ----
//
// Below the bar (64 points): the title block (topPanel: the app's name and slogan) and a
// hairline under it (splitView); then the two panels at the same place, the login panel
// shown and the registration panel hidden; the privacy link at the foot. Each panel is a
// column of 44-point fields with hairlines under them, a dark button and a link, 30 points
// in from the sides.
// On a screen too short for all of that one under the other (320 x 480) the title block is
// kLoginShortTitleHeight high and the privacy link nearer the foot, so that it stays clear
// of the registration panel's link, the lowest line of the panels.

constexpr CGFloat kLoginSide = 30;
constexpr CGFloat kLoginFieldHeight = 44;
constexpr CGFloat kLoginButtonHeight = 44;
constexpr CGFloat kLoginBarBottom = 64;
constexpr CGFloat kLoginTitleHeight = 110;
// The short variant adds up to exactly 480: bar 64, title 90, gap 16, registration link bottom
// 270, room 8, link 20, foot 12. Raising any of these makes the privacy link crowd the
// registration link on a 480-point screen.
constexpr CGFloat kLoginShortTitleHeight = 90;
constexpr CGFloat kLoginPanelBelowSplit = 16;
constexpr CGFloat kLoginPanelHeight = 300;
// Follows from the column in buildLoginLayout: the button starts at 186 and is 44 high, then come
// a gap of 20 and the link's 20, which makes 270. If the fields or the button move, this has to
// move too, as loginScreenIsRoomy counts with it.
constexpr CGFloat kLoginRegistrationLinkBottom = 270;  // in the registration panel
constexpr CGFloat kLoginLinkHeight = 20;
constexpr CGFloat kLoginPrivacyFoot = 24;  // from the privacy link's bottom to the screen's
constexpr CGFloat kLoginShortPrivacyFoot = 12;
constexpr CGFloat kLoginLinesGap = 8;  // the least room between the panel's link and it
// The tag of the app's name in the title block, where messages show.
constexpr int64_t kLoginNameTag = 10;

// Whether the screen holds the laid-out title block, the registration panel and the privacy
// link one under the other.
bool loginScreenIsRoomy(CGFloat height) {
    // The sum is 64 + 110 + 16 + 270 + 8 + 20 + 24 = 512, so a height of 568 gets the full title
    // block and 480 the short one. Exactly 512 still counts as roomy. The login panel is left out
    // because its link ends higher, at 216.
    return kLoginBarBottom + kLoginTitleHeight + kLoginPanelBelowSplit +
               kLoginRegistrationLinkBottom + kLoginLinesGap + kLoginLinkHeight +
               kLoginPrivacyFoot <=
           height;
}

// Adds a field and its hairline to the panel; y is the field's top within the panel. The line lies
// just under the 44 points of the field, so callers that step by 54 leave about 10 points between
// a line and the next field. Autocapitalization and autocorrection are off because they would
// alter mail addresses and names as they are typed.
std::shared_ptr<UITextField> loginField(UINibBuilder& b, UIView& panel, CGFloat y, CGFloat width,
                                        const char* placeholder) {
    auto field = b.make<UITextField>(CGRect::make(kLoginSide, y, width, kLoginFieldHeight));
    field->setPlaceholder(placeholder);
    field->setFont(UIFont::systemFontOfSize(15));
    field->setTextColor(loginGrey(74));
    field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    field->setAutocorrectionType(UITextAutocorrectionTypeNo);
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    panel.addSubview(field);
    auto line = b.make<UIView>(CGRect::make(kLoginSide, y + kLoginFieldHeight, width, 0.5));
    line->setBackgroundColor(loginGrey(200));
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    panel.addSubview(line);
    return field;
}

std::shared_ptr<UIButton> loginButton(UINibBuilder& b, UIView& panel, CGFloat y, CGFloat width,
                                      const char* title) {
    auto button = b.make<UIButton>(CGRect::make(kLoginSide, y, width, kLoginButtonHeight));
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(loginGrey(255, 0.6), UIControlStateHighlighted);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    button->setBackgroundColor(loginGrey(74));
    button->layer()->setCornerRadius(4);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    panel.addSubview(button);
    return button;
}

// Makes a plain label that looks like a link. A UILabel ignores touches by default, so it does
// nothing until viewDidLoad enables interaction and adds a tap recognizer.
std::shared_ptr<UILabel> loginLink(UINibBuilder& b, UIView& parent, const CGRect& frame,
                                   const char* text) {
    auto label = b.make<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent.addSubview(label);
    return label;
}

// The frames are computed from the main screen's bounds at the time of the call; later width
// changes are followed through the autoresizing masks. The views become reachable in two ways: as
// subviews of the returned root, and through the owner's outlets set at the end.
std::vector<std::shared_ptr<UIView>> buildLoginLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.size.width;
    const CGFloat inner = w - 2 * kLoginSide;

    auto root = b.make<UIView>(screen);
    root->setBackgroundColor(UIColor::whiteColor());

    const bool roomy = loginScreenIsRoomy(screen.size.height);
    const CGFloat titleHeight = roomy ? kLoginTitleHeight : kLoginShortTitleHeight;
    // Zero on a roomy screen and 90 - 110 = -20 on a short one. Half of it is added to both
    // labels, so there the name moves from 24 to 14 and the slogan from 68 to 58, which keeps them
    // centred as before in the lower block.
    const CGFloat titleShift = titleHeight - kLoginTitleHeight;  // the name and slogan go up

    auto top = b.make<UIView>(CGRect::make(0, kLoginBarBottom, w, titleHeight));
    top->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(top);
    auto name = b.make<UILabel>(CGRect::make(0, 24 + titleShift / 2, w, 40));
    name->setText("Vesk");
    name->setFont(UIFont::fontWithName("FZQKBYSJW--GB1-0", 30));
    name->setTextColor(loginGrey(74));
    name->setTextAlignment(NSTextAlignment::Center);
    name->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    name->setTag(kLoginNameTag);
    top->addSubview(name);
    auto slogan = b.make<UILabel>(CGRect::make(0, 68 + titleShift / 2, w, 20));
    slogan->setText("收集那些打动你的文字");
    slogan->setFont(UIFont::fontWithName("FZQKBYSJW--GB1-0", 14));
    slogan->setTextColor(loginGrey(140));
    slogan->setTextAlignment(NSTextAlignment::Center);
    slogan->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    top->addSubview(slogan);

    const CGFloat splitY = kLoginBarBottom + titleHeight;
    auto split = b.make<UIView>(CGRect::make(kLoginSide, splitY, inner, 0.5));
    split->setBackgroundColor(loginGrey(220));
    split->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(split);

    // Both panels use this one frame, so that a switch between them is a pure fade. On a 480-point
    // screen it runs from 64 + 90 + 16 = 170 to 470.
    const CGRect panelFrame = CGRect::make(0, splitY + kLoginPanelBelowSplit, w, kLoginPanelHeight);
    auto login = b.make<UIView>(panelFrame);
    login->setBackgroundColor(UIColor::whiteColor());
    login->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(login);
    auto mail = loginField(b, *login, 0, inner, "邮箱");
    mail->setKeyboardType(UIKeyboardTypeEmailAddress);
    mail->setReturnKeyType(UIReturnKeyNext);
    auto password = loginField(b, *login, 54, inner, "密码");
    password->setSecureTextEntry(true);
    password->setReturnKeyType(UIReturnKeyDone);
    // The login column keeps the spacing of the registration column with one field fewer: the
    // button starts 34 points below the last field (54 + 44 + 34 = 132) and the link 20 below the
    // button (132 + 44 + 20 = 196).
    auto loginBtn = loginButton(b, *login, 132, inner, "登录");
    auto toRegister = loginLink(b, *login, CGRect::make(0, 196, w, 20), "还没有账号？注册一个");

    auto registration = b.make<UIView>(panelFrame);
    registration->setBackgroundColor(UIColor::whiteColor());
    registration->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Login is the form shown first. Only the hidden flag is set; the alpha stays at 1, which
    // crossFade has to allow for.
    registration->setHidden(true);
    root->addSubview(registration);
    auto nickName = loginField(b, *registration, 0, inner, "昵称（不超过12个字）");
    nickName->setReturnKeyType(UIReturnKeyNext);
    auto rMail = loginField(b, *registration, 54, inner, "邮箱");
    rMail->setKeyboardType(UIKeyboardTypeEmailAddress);
    rMail->setReturnKeyType(UIReturnKeyNext);
    auto rPassword = loginField(b, *registration, 108, inner, "密码（至少6位）");
    rPassword->setSecureTextEntry(true);
    rPassword->setReturnKeyType(UIReturnKeyDone);
    auto registerButton = loginButton(b, *registration, 186, inner, "注册");
    auto toLogin = loginLink(
        b, *registration,
        CGRect::make(0, kLoginRegistrationLinkBottom - kLoginLinkHeight, w, kLoginLinkHeight),
        "已有账号？去登录");

    const CGFloat privacyFoot = roomy ? kLoginPrivacyFoot : kLoginShortPrivacyFoot;
    // Added to the root after both panels, and the order matters: on a 480-point screen the link
    // takes 448 to 468 while the opaque white panels reach down to 470, so a panel added later
    // would cover it.
    auto privacy = loginLink(
        b, *root,
        CGRect::make(0, screen.size.height - privacyFoot - kLoginLinkHeight, w, kLoginLinkHeight),
        "登录或注册即表示同意《Vesk 隐私条款》");
    privacy->setFont(UIFont::systemFontOfSize(12));
    // The flexible top margin keeps the link at its distance from the foot when the root's height
    // changes.
    privacy->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                 UIViewAutoresizingFlexibleTopMargin);

    // The outlets are filled only for a LoginViewController; with another owner the views are
    // still built. They are weak references, read through lock(), so the view tree is what keeps
    // the views alive.
    if (auto* screenOwner = dynamic_cast<LoginViewController*>(owner)) {
        screenOwner->backgroundView = login;
        screenOwner->topPanel = top;
        screenOwner->splitView = split;
        screenOwner->mailTextField = mail;
        screenOwner->passwordTextField = password;
        screenOwner->loginBtn = loginBtn;
        screenOwner->toRegisterLabel = toRegister;
        screenOwner->r_backgroundView = registration;
        screenOwner->r_nickNameTextField = nickName;
        screenOwner->r_mailTextField = rMail;
        screenOwner->r_passwordTextField = rPassword;
        screenOwner->registerButton = registerButton;
        screenOwner->toLoginLabel = toLogin;
        screenOwner->privacyLabel = privacy;
    }
    return {root};
}

// Input as the checks and the server see it: spaces and tabs (Unicode white space) gone at
// both ends.
std::string loginTrimmed(const std::shared_ptr<UITextField>& field) {
    // A field that no longer exists reads as empty text, which the mail and user name checks then
    // refuse.
    return field ? NSString::stringByTrimmingCharactersInSet(
                       field->text(), NSCharacterSet::whitespaceCharacterSet())
                 : std::string();
}

bool loginIsMail(const std::string& text) { return !text.empty() && QVStringKit::isMail(text); }

}  // namespace

// The layout is registered by the first screen created. Later screens find it under the same name
// and leave it alone.
LoginViewController::LoginViewController() : UIViewController(kLoginLayoutName) {
    if (!UINib::hasLayout(kLoginLayoutName))
        UINib::registerLayout(kLoginLayoutName, buildLoginLayout);
}

LoginViewController::~LoginViewController() = default;

void LoginViewController::viewDidLoad() {
    UIViewController::viewDidLoad();

    auto close = std::make_shared<UIButton>(CGRect::make(0, 0, 17, 17));
    close->setImage(UIImage::imageNamed("cross-60-gray"), UIControlStateNormal);
    close->addTarget(this, &LoginViewController::onTapClose, UIControlEventTouchUpInside);
    auto closeItem = std::make_shared<UIBarButtonItem>(close);
    closeItem->setTintColor(loginGrey(74));
    navigationItem()->setLeftBarButtonItem(closeItem);

    if (auto field = mailTextField.lock()) field->setTag(1);
    if (auto field = passwordTextField.lock()) field->setTag(2);
    // The same handler serves the fields of both forms; onTapReturnKey works out from the sender
    // where to go next.
    for (const auto& weak : {mailTextField, passwordTextField, r_nickNameTextField, r_mailTextField,
                             r_passwordTextField})
        if (auto field = weak.lock())
            field->addTarget(this, &LoginViewController::onTapReturnKey,
                             UIControlEventEditingDidEndOnExit);

    // The recognizers sit on the two panels, not on the root, so a touch on the title block does
    // not put the keyboard away. A drag reports repeatedly while it moves, which is harmless as
    // hideKeyboard can be repeated.
    for (const auto& weak : {backgroundView, r_backgroundView}) {
        auto panel = weak.lock();
        if (!panel) continue;
        // The touches still reach the panel's fields: a tap into a field puts the keyboard
        // away and then starts editing that field.
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &LoginViewController::onTouchOutsideTextField);
        tap->setCancelsTouchesInView(false);
        panel->addGestureRecognizer(tap);
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        pan->addTarget(this, &LoginViewController::onTouchOutsideTextField);
        panel->addGestureRecognizer(pan);
    }

    // The label owns the recognizer and the screen's view tree owns the label, so a strong
    // reference in the tap block would form a cycle and keep the screen alive. sharedFromThis
    // needs an object already held by a shared_ptr, so this could not run in the constructor.
    std::weak_ptr<LoginViewController> weakSelf = sharedFromThis<LoginViewController>();
    auto linkTap = [weakSelf](const std::weak_ptr<UILabel>& weak,
                              void (LoginViewController::*action)()) {
        auto label = weak.lock();
        if (!label) return;
        label->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget([weakSelf, action](UIGestureRecognizer&) {
            if (auto screen = weakSelf.lock()) ((*screen).*action)();
        });
        label->addGestureRecognizer(tap);
    };
    linkTap(toRegisterLabel, &LoginViewController::toRegisterView);
    linkTap(toLoginLabel, &LoginViewController::toLoginView);
    linkTap(privacyLabel, &LoginViewController::onTapPrivacy);

    if (auto button = loginBtn.lock())
        button->addTarget(this, &LoginViewController::onTapLogin, UIControlEventTouchUpInside);
    if (auto button = registerButton.lock())
        button->addTarget(this, &LoginViewController::onRegister, UIControlEventTouchUpInside);

    // The fields of the panel in use, then its button, stay above the keyboard, below the bar.
    keyboardAvoider_ = std::make_unique<QVKeyboardAvoider>(view(), kLoginBarBottom);
    // Each form is listed from top to bottom with its button last. The two are registered apart
    // because their fields overlap on screen: the login password and the registration mail both
    // start at 54.
    keyboardAvoider_->addForm({mailTextField.lock(), passwordTextField.lock(), loginBtn.lock()});
    keyboardAvoider_->addForm({r_nickNameTextField.lock(), r_mailTextField.lock(),
                               r_passwordTextField.lock(), registerButton.lock()});
}

void LoginViewController::didReceiveMemoryWarning() { UIViewController::didReceiveMemoryWarning(); }

// Also the last step of a successful login or registration. When the screen sits in a navigation
// controller, the dismissal goes through that controller, so the whole presented stack leaves.
void LoginViewController::onTapClose() {
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// Moves from mail to password in the login form, and from nickname to mail to password in the
// other. The sender is compared by address; an outlet that is gone gives null and so never
// matches. From a password field there is no next one: editing just ends, and the form is not
// submitted.
void LoginViewController::onTapReturnKey(UITextField& sender) {
    std::shared_ptr<UITextField> next;
    if (&sender == mailTextField.lock().get())
        next = passwordTextField.lock();
    else if (&sender == r_nickNameTextField.lock().get())
        next = r_mailTextField.lock();
    else if (&sender == r_mailTextField.lock().get())
        next = r_passwordTextField.lock();
    if (next) next->becomeFirstResponder();
}

void LoginViewController::onTouchOutsideTextField(UIGestureRecognizer&) { hideKeyboard(); }

// Asks the fields of both forms, so that callers need not know which panel is showing or which
// field is being edited.
void LoginViewController::hideKeyboard() {
    for (const auto& weak : {mailTextField, passwordTextField, r_nickNameTextField, r_mailTextField,
                             r_passwordTextField})
        if (auto field = weak.lock()) field->resignFirstResponder();
}

void LoginViewController::toRegisterView() {
    crossFade(r_backgroundView.lock(), backgroundView.lock());
}

void LoginViewController::toLoginView() {
    crossFade(backgroundView.lock(), r_backgroundView.lock());
}

void LoginViewController::crossFade(const std::shared_ptr<UIView>& in,
                                    const std::shared_ptr<UIView>& out) {
    // Checked before anything changes, so a missing panel leaves the visible one as it was.
    if (!in || !out) return;
    in->setHidden(false);
    // Needed for both directions: the registration panel starts hidden at alpha 1 and would
    // otherwise appear at once on its first showing, while a panel that has faded out before is
    // still at alpha 0.
    in->setAlpha(0);
    std::weak_ptr<UIView> weakOut = out;
    UIView::animateWithDuration(
        kPanelFadeDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [in, out] {
            in->setAlpha(1);
            out->setAlpha(0);
        },
        [weakOut](bool) {
            // The panel is hidden only when the fade is over, as hiding it earlier would cut the
            // fade short.
            if (auto faded = weakOut.lock()) faded->setHidden(true);
        });
}

// Only the mail's form is checked here; the password goes out as typed apart from the trimmed
// ends. Registration trims the same way, so a password typed with a trailing space in either form
// comes to the same text.
void LoginViewController::onTapLogin() {
    hideKeyboard();
    const std::string mail = loginTrimmed(mailTextField.lock());
    const std::string password = loginTrimmed(passwordTextField.lock());
    if (!loginIsMail(mail)) return showInvalid(kBadMailMessage);
    send(
        [mail, password](ServerAPI::SuccessBlock success, ServerAPI::FailureBlock failure) {
            ServerAPI::vesklogin(mail, password, std::move(success), std::move(failure));
        },
        {mail, std::nullopt});
}

// The checks stop at the first failure, so one message shows at a time: mail, password length,
// missing name, then name length. The limits also stand as words in the placeholders built by
// buildLoginLayout, so changing a constant means changing that text too.
void LoginViewController::onRegister() {
    hideKeyboard();
    const std::string mail = loginTrimmed(r_mailTextField.lock());
    const std::string password = loginTrimmed(r_passwordTextField.lock());
    const std::string userName = loginTrimmed(r_nickNameTextField.lock());
    if (!loginIsMail(mail)) return showInvalid(kBadMailMessage);
    if (NSString::length(password) < kMinPasswordLength) return showInvalid(kShortPasswordMessage);
    if (userName.empty()) return showInvalid(kNoUserNameMessage);
    // Counted with NSString::length and not std::string::size, which counts bytes: a name of 12
    // Chinese characters takes 36 bytes in UTF-8.
    if (NSString::length(userName) > kMaxUserNameLength) return showInvalid(kLongUserNameMessage);
    send(
        [mail, password, userName](ServerAPI::SuccessBlock success,
                                   ServerAPI::FailureBlock failure) {
            ServerAPI::veskregister(mail, password, userName, std::move(success),
                                    std::move(failure));
        },
        {mail, userName});
}

// The page gets a navigation controller of its own and is presented over this screen, so the form
// and what was typed stay in place underneath.
void LoginViewController::onTapPrivacy() {
    auto page = std::make_shared<SingleWebPageViewController>();
    page->setUrl(AppSettings::privacyArticleURL());
    presentViewController(std::make_shared<UINavigationController>(page), true);
}

// The shared path of login and registration: call starts the request with the two blocks it is
// given, and account carries the submitted mail and, for a registration, the name through to
// didSucceed. The overlay goes up before the request starts, so a reply always finds it there to
// hide.
void LoginViewController::send(const AccountCall& call, Account account) {
    if (auto window = view()->window())
        QVCircleLoadFullScreenView::showInWindow(window, kLoginBusyOpacity);
    // The blocks keep the screen until the reply is handled, as the overlay keeps the user.
    auto self = sharedFromThis<LoginViewController>();
    call([self, account](const Value& reply) { self->didSucceed(reply, account); },
         [self](const ServerAPI::Failure& failure) { self->didFail(failure.message()); });
}

// Nothing in the account is touched until the reply is known to name a user; otherwise it is
// handled as a failure with the default message. The submitted mail and name are set before
// adoptLoginReply runs, so keep that order. A login passes no name and leaves userName as it was.
void LoginViewController::didSucceed(const Value& reply, const Account& account) {
    if (!AccountManager::loginReplyNamesUser(reply))
        return didFail(QVHttpJsonOperationManager::kDefaultErrorString);
    QVCircleLoadFullScreenView::hide();
    auto accounts = AccountManager::sharedAccountManager();
    const std::shared_ptr<User>& me = accounts->mySelf();
    me->acType = User::kAccountOwn;
    me->mail = account.mail;
    if (account.userName) me->userName = *account.userName;
    accounts->adoptLoginReply(reply);
    GlobalToDo::addToDo(GlobalToDo::kHLAJNow, Value(1));
    onTapClose();
}

// The overlay is taken down first so that it does not lie over the message. The key window is used
// because a reply can come when this screen's view is no longer in a window.
void LoginViewController::didFail(const std::string& message) {
    QVCircleLoadFullScreenView::hide();
    showMessage(message, UIApplication::sharedApplication()->keyWindow());
}

void LoginViewController::showInvalid(const std::string& message) {
    showMessage(message, view()->window());
}

// Gives the place of the app's name in window coordinates, or the whole title block if the name
// label is not found. An empty rectangle means there is no such place. The isViewLoaded test comes
// before any conversion, as there is nothing to measure until the view exists.
CGRect LoginViewController::messageArea() const {
    auto top = topPanel.lock();
    if (!top || !isViewLoaded()) return CGRectZero;
    auto name = top->viewWithTag(kLoginNameTag);
    const auto& place = name ? name : top;
    // The content is at rest once the keyboard has gone.
    const CGFloat lift = keyboardAvoider_ ? keyboardAvoider_->lift() : 0;
    return place->convertRectToView(place->bounds(), nullptr).offset(0, lift);
}

void LoginViewController::showMessage(const std::string& message,
                                      const std::shared_ptr<UIWindow>& window) {
    auto toast = QVTextNotificationView::initWithMessage(message, 0, 0, true);
    const CGRect area = messageArea();
    // The area is meant for this screen's own window. If the message goes to another one, such as
    // a key window that differs, its coordinates would not fit, so the toast is shown without an
    // area.
    if (area.isEmpty() || !window || view()->window() != window)
        toast->showInWindow(window, kMessageDuration);
    else
        toast->showInWindow(window, kMessageDuration, area);
}
