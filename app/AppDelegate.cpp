/*
 * Turns the application's life-cycle calls into work for the stores, the screens and the outside
 * libraries. Launch registers the libraries, makes the shared stores and only then builds the
 * window, whose navigation stack holds the main tabs with the launch screen on top. A login answer
 * enters as an opened URL, goes to the library that accepts it, and comes back through onResp or
 * didReceiveVozoResponse to whichever launch screen is current. Log-out empties the stores and
 * then puts new screens on the same navigation stack.
 */
#include "app/AppDelegate.h"

#include <utility>

#include "app/AccountManager.h"
#include "app/AppContext.h"
#include "app/AppSettings.h"
#include "app/FeedManager.h"
#include "app/LaunchScreenViewController.h"
#include "app/MainViewController.h"
#include "app/NoticeManager.h"
#include "app/QVLog.h"
#include "app/QVNotificationHandler.h"
#include "app/QVPushNotificatonManager.h"
#include "app/SystemConfigManager.h"
#include "app/User.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/push/PXPush.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "ui/UICompatible.h"

namespace {

constexpr const char* kFrontAlertKey = "clockID";
constexpr const char* kFrontAlertValue = "myid";
// Log text, in English: "tapped agree to receive pushes".
constexpr const char* kAcceptActionLog = "点击了同意接收推送";

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::sharedDelegate() {
    return std::dynamic_pointer_cast<AppDelegate>(UIApplication::sharedApplication()->delegate());
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const App& app, const Value& options) {
    // The outside libraries first: the login screen and AppContext ask them about their apps.
#ifndef NDEBUG
    VozovAVA::enableDebugMode(true);
#endif
    VozovAVA::registerApp(AppSettings::vozoAppKey());
    LMApi::registerApp(AppSettings::lumechatAppId());
    FDFeedback::setAppkey(AppSettings::feedbackAppKey());
    // Asked once here, after the registration it needs: the answer is kept for the run.
    AppContext::isLumechatInstalled();

    UICompatible::changeIos6UIToIos7();

    // The results of these four calls are dropped: they are made so that the shared instances
    // exist before the first screen is built. The context comes first because making it loads the
    // saved account.
    AppContext::sharedAppContext();
    SystemConfigManager::sharedManager();
    NoticeManager::sharedManager();
    FeedManager::sharedManager();

    window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(UIColor::whiteColor());
    // Only the leading number of the version counts, so "7.1.2" is compared as 7.1 and passes,
    // while "6.1" does not.
    if (NSString::doubleValue(UIDevice::currentDevice()->systemVersion()) >= 7.0)
        app->setStatusBarStyle(UIStatusBarStyleDefault);

    auto main = MainViewController::mainController();
    launchScreenViewController_ = std::make_shared<LaunchScreenViewController>();
    rootNav_ = std::make_shared<UINavigationController>(main);
    rootNav_->setNavigationBarHidden(true);
    // Pushed without animation and before the window is shown, so the launch screen is the first
    // thing seen; popping it uncovers the main tabs.
    rootNav_->pushViewController(launchScreenViewController_, false);
    window_->setRootViewController(rootNav_);
    window_->makeKeyAndVisible();

    app->setApplicationIconBadgeNumber(0);
    PXPush::handleLaunching(options);
    // The key is present only when a remote notification started the app. The payload is left with
    // the main tabs instead of being opened here, as the launch screen still covers them.
    if (const Value* payload = options.find(UIApplicationLaunchOptionsRemoteNotificationKey))
        main->setDelayHandleNotification(*payload);
    return true;
}

bool AppDelegate::applicationOpenURL(const App& app, const NSURL& url,
                                     const std::string& /*sourceApplication*/,
                                     const Value& /*annotation*/) {
    return applicationHandleOpenURL(app, url);
}

bool AppDelegate::applicationHandleOpenURL(const App& /*app*/, const NSURL& url) {
    // shared_from_this() needs this object to be owned by a shared_ptr already; one built on the
    // stack or held by a bare pointer would throw here.
    if (LMApi::handleOpenURL(url, shared_from_this())) return true;
    return VozovAVA::handleOpenURL(url, shared_from_this());
}

void AppDelegate::onResp(const std::shared_ptr<BaseResp>& resp) {
    auto auth = std::dynamic_pointer_cast<SendAuthResp>(resp);
    // The cast gives null for a response of another kind, and an error code other than 0 means no
    // authorization was granted.
    if (!auth || auth->errCode != 0) return;
    if (launchScreenViewController_)
        launchScreenViewController_->handleLumechatLoginResponse(auth->code.value_or(""),
                                                                 auth->state);
}

void AppDelegate::didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>& /*request*/) {}

void AppDelegate::didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) {
    auto auth = std::dynamic_pointer_cast<VZAuthorizeResponse>(response);
    if (auth && launchScreenViewController_)
        launchScreenViewController_->handleVozoLoginResponse(auth);
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const App& /*app*/,
                                                                              const Data& token) {
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    // The account is set before the token is registered. After a log-out the user object still
    // exists but is empty, so it is the uid that tells whether somebody is signed in.
    if (me && !me->uid.empty()) PXPush::setAccount(me->uid);
    PXPush::registerDevice(token);
}

void AppDelegate::applicationDidReceiveRemoteNotification(const App& app, const Value& userInfo) {
    PXPush::handleReceiveNotification(userInfo);
    QVLog::log(userInfo);
    // Only a notification the user opened is acted on; one arriving in use is not.
    if (app->applicationState() != UIApplicationStateActive)
        QVNotificationHandler::sharedInstance()->handleNotification(userInfo);
}

void AppDelegate::applicationDidReceiveLocalNotification(
    const App& /*app*/, const std::shared_ptr<UILocalNotification>& notification) {
    PXPush::localNotificationAtFrontEnd(notification, kFrontAlertKey, kFrontAlertValue);
    PXPush::delLocalNotification(notification);
}

void AppDelegate::applicationHandleActionWithIdentifierForRemoteNotification(
    const App& /*app*/, const std::string& identifier, const Value& /*userInfo*/,
    std::function<void()> completionHandler) {
    if (identifier == QVPushNotificatonManager::kAcceptActionIdentifier)
        QVLog::log(kAcceptActionLog);
    // Called for every identifier, not just the accept action, because the system waits for it;
    // the check matters since calling an empty std::function throws.
    if (completionHandler) completionHandler();
}

void AppDelegate::applicationDidBecomeActive(const App& /*app*/) {
    const double now = NSDate::date().timeIntervalSince1970;
    // Stores the new time and yields the old one in one step. With activations at 1000 and 1060
    // seconds, previous is 1000, the interval is 60, and the notice goes out at about 1065.
    const double previous = std::exchange(lastTimeActive_, now);
    if (previous <= 0) return;  // the first activation after launch announces nothing
    const double interval = now - previous;
    // The interval is captured by value, so a further activation during the delay does not change
    // it; that one queues a notice of its own.
    DispatchQueue::main()->after(kActiveNoticeDelay, [interval] {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kAppActiveFromBackgroundNotification, NotificationObject::fromValue(Value(interval)));
    });
}

void AppDelegate::logOut() {
    // Cleared before any screen is replaced, so the new ones start from the signed-out state.
    // Without a navigation stack, log-out ends after this step.
    AppContext::logOut();
    if (!rootNav_) return;
    rootNav_->popToRootViewControllerAnimated(false);
    auto main = MainViewController::renewMainController();
    // The login callbacks read this member when they run, so an answer that arrives after log-out
    // reaches the new screen and not the old one.
    launchScreenViewController_ = std::make_shared<LaunchScreenViewController>();
    rootNav_->pushViewController(main, false);
    rootNav_->pushViewController(launchScreenViewController_, true);
    SystemConfigManager::sharedManager()->initDefaultsConfigs();
}
