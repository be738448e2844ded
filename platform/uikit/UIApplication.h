#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UILocalNotification.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIUserNotificationSettings.h"

class UIApplication;
class UIEvent;
class UIWindow;
class NSTimer;

enum UIApplicationState {
    UIApplicationStateActive,
    UIApplicationStateInactive,
    UIApplicationStateBackground,
};
enum UIStatusBarStyle { UIStatusBarStyleDefault = 0, UIStatusBarStyleLightContent = 1 };
enum UIStatusBarAnimation {
    UIStatusBarAnimationNone,
    UIStatusBarAnimationFade,
    UIStatusBarAnimationSlide,
};
enum UIInterfaceOrientation {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};

using UIBackgroundTaskIdentifier = uint64_t;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

inline constexpr const char* UIApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// Keys of the launch options dictionary.
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* UIApplicationLaunchOptionsSourceApplicationKey =
    "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* UIApplicationLaunchOptionsAnnotationKey =
    "UIApplicationLaunchOptionsAnnotationKey";

// What the application tells its delegate (the platform's UIApplicationDelegate).
// Optional methods with defaults. Two-part selectors that would clash as overloads are
// joined in camel case (application:didFinishLaunchingWithOptions: is
// applicationDidFinishLaunchingWithOptions).
class UIApplicationDelegate {
public:
    using App = std::shared_ptr<UIApplication>;
    virtual ~UIApplicationDelegate() = default;

    // The app's main window (the delegate's window property); none by default.
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }

    virtual bool applicationWillFinishLaunchingWithOptions(const App&, const Value& /*options*/) {
        return true;
    }
    virtual bool applicationDidFinishLaunchingWithOptions(const App&, const Value& /*options*/) {
        return true;
    }
    virtual void applicationDidBecomeActive(const App&) {}
    virtual void applicationWillResignActive(const App&) {}
    virtual void applicationDidEnterBackground(const App&) {}
    virtual void applicationWillEnterForeground(const App&) {}
    virtual void applicationWillTerminate(const App&) {}
    virtual void applicationDidReceiveMemoryWarning(const App&) {}
    // application:openURL:sourceApplication:annotation:; the default asks the older
    // application:handleOpenURL:.
    virtual bool applicationOpenURL(const App& app, const NSURL& url,
                                    const std::string& /*sourceApplication*/,
                                    const Value& /*annotation*/) {
        return applicationHandleOpenURL(app, url);
    }
    virtual bool applicationHandleOpenURL(const App&, const NSURL&) { return false; }
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        const App&, const Data& /*token*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(const App&,
                                                                             const NSError&) {}
    virtual void applicationDidRegisterUserNotificationSettings(
        const App&, const std::shared_ptr<UIUserNotificationSettings>&) {}
    virtual void applicationDidReceiveRemoteNotification(const App&, const Value& /*userInfo*/) {}
    virtual void applicationDidReceiveLocalNotification(
        const App&, const std::shared_ptr<UILocalNotification>&) {}
    // The user chose an action of a remote notification; completionHandler must run once.
    virtual void applicationHandleActionWithIdentifierForRemoteNotification(
        const App&, const std::string& /*identifier*/, const Value& /*userInfo*/,
        std::function<void()> completionHandler) {
        if (completionHandler) completionHandler();
    }
};

// The running app (the platform's UIApplication): its state, windows, status bar, icon
// badge, URL opening and notifications through the simulated phone (platform/device), and
// background tasks. One per process: sharedApplication() makes it on first use (a new one
// for a new device folder); UIApplicationMain launches it.
//
// The simulated system drives it: launch(), sendToBackground(), bringToForeground(),
// simulateMemoryWarning(), terminate(), openRemoteNotification(); tests and the window shell
// call these as the phone would. Each state change calls the delegate, then posts the
// matching notification (object: the application).
//
// Notifications: a remote payload or a local notification that arrives while the app is
// active goes to the delegate at once; otherwise it waits among the delivered notifications
// (and sets the icon badge: "aps"/"badge" of a payload, applicationIconBadgeNumber of a
// local one) until the user opens it (openRemoteNotification, openLocalNotification), which
// brings the app to the foreground and hands it to the delegate while the state is still
// inactive.
// Background tasks: allowed kBackgroundTimeAllowance seconds after the app enters the
// background (on the kit's clock); then each task's expiration handler runs once, on the
// main thread. begin and end may be called from any thread.
// Thread: main thread, except where said.
class UIApplication : public UIResponder {
public:
    static constexpr double kBackgroundTimeAllowance = 180;

    static std::shared_ptr<UIApplication> sharedApplication();
    // The launch entry's way in: makes app (or a plain UIApplication) the shared one, gives it
    // the delegate and launches it with the options. Answers the application.
    static std::shared_ptr<UIApplication> launchApplication(
        std::shared_ptr<UIApplicationDelegate> delegate, const Value& launchOptions = {},
        std::shared_ptr<UIApplication> app = nullptr);

    UIApplication();
    ~UIApplication() override;

    // The application keeps its delegate for its life, as the launch entry does.
    const std::shared_ptr<UIApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    UIApplicationState applicationState() const { return state_; }
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }

    std::shared_ptr<UIWindow> keyWindow() const;
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    // Delivers a touch event to the windows of its touches (dropped while ignoring
    // interaction events).
    void sendEvent(const UIEvent& event);
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() {
        if (ignoring_ > 0) --ignoring_;
    }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    UIResponder* nextResponder() const override;

    int64_t applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int64_t number) { badge_ = number < 0 ? 0 : number; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    // A change lays out the controllers of every window again, so their navigation bars sit
    // below the status bar exactly while it shows.
    void setStatusBarHidden(bool hidden, UIStatusBarAnimation animation = UIStatusBarAnimationNone);
    UIInterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(UIInterfaceOrientation orientation, bool animated = false);
    // (0, 0, screen width, 20), or zero when hidden.
    CGRect statusBarFrame() const;
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }

    // Through the simulated phone (SpringBoard): whether an installed app owns the URL's
    // scheme, and handing the URL to it. The phone's browser does not run in this process
    // (unless a test runs a stand-in for it): an http or https address for it opens in the
    // kit's browser screen instead (SFSafariViewController), presented over the app's
    // frontmost screen on the main queue after the call returns, as a phone switches to its
    // browser. Only when no window has a screen does the address wait for the browser.
    // Main thread.
    bool canOpenURL(const NSURL& url) const;
    bool openURL(const NSURL& url);

    // Push registration through the simulated push service; the answer reaches the
    // delegate on a later turn of the main run loop.
    // The calls follow the device's system version (DeviceFacts) as the platform's do:
    // registerForRemoteNotifications and registerUserNotificationSettings exist from
    // system 8 on, and registerForRemoteNotificationTypes is no longer supported there.
    // A call the system does not have is logged and does nothing.
    void registerForRemoteNotifications();
    void registerForRemoteNotificationTypes(unsigned types);
    void unregisterForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const;
    unsigned enabledRemoteNotificationTypes() const { return remoteTypes_; }
    void registerUserNotificationSettings(std::shared_ptr<UIUserNotificationSettings> settings);
    std::shared_ptr<UIUserNotificationSettings> currentUserNotificationSettings() const {
        return settings_;
    }

    void scheduleLocalNotification(std::shared_ptr<UILocalNotification> notification);
    void presentLocalNotificationNow(std::shared_ptr<UILocalNotification> notification);
    // Cancels a scheduled notification, or takes a delivered one away.
    void cancelLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    void cancelAllLocalNotifications();
    std::vector<std::shared_ptr<UILocalNotification>> scheduledLocalNotifications() const;

    // Any thread. The handler runs on the main thread if the time runs out first.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(
        std::function<void()> handler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    // Seconds left in the background; a very large number while in the foreground.
    double backgroundTimeRemaining() const;

    // --- The simulated system's side
    // Starts the app: installs and runs it on the simulated phone (from the main bundle's
    // information dictionary), then the delegate's launch calls, an opening URL from the
    // options, and the first activation. A second launch does nothing.
    void launch(const Value& launchOptions);
    void sendToBackground();
    void bringToForeground();
    void simulateMemoryWarning();
    // The app ends: applicationWillTerminate, then the main run loop stops.
    void terminate();
    // Notifications waiting for the user, oldest first.
    const std::vector<Value>& deliveredRemoteNotifications() const { return deliveredRemote_; }
    const std::vector<std::shared_ptr<UILocalNotification>>& deliveredLocalNotifications() const {
        return deliveredLocal_;
    }
    // The user opens a delivered notification (with an action identifier: chooses that
    // action). A payload that was not delivered opens as well.
    void openRemoteNotification(const Value& payload, const std::string& actionIdentifier = {});
    void openLocalNotification(const std::shared_ptr<UILocalNotification>& notification);

    // For tests: the next sharedApplication() is a new one, with no windows on screen and no
    // animations, gestures or transactions under way.
    static void resetSharedApplication();

private:
    void post(const char* name);
    void becomeActive();
    void resignActive();
    void registerWithPushService();
    void receiveRemoteNotification(const Value& payload);
    void handleOpenURL(const NSURL& url, const std::string& source);
    bool opensInBrowserScreen(const NSURL& url) const;
    void fireLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    void startBackgroundClock();
    void expireBackgroundTasks();

    std::shared_ptr<UIApplicationDelegate> delegate_;
    UIApplicationState state_ = UIApplicationStateInactive;
    bool launched_ = false;
    std::string bundleIdentifier_;
    std::shared_ptr<void> running_;  // the simulated phone's handle for this running app
    int ignoring_ = 0;
    int64_t badge_ = 0;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    bool statusBarHidden_ = false;
    UIInterfaceOrientation orientation_ = UIInterfaceOrientationPortrait;
    bool networkActivity_ = false;
    unsigned remoteTypes_ = 0;
    bool remoteRegistered_ = false;
    std::shared_ptr<UIUserNotificationSettings> settings_;
    std::vector<Value> deliveredRemote_;
    std::vector<std::shared_ptr<UILocalNotification>> deliveredLocal_;
    std::vector<std::pair<std::shared_ptr<UILocalNotification>, std::shared_ptr<NSTimer>>>
        scheduled_;

    mutable std::mutex tasksMutex_;
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> tasks_;
    UIBackgroundTaskIdentifier nextTask_ = 1;
    double backgroundSince_ = 0;
    std::shared_ptr<NSTimer> expiryTimer_;
};
