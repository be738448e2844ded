/*
 * Draws the launch screen, checks a stored session or signs the user in, and leaves for the main
 * tabs by popping itself off the navigation stack. A user who is already logged in goes through
 * checkSession, sessionChecked and cachesRead, while the slogan plays alongside. The login choices
 * lead through handleServerLoginResult, or through a flag left in GlobalToDo by the e-mail
 * screens. These routes end in jumpToHomePage, which waits while the splash picture is up. The
 * flags canJumpNow_, sessionConfirmed_, leaveWhenSplashEnds_ and isShowingSplash_ carry the state
 * between callbacks that may finish in different orders.
 */
#include "app/LaunchScreenViewController.h"

#include <utility>

#include "app/AccountManager.h"
#include "app/AppContext.h"
#include "app/AppScreens.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/FeedManager.h"
#include "app/GlobalToDo.h"
#include "app/NoticeManager.h"
#include "app/OutsideLoginAPI.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/QVLog.h"
#include "app/ServerAPI.h"
#include "app/SplashManager.h"
#include "app/SystemConfigManager.h"
#include "app/User.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecRandom.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "ui/FadeOutTransition.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVTextProgressView.h"
#include "ui/ShiningLabel.h"

namespace {

constexpr double kNetworkErrorDuration = 4.0;
constexpr double kServerFailDuration = 2.0;
constexpr double kVozoFailDuration = 2.0;
constexpr double kLoginFailDuration = 1.0;
constexpr double kRetryFadeDuration = 0.2;
constexpr double kLoginButtonCornerRadius = 4.0;
// As hex text, 16 bytes make a state of 32 characters.
constexpr size_t kLumechatStateBytes = 16;

// The notice position of the launch screen's messages: high on the screen, above the login
// choices.
constexpr int64_t kNoticeTheme = 0;
constexpr int64_t kNoticePosition = 1;

void launchShowMessage(const std::string& message, const std::shared_ptr<UIWindow>& window,
                       double duration) {
    QVTextNotificationView::initWithMessage(message, kNoticeTheme, kNoticePosition, true)
        ->showInWindow(window, duration);
}

// Login answers use this window for their messages, so showing one does not depend on this
// screen's own view being in a window at that moment.
std::shared_ptr<UIWindow> launchKeyWindow() {
    return UIApplication::sharedApplication()->keyWindow();
}

std::shared_ptr<UIColor> launchGrey() { return UIColor::colorWithWhite(74 / 255.0, 1); }

// A text of a reply, also when the service sent it as a number.
std::string launchReplyText(const Value& reply, std::string_view key) {
    // A missing key gives an empty text, so callers need no null test, but they cannot tell a
    // missing entry from an empty one.
    const Value* value = reply.find(key);
    return value ? value->stringValue() : std::string();
}

// One login choice: a rounded bar in the service's colour with its mark and its text.
std::shared_ptr<UIView> makeLoginChoice(const CGRect& frame, std::shared_ptr<UIColor> color,
                                        const char* imageName, const char* text) {
    auto choice = std::make_shared<UIView>(frame);
    choice->setBackgroundColor(std::move(color));
    choice->layer()->setCornerRadius(kLoginButtonCornerRadius);
    choice->setClipsToBounds(true);
    // The mark is centred vertically: in a bar 44 high its top is at (44 - 26) / 2 = 9. The label
    // below spans the whole bar, so the text is centred on the bar and not on the space beside the
    // mark.
    auto mark = std::make_shared<UIImageView>(CGRect{14, (frame.size.height - 26) / 2, 26, 26});
    mark->setImage(UIImage::imageNamed(imageName));
    mark->setContentMode(UIViewContentModeScaleAspectFit);
    choice->addSubview(mark);
    auto label = std::make_shared<UILabel>(CGRect{0, 0, frame.size.width, frame.size.height});
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignment::Center);
    choice->addSubview(label);
    return choice;
}

// Fields are 36 high and the form places them 46 apart, which leaves gaps of 10. The third one
// starts at 92 and ends at 128, inside the input area of 132.
std::shared_ptr<UITextField> makeFormField(CGFloat y, CGFloat width, const char* placeholder) {
    auto field = std::make_shared<UITextField>(CGRect{0, y, width, 36});
    field->setPlaceholder(placeholder);
    field->layer()->setBorderWidth(0.5);
    field->layer()->setCornerRadius(kLoginButtonCornerRadius);
    return field;
}

}  // namespace

LaunchScreenViewController::LaunchScreenViewController() = default;

LaunchScreenViewController::~LaunchScreenViewController() = default;

// Builds the whole view tree in code. The members set here are weak and are locked before use; the
// tree owns the views, so each must be added to its parent before its local pointer goes away.
// Later subviews lie above earlier ones.
void LaunchScreenViewController::loadView() {
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    const CGFloat width = bounds.size.width, height = bounds.size.height;
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::whiteColor());
    setView(root);

    auto icon = std::make_shared<UIImageView>(CGRect{(width - 88) / 2, height * 0.22, 88, 88});
    icon->setImage(UIImage::imageNamed("app-vk-400"));
    icon->setContentMode(UIViewContentModeScaleAspectFit);
    icon->layer()->setCornerRadius(18);
    icon->setClipsToBounds(true);
    root->addSubview(icon);
    launch_appIcon = icon;

    auto slogan = std::make_shared<ShiningLabel>(CGRect{0, height * 0.22 + 108, width, 30});
    slogan->setFont(UIFont::systemFontOfSize(17));
    slogan->setTextColor(launchGrey());
    slogan->setTextAlignment(NSTextAlignment::Center);
    root->addSubview(slogan);
    shineLabel = slogan;

    // The lower part is laid out from the bottom edge: the Lumechat bar covers height - 210 to
    // height - 166, the Vozo bar height - 154 to height - 110, and the e-mail line starts at
    // height - 92.
    const CGFloat choiceWidth = 250, choiceLeft = (width - choiceWidth) / 2;
    auto lumechat = makeLoginChoice({choiceLeft, height - 210, choiceWidth, 44},
                                    UIColor::colorWithRed(43 / 255.0, 173 / 255.0, 91 / 255.0, 1),
                                    "lumechat_c-color", kLumechatLoginText);
    root->addSubview(lumechat);
    lumechatLoginView = lumechat;
    auto vozo = makeLoginChoice({choiceLeft, height - 154, choiceWidth, 44},
                                UIColor::colorWithRed(224 / 255.0, 60 / 255.0, 49 / 255.0, 1),
                                "vedi_vozo_c-color", kVozoLoginText);
    root->addSubview(vozo);
    vozoLoginView = vozo;

    auto mail = std::make_shared<UILabel>(CGRect{0, height - 92, width, 30});
    mail->setText(kVeskLoginText);
    mail->setFont(UIFont::systemFontOfSize(15));
    mail->setTextColor(launchGrey());
    mail->setTextAlignment(NSTextAlignment::Center);
    root->addSubview(mail);
    veskLoginLabel = mail;

    // The inline form: built, but nothing on this screen shows it.
    auto form = std::make_shared<UIView>(CGRect{choiceLeft, height - 260, choiceWidth, 200});
    auto inputs = std::make_shared<UIView>(CGRect{0, 0, choiceWidth, 132});
    auto mailField = makeFormField(0, choiceWidth, "邮箱");
    auto passwordField = makeFormField(46, choiceWidth, "密码");
    passwordField->setSecureTextEntry(true);
    auto nickField = makeFormField(92, choiceWidth, "昵称");
    inputs->addSubview(mailField);
    inputs->addSubview(passwordField);
    inputs->addSubview(nickField);
    form->addSubview(inputs);
    auto loginButton = UIButton::buttonWithType(UIButtonTypeSystem);
    loginButton->setFrame({0, 150, choiceWidth, 40});
    loginButton->setTitle("登录", UIControlStateNormal);
    form->addSubview(loginButton);
    root->addSubview(form);
    veskLoginView = form;
    veskLoginInputView = inputs;
    tfield_mail = mailField;
    tfield_password = passwordField;
    tfield_nickname = nickField;
    btn_veskLogin = loginButton;

    // The retry area lies over the place of the login choices, so the two are not meant to be
    // visible together: viewDidLoad hides the choices before a check, and sessionRefused hides
    // this view before it brings them back. Alpha starts at 0 for the fade-in in checkSession.
    auto retry = std::make_shared<UIView>(CGRect{0, height - 210, width, 120});
    auto retryLabel = std::make_shared<UILabel>(CGRect{0, 0, width, 120});
    retryLabel->setText(kRetryText);
    retryLabel->setFont(UIFont::systemFontOfSize(16));
    retryLabel->setTextColor(launchGrey());
    retryLabel->setTextAlignment(NSTextAlignment::Center);
    retry->addSubview(retryLabel);
    retry->setHidden(true);
    retry->setAlpha(0);
    root->addSubview(retry);
    retryView = retry;

    // Added last so that the picture covers everything else. It stays hidden until
    // showSplashScreen has an image for it.
    auto splash = std::make_shared<UIImageView>(bounds);
    splash->setContentMode(UIViewContentModeScaleAspectFill);
    splash->setClipsToBounds(true);
    splash->setHidden(true);
    root->addSubview(splash);
    splashScreen = splash;
}

void LaunchScreenViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    shineLabel.lock()->setText(CMDManager::sharedManager()->stringValueForCMD(
        CMDManager::kSplashText, CMDManager::kDefaultSplashText));

    // The recognisers belong to views that this screen owns. A strong pointer in their closures
    // would form a cycle and keep the screen alive after it was popped.
    std::weak_ptr<LaunchScreenViewController> weakSelf =
        sharedFromThis<LaunchScreenViewController>();
    auto onTap = [weakSelf](const std::shared_ptr<UIView>& view,
                            void (LaunchScreenViewController::*action)()) {
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget([weakSelf, action](UIGestureRecognizer&) {
            if (auto screen = weakSelf.lock()) ((*screen).*action)();
        });
        // Labels and image views take no touches by default in UIKit, so without this the e-mail
        // line would ignore taps.
        view->setUserInteractionEnabled(true);
        view->addGestureRecognizer(tap);
    };
    onTap(vozoLoginView.lock(), &LaunchScreenViewController::onTapVozo);
    onTap(lumechatLoginView.lock(), &LaunchScreenViewController::onTapLumechat);
    onTap(veskLoginLabel.lock(), &LaunchScreenViewController::onTapVesk);
    onTap(retryView.lock(), &LaunchScreenViewController::retryCheckSession);
    btn_veskLogin.lock()->addTarget(this, &LaunchScreenViewController::onFinishVeskLoginInput,
                                    UIControlEventTouchUpInside);

    veskLoginView.lock()->setHidden(true);
    // With a stored login the choices stay out of sight while the server is asked; they come back
    // only if the session is refused. A failure on the way shows the retry view instead.
    if (AccountManager::sharedAccountManager()->hasLogined()) {
        lumechatLoginView.lock()->setHidden(true);
        vozoLoginView.lock()->setHidden(true);
        veskLoginLabel.lock()->setHidden(true);
        checkSession();
    } else {
        showLoginChoices();
    }
    showSplashScreen();
}

void LaunchScreenViewController::showLoginChoices() {
    // Lumechat is offered only when its app is installed; the other two choices have no such
    // condition. The retry view is left alone here, so a caller that may have it on screen hides
    // it first.
    lumechatLoginView.lock()->setHidden(!AppContext::isLumechatInstalled());
    vozoLoginView.lock()->setHidden(false);
    veskLoginLabel.lock()->setHidden(false);
}

// Runs each time the screen comes to the front, also after the e-mail login presented by onTapVesk
// has closed. Taking the flag removes it, so one login causes one jump. If the splash is still up,
// the request survives in leaveWhenSplashEnds_ although the flag is gone.
void LaunchScreenViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto nav = navigationController()) nav->setDelegate(this);
    if (GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow)) {
        jumpToHomePage();
        return;
    }
    shineSlogan();
}

void LaunchScreenViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Clears the delegate only while it is still this screen, so that a delegate set by another
    // screen in the meantime is kept.
    if (auto nav = navigationController(); nav && nav->delegate() == this) nav->clearDelegate();
}

// The end of the slogan and cachesRead share canJumpNow_: the one that finds it false sets it, the
// one that finds it true leaves. For example, a slogan that ends during the check sets the flag,
// and cachesRead then jumps. The login state is read when the slogan ends, so without a login the
// end of the slogan changes nothing.
void LaunchScreenViewController::shineSlogan() {
    std::weak_ptr<LaunchScreenViewController> weakSelf =
        sharedFromThis<LaunchScreenViewController>();
    shineLabel.lock()->shineWithCompletion([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !AccountManager::sharedAccountManager()->hasLogined()) return;
        if (self->canJumpNow_)
            self->jumpToHomePage();
        else
            self->canJumpNow_ = true;
    });
}

// ---- Session check

void LaunchScreenViewController::checkSession() {
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    if (!me) return;
    // The callbacks hold the screen strongly, so it and its view still exist when the answer
    // arrives.
    auto self = sharedFromThis<LaunchScreenViewController>();
    auto success = [self](const Value&) { self->sessionChecked(); };
    auto failure = [self](const ServerAPI::Failure& answer) {
        // A refusal ends the session; a failure on the way leaves it for another try.
        if (answer.statusCode() == 400) return self->sessionRefused(answer.message());
        // The order matters for the fade: a hidden view would not show it, and after an earlier
        // failure alpha is still 1, so it must go back to 0 before it is animated to 1.
        if (auto retry = self->retryView.lock()) {
            retry->setHidden(false);
            retry->setAlpha(0);
            UIView::animateWithDuration(kRetryFadeDuration, [retry] { retry->setAlpha(1); });
        }
        launchShowMessage(kNetworkErrorText, self->view()->window(), kNetworkErrorDuration);
    };
    // Accounts of the app's own kind and accounts from another platform are checked by different
    // server calls, but both share the same two callbacks.
    if (me->acType == User::kAccountOwn)
        ServerAPI::veskchecksession(*me, success, failure);
    else
        ServerAPI::checksession(*me, success, failure);
}

void LaunchScreenViewController::sessionChecked() {
    AccountManager::sharedAccountManager()->saveCookies();
    // The main tabs reload as they are uncovered, and not when a store fills later: the
    // screen leaves once the tables are read (a retry checks long after the slogan's end
    // and would leave at once). Both reads run in order on the one database queue, so the
    // feed's completion comes last.
    NoticeManager::sharedManager()->readNoticeListFromLocal();
    // Weak, unlike in checkSession: if the screen has gone before the tables are read, there is
    // nothing left to leave and the completion does nothing.
    std::weak_ptr<LaunchScreenViewController> weakSelf =
        sharedFromThis<LaunchScreenViewController>();
    FeedManager::sharedManager()->readFeedListFromLocal([weakSelf](const FeedManager::Cards&) {
        if (auto self = weakSelf.lock()) self->cachesRead();
    });
}

// Second half of the meeting with the slogan. If this comes first, it only sets canJumpNow_ and
// the slogan's end leaves. With a splash showing, sessionConfirmed_ also lets the end of the
// splash leave without waiting for the slogan.
void LaunchScreenViewController::cachesRead() {
    sessionConfirmed_ = true;
    if (!canJumpNow_)
        canJumpNow_ = true;
    else
        jumpToHomePage();
}

void LaunchScreenViewController::sessionRefused(const std::string& message) {
    // The refused user's cached notices and feed stay in "local.db" and the flags in the
    // defaults unless they go now, and the next user to sign in would be shown them.
    AppContext::logOut();
    SystemConfigManager::sharedManager()->initDefaultsConfigs();
    // Takes back every reason to leave gathered so far. If the slogan had already set canJumpNow_
    // or a jump was waiting for the splash, the screen could otherwise go away before the user saw
    // the refusal and the login choices. isShowingSplash_ is not touched, because the picture may
    // still be up.
    canJumpNow_ = false;
    sessionConfirmed_ = false;
    leaveWhenSplashEnds_ = false;
    if (auto retry = retryView.lock()) retry->setHidden(true);
    showLoginChoices();
    launchShowMessage(message, launchKeyWindow(), kServerFailDuration);
}

// Hiding the view first also takes away its tap target, so a second tap cannot start another check
// while this one runs. If the check fails again, the failure callback fades the view in anew.
void LaunchScreenViewController::retryCheckSession() {
    if (auto retry = retryView.lock()) retry->setHidden(true);
    checkSession();
}

// ---- Leaving and the splash picture

void LaunchScreenViewController::jumpToHomePage() {
    if (isShowingSplash_) {
        // Every caller has a reason to leave (a login, the check and the slogan both done):
        // the splash only delays it, and its end leaves in its stead.
        leaveWhenSplashEnds_ = true;
        return;
    }
    // Reached only when the screen may really leave. During a splash the method has already
    // returned, so a login's progress view stays until the deferred call.
    QVTextProgressView::sharedProgressView()->remove();
    auto nav = navigationController();
    // Only from the top of the stack: a second jump (the slogan and a login both done) pops
    // nothing else.
    if (nav && nav->topViewController().get() == this) nav->popViewControllerAnimated(true);
}

// Without a picture the flag is cleared and jumpToHomePage can act at once. Otherwise the flag is
// set here and cleared only when the fade-out in hideSplashScreen has finished.
void LaunchScreenViewController::showSplashScreen() {
    auto picture = SplashManager::sharedInstance()->getSplashImage();
    auto splash = splashScreen.lock();
    if (!picture || !splash) {
        isShowingSplash_ = false;
        return;
    }
    splash->setAlpha(1);
    splash->setImage(std::move(picture));
    splash->setHidden(false);
    isShowingSplash_ = true;
    std::weak_ptr<LaunchScreenViewController> weakSelf =
        sharedFromThis<LaunchScreenViewController>();
    // The timer holds the screen weakly and so does not prolong its life.
    DispatchQueue::main()->after(kSplashDuration, [weakSelf] {
        if (auto self = weakSelf.lock()) self->hideSplashScreen();
    });
}

// Fades the picture out and then carries out a leave that had to wait. isShowingSplash_ stays true
// during the fade, so a jump asked for in that time is deferred too.
void LaunchScreenViewController::hideSplashScreen() {
    auto splash = splashScreen.lock();
    if (!splash) return;
    std::weak_ptr<LaunchScreenViewController> weakSelf =
        sharedFromThis<LaunchScreenViewController>();
    UIView::animateWithDuration(
        kSplashFadeDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [splash] { splash->setAlpha(0); },
        [weakSelf, splash](bool) {
            // The closure holds the image view itself, so the picture is dropped and the view
            // hidden even if the screen has gone.
            splash->setImage(nullptr);
            splash->setHidden(true);
            auto self = weakSelf.lock();
            if (!self) return;
            // Must come before the jump below: with the flag still set, jumpToHomePage would only
            // defer itself again, and no later splash end would pick it up.
            self->isShowingSplash_ = false;
            // A leave asked for during the splash (a login, or the check and the slogan) goes
            // now. Otherwise only after the check: a refusal or a failure still has to be
            // shown here. When only the slogan has finished, the check's success leaves.
            if (self->leaveWhenSplashEnds_ || (self->canJumpNow_ && self->sessionConfirmed_))
                self->jumpToHomePage();
        });
}

std::shared_ptr<UIViewControllerAnimatedTransitioning>
LaunchScreenViewController::navigationControllerAnimationControllerForOperation(
    UINavigationController& /*nav*/, UINavigationControllerOperation operation,
    const std::shared_ptr<UIViewController>& /*from*/,
    const std::shared_ptr<UIViewController>& /*to*/) {
    // Only leaving is faded. A null answer makes the navigation controller use its standard
    // animation for a push.
    if (operation != UINavigationControllerOperationPop) return nullptr;
    return std::make_shared<FadeOutTransition>();
}

// ---- Logins

void LaunchScreenViewController::onTapVozo() {
    // The request's id is stored before the request is sent, so that handleVozoLoginResponse can
    // match the answer. A second tap overwrites the id, and an answer to the earlier request is
    // then ignored.
    auto request = VZAuthorizeRequest::request();
    request->redirectURI =
        OutsideLoginAPI::serviceURL(AppSettings::kVozoAPIBaseURL, kVozoRedirectPath);
    request->scope = kVozoScope;
    // Only the answer to this request can sign in.
    pendingVozoRequestID_ = request->requestID;
    VozovAVA::sendRequest(request);
}

void LaunchScreenViewController::onTapLumechat() {
    // A fresh state per request: only the answer to this request can sign in.
    pendingLumechatState_ = SecRandom::bytes(kLumechatStateBytes).hexString();
    auto request = std::make_shared<SendAuthReq>();
    request->scope = kLumechatScope;
    // The same text goes into the request and into pendingLumechatState_;
    // handleLumechatLoginResponse compares the two when the answer returns.
    request->state = pendingLumechatState_;
    LMApi::sendReq(request);
}

// The e-mail login runs in its own navigation stack on top of this screen. Its success comes back
// not through a callback but through the kHLAJNow flag, read in viewDidAppear.
void LaunchScreenViewController::onTapVesk() {
    if (auto login = AppScreens::emailLogin())
        presentViewController(std::make_shared<UINavigationController>(login), true);
}

// The progress view is shared, so whichever path ends the login takes it down: jumpToHomePage on
// success, serverLoginFailed or commonLoginFail otherwise.
void LaunchScreenViewController::showProgress() {
    auto progress = QVTextProgressView::sharedProgressView();
    progress->setMessage(kLoggingInText, 1, 1, true);
    progress->showInView(view());
}

void LaunchScreenViewController::onFinishVeskLoginInput() {
    auto mailField = tfield_mail.lock();
    auto passwordField = tfield_password.lock();
    auto nickField = tfield_nickname.lock();
    for (const auto& field : {mailField, passwordField, nickField}) field->endEditing(true);
    const std::string mail = mailField->text(), password = passwordField->text();
    // Mail and password are required and an empty one ends the attempt silently, before any state
    // changes. The nickname may be empty.
    if (mail.empty() || password.empty()) return;

    showProgress();
    auto user = std::make_shared<User>();
    user->acType = User::kAccountOwn;
    user->userName = nickField->text();
    user->mail = mail;
    // The user is set before the server has agreed; serverLoginFailed calls clearData if the login
    // does not succeed.
    AccountManager::sharedAccountManager()->setMySelf(user);
    auto self = sharedFromThis<LaunchScreenViewController>();
    ServerAPI::vesklogin(
        *user, mail, password, [self](const Value& reply) { self->handleServerLoginResult(reply); },
        [self](const ServerAPI::Failure& failure) { self->serverLoginFailed(failure.message()); });
}

// Common end of the inline form's login and the logins through another platform. A reply that does
// not name a user is handled as a failure even though the request itself succeeded, so nothing is
// adopted from it. The jump follows after a short delay, and is dropped if the screen has gone by
// then.
void LaunchScreenViewController::handleServerLoginResult(const Value& reply) {
    if (!AccountManager::loginReplyNamesUser(reply))
        return serverLoginFailed(QVHttpJsonOperationManager::kDefaultErrorString);
    AccountManager::sharedAccountManager()->adoptLoginReply(reply);
    std::weak_ptr<LaunchScreenViewController> weakSelf =
        sharedFromThis<LaunchScreenViewController>();
    DispatchQueue::main()->after(kLoginJumpDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->jumpToHomePage();
    });
}

void LaunchScreenViewController::serverLoginFailed(const std::string& message) {
    QVTextProgressView::sharedProgressView()->remove();
    // Drops the account data set for this attempt, so that the failed user does not count as the
    // current one.
    AccountManager::sharedAccountManager()->clearData();
    launchShowMessage(message, launchKeyWindow(), kServerFailDuration);
}

// For failures at the outside service, before the app's own server is asked to log in. It shows a
// fixed text instead of the service's message.
void LaunchScreenViewController::commonLoginFail() {
    QVTextProgressView::sharedProgressView()->remove();
    launchShowMessage(kLoginFailText, launchKeyWindow(), kLoginFailDuration);
}

// Last step of both outside logins: sends the current user to the app's own server. Callers must
// have called setMySelf first, because without a user this returns without a message.
void LaunchScreenViewController::loginFromOtherPlatform() {
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    if (!me) return;
    auto self = sharedFromThis<LaunchScreenViewController>();
    ServerAPI::loginfromotherplatform(
        *me, [self](const Value& reply) { self->handleServerLoginResult(reply); },
        [self](const ServerAPI::Failure& failure) { self->serverLoginFailed(failure.message()); });
}

void LaunchScreenViewController::handleVozoLoginResponse(
    const std::shared_ptr<VZAuthorizeResponse>& response) {
    // The delegate hands in every authorization response, also the one the library's share
    // composer sends when it is closed: only the answer to the login request under way counts,
    // and only once.
    if (!response || !pendingVozoRequestID_ || response->requestID != pendingVozoRequestID_) {
        QVLog::log("Vozo login: an answer that does not belong to the request is ignored");
        return;
    }
    // Cleared before the status is looked at, so a failed answer uses up the request as well, and
    // the same answer delivered twice is ignored the second time.
    pendingVozoRequestID_.reset();
    if (response->statusCode != 0) {
        launchShowMessage(kVozoFailText, launchKeyWindow(), kVozoFailDuration);
        return;
    }
    auto user = std::make_shared<User>();
    user->acType = User::kAccountVozo;
    user->accessToken = response->accessToken.value_or("");
    user->expirationDate = response->expirationDate;
    user->platUid = response->userID;
    AccountManager::sharedAccountManager()->setMySelf(user);
    showProgress();
    auto self = sharedFromThis<LaunchScreenViewController>();
    OutsideLoginAPI::vozoUserShow(
        user->accessToken, user->platUid.value_or(""),
        [self, user](const Value& reply) {
            // Completes the same User object that was handed to setMySelf above. This has to
            // happen before loginFromOtherPlatform, which sends the current user to the server.
            user->userName = launchReplyText(reply, "name");
            user->setGenderWithStr(launchReplyText(reply, "gender"));
            user->smallAvatarPath = launchReplyText(reply, "profile_image_url");
            user->largeAvatarPath = launchReplyText(reply, "avatar_large");
            self->loginFromOtherPlatform();
        },
        [self](const ServerAPI::Failure&) { self->commonLoginFail(); });
}

// The test for a pending state is needed besides the comparison: two empty optionals compare
// equal, so with no request under way an answer without a state would otherwise pass. With a
// request pending, an answer without a state differs and is ignored.
void LaunchScreenViewController::handleLumechatLoginResponse(
    const std::string& code, const std::optional<std::string>& state) {
    // Only the answer to the request under way counts, and only once.
    if (!pendingLumechatState_ || state != pendingLumechatState_) {
        QVLog::log("Lumechat login: an answer that does not belong to the request is ignored");
        return;
    }
    pendingLumechatState_.reset();
    // An empty code brings nothing to exchange for a token. The pending state is already used up
    // here, so the user has to tap again for a new attempt.
    if (code.empty()) return commonLoginFail();
    showProgress();
    auto self = sharedFromThis<LaunchScreenViewController>();
    OutsideLoginAPI::lumechatAccessToken(
        code, [self](const Value& reply) { self->lumechatTokenAnswered(reply); },
        [self](const ServerAPI::Failure&) { self->commonLoginFail(); });
}

// Second step of the Lumechat login: code, then token, then user details, then the app's own
// server. The service can report an error inside a reply that arrived normally, so the key is
// looked for here. Its mere presence counts as failure, whatever its value.
void LaunchScreenViewController::lumechatTokenAnswered(const Value& reply) {
    if (reply.find("errorcode")) {
        QVLog::log(launchReplyText(reply, "errmsg"));
        return commonLoginFail();
    }
    const std::string accessToken = launchReplyText(reply, "access_token");
    auto self = sharedFromThis<LaunchScreenViewController>();
    // The token is copied into the closure because the next step needs it and the details reply is
    // not read for it.
    OutsideLoginAPI::lumechatUserInfo(
        accessToken, launchReplyText(reply, "openid"),
        [self, accessToken](const Value& info) {
            self->lumechatUserInfoAnswered(info, accessToken);
        },
        [self](const ServerAPI::Failure&) { self->commonLoginFail(); });
}

void LaunchScreenViewController::lumechatUserInfoAnswered(const Value& reply,
                                                          const std::string& accessToken) {
    if (reply.find("errorcode")) {
        QVLog::log(launchReplyText(reply, "errmsg"));
        return commonLoginFail();
    }
    // The user is built only now, when the details are known, so a Lumechat login that fails
    // earlier has not replaced the current user.
    auto user = std::make_shared<User>();
    user->acType = User::kAccountLumechat;
    user->accessToken = accessToken;
    user->platUid = launchReplyText(reply, "unionid");
    user->userName = launchReplyText(reply, "nickname");
    const Value* sex = reply.find("sex");
    // Only the number 1 gives "M"; a different number or a missing entry gives "F".
    user->setGenderWithStr(sex && sex->intValue() == 1 ? "M" : "F");
    // For example, a path ending in "/0" becomes one ending in "/132". An empty path is passed on
    // as it is, since it would otherwise turn into the bare text "132".
    const std::string picture = launchReplyText(reply, "headimgurl");
    user->largeAvatarPath = picture;
    // The service's small picture: the same address with its last character (the size) as
    // "132".
    user->smallAvatarPath =
        picture.empty() ? picture : picture.substr(0, picture.size() - 1) + "132";
    // Must precede the next call, which reads the user back from the account manager.
    AccountManager::sharedAccountManager()->setMySelf(user);
    loginFromOtherPlatform();
}
