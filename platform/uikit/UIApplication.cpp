/*
 * Plays the application object of a simulated phone: it runs the life cycle, routes events to
 * windows, and passes URLs and notifications to the delegate. launch() installs and starts the app
 * with SpringBoard and gives it hooks, through which URLs and remote notifications come back
 * later. state_ decides what happens to them: an active app's delegate hears of a notification at
 * once, while otherwise it is kept as delivered until opened or cancelled. Returning from the
 * background follows one order: the delegate's will enter foreground, the inactive state, the
 * notification, then becoming active. Timers and queued blocks hold the application weakly.
 */
#include "platform/uikit/UIApplication.h"

#include <algorithm>
#include <cctype>
#include <cfloat>

#include "platform/device/DeviceFacts.h"
#include "platform/device/RemoteNotificationService.h"
#include "platform/device/SpringBoard.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/CATransaction.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/SFSafariViewController.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/AnimationEngine.h"
#include "platform/uikit/detail/GestureArena.h"

namespace {

// The current application and the device folder generation it was made for.
struct Shared {
    std::shared_ptr<UIApplication> app;
    uint64_t generation = 0;
};

Shared& shared() {
    // Not destroyed at exit, so the application is not torn down after other statics it uses.
    static auto* s = new Shared;
    return *s;
}

// Whether the simulated phone runs system 8 or later, where the push registration calls
// changed.
bool systemAtLeast8() {
    // Compared by number because as text "10.0" would sort before "8.0".
    return BundleVersion::compareNumeric(DeviceFacts::current().systemVersion, "8.0") >= 0;
}

}  // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    Shared& s = shared();
    const uint64_t generation = DeviceFolder::generation();
    // A new generation of the device folder makes the old application stale, so the next caller
    // gets a fresh one that has not been launched.
    if (!s.app || s.generation != generation) {
        s.app = std::make_shared<UIApplication>();
        s.generation = generation;
    }
    return s.app;
}

std::shared_ptr<UIApplication> UIApplication::launchApplication(
    std::shared_ptr<UIApplicationDelegate> delegate, const Value& launchOptions,
    std::shared_ptr<UIApplication> app) {
    assertMainThread();
    Shared& s = shared();
    // A supplied application is stamped with the current generation; otherwise the
    // sharedApplication() call below would replace it at once.
    if (app) {
        s.app = std::move(app);
        s.generation = DeviceFolder::generation();
    }
    auto application = sharedApplication();
    application->setDelegate(std::move(delegate));
    // Runs after the delegate is set, since launching calls it. On an application already launched
    // this does nothing, though the delegate has been replaced.
    application->launch(launchOptions);
    return application;
}

void UIApplication::resetSharedApplication() {
    assertMainThread();
    // Animations, gestures, the open transaction and the first responder are shared across the
    // process and would carry over to the next application, so they are cleared before the windows
    // are hidden and the application is released.
    detail::AnimationEngine::shared().reset();
    detail::GestureArena::shared().reset();
    CATransaction::reset();
    UIResponder::clearFirstResponder();
    for (const auto& w : UIWindow::allWindows()) w->setHidden(true);
    Shared& s = shared();
    s.app.reset();
}

UIApplication::UIApplication() = default;

UIApplication::~UIApplication() {
    // The run loop can keep timers alive beyond this object, so they are stopped here.
    if (expiryTimer_) expiryTimer_->invalidate();
    for (auto& [n, timer] : scheduled_) timer->invalidate();
}

void UIApplication::post(const char* name) {
    // Needs the application to be owned by a shared_ptr, so nothing may be posted from the
    // constructor or destructor.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, NotificationObject(sharedFromThis<UIApplication>()));
}

// --- Windows and events

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    return UIWindow::allWindows();
}

void UIApplication::sendEvent(const UIEvent& event) {
    assertMainThread();
    // While ignoring_ is above zero, events are dropped, not queued for later.
    if (ignoring_ > 0) return;
    std::vector<std::shared_ptr<UIWindow>> targets;
    // Each window gets the whole event once, however many of its touches are in it: two fingers in
    // one window and a third in another make two deliveries. Touches without a window choose no
    // target.
    for (const auto& t : event.allTouches()) {
        if (auto w = t->window();
            w && std::find(targets.begin(), targets.end(), w) == targets.end())
            targets.push_back(w);
    }
    for (const auto& w : targets) w->sendEvent(event);
}

UIResponder* UIApplication::nextResponder() const {
    // A delegate that is not a UIResponder ends the responder chain here.
    return dynamic_cast<UIResponder*>(delegate_.get());
}

// --- Status bar

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool) { statusBarStyle_ = style; }
void UIApplication::setStatusBarHidden(bool hidden, UIStatusBarAnimation) {
    // Returning early saves laying out the navigation bars again when nothing changed.
    if (statusBarHidden_ == hidden) return;
    statusBarHidden_ = hidden;
    // The navigation bars sit below the status bar only while it shows.
    UIViewController::statusBarFrameDidChange();
}
void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation, bool) {
    orientation_ = orientation;
}

CGRect UIApplication::statusBarFrame() const {
    // An empty frame lets layout code use its height directly: 20 points while the bar shows, 0
    // while hidden.
    if (statusBarHidden_) return CGRectZero;
    return CGRect::make(0, 0, UIScreen::mainScreen()->bounds().size.width, 20);
}

// --- URLs

bool UIApplication::canOpenURL(const NSURL& url) const { return SpringBoard::canOpenURL(url); }

bool UIApplication::openURL(const NSURL& url) {
    assertMainThread();
    if (!opensInBrowserScreen(url)) return SpringBoard::openURL(url, bundleIdentifier_);
    // Presented on a later turn of the main queue, so the caller finishes first. True therefore
    // means the request was accepted, not that the browser is up. The block captures its own copy
    // of the URL.
    DispatchQueue::main()->async([url] { SFSafariViewController::presentOverApplication(url); });
    return true;
}

// Decides whether a web address opens over this app or goes through SpringBoard. It needs an http
// or https scheme that belongs to the phone's browser, no running browser application, and a
// window to present from.
bool UIApplication::opensInBrowserScreen(const NSURL& url) const {
    std::string scheme = url.scheme();
    // Schemes are case-insensitive, so "HTTPS" has to match too. The parameter is unsigned char
    // because tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return false;
    const auto owner = SpringBoard::applicationForURLScheme(scheme);
    // If another application owns the scheme, or the browser is running as an application itself,
    // the URL is left to SpringBoard.
    if (!owner || owner->bundleIdentifier != SpringBoard::kSafariBundleIdentifier ||
        SpringBoard::runningApplication(SpringBoard::kSafariBundleIdentifier))
        return false;
    // Without a visible normal-level window that has a root view controller there is nothing to
    // present over.
    for (const auto& window : UIWindow::allWindows())
        if (!window->isHidden() && window->windowLevel() == UIWindowLevelNormal &&
            window->rootViewController())
            return true;
    return false;
}

// Called through the hook given to SpringBoard in launch(). An app that is already in front gets
// the URL with no change of state.
void UIApplication::handleOpenURL(const NSURL& url, const std::string& source) {
    if (state_ == UIApplicationStateBackground) {
        // The phone brings the app forward; the URL arrives before it is active again.
        if (delegate_) delegate_->applicationWillEnterForeground(sharedFromThis<UIApplication>());
        state_ = UIApplicationStateInactive;
        post(UIApplicationWillEnterForegroundNotification);
        // The app has left the background, so its background tasks must no longer expire.
        if (expiryTimer_) expiryTimer_->invalidate();
        if (delegate_)
            delegate_->applicationOpenURL(sharedFromThis<UIApplication>(), url, source, Value());
        becomeActive();
        return;
    }
    if (delegate_)
        delegate_->applicationOpenURL(sharedFromThis<UIApplication>(), url, source, Value());
}

// --- Remote notifications

void UIApplication::registerForRemoteNotifications() {
    assertMainThread();
    // The two registration calls exclude each other by system version: this one works from 8.0 on,
    // registerForRemoteNotificationTypes() before it. The wrong one logs and changes nothing.
    if (!systemAtLeast8()) {
        NSLog("registerForRemoteNotifications is not available before iOS 8.0.");
        return;
    }
    registerWithPushService();
}

void UIApplication::registerWithPushService() {
    if (!RemoteNotificationService::registerForRemoteNotifications(bundleIdentifier_)) {
        // Not installed on the phone (not launched): the delegate hears why, later.
        std::weak_ptr<UIApplication> weak = sharedFromThis<UIApplication>();
        // Even an immediate failure is reported from the main queue, so the delegate is not called
        // back inside its own registration call. The application may be gone by then, hence the
        // weak reference.
        DispatchQueue::main()->async([weak] {
            auto app = weak.lock();
            if (!app || !app->delegate_) return;
            const NSError error =
                NSError::withDescription(SpringBoardErrorDomain, SpringBoardErrorNotInstalled,
                                         "The application is not installed on the device.");
            app->delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(app, error);
        });
    }
}

void UIApplication::registerForRemoteNotificationTypes(unsigned types) {
    assertMainThread();
    if (systemAtLeast8()) {
        NSLog("registerForRemoteNotificationTypes: is not supported in iOS 8.0 and later.");
        return;
    }
    // Stored before registering, so the types are in place when the delegate hears the result.
    remoteTypes_ = types;
    registerWithPushService();
}

void UIApplication::unregisterForRemoteNotifications() {
    RemoteNotificationService::unregisterForRemoteNotifications(bundleIdentifier_);
    remoteRegistered_ = false;
}

bool UIApplication::isRegisteredForRemoteNotifications() const {
    return RemoteNotificationService::isRegisteredForRemoteNotifications(bundleIdentifier_);
}

void UIApplication::registerUserNotificationSettings(
    std::shared_ptr<UIUserNotificationSettings> settings) {
    assertMainThread();
    if (!systemAtLeast8()) {
        NSLog("registerUserNotificationSettings: is not available before iOS 8.0.");
        return;
    }
    settings_ = settings;
    // Null settings leave the earlier types unchanged.
    if (settings) remoteTypes_ = settings->types();
    std::weak_ptr<UIApplication> weak = sharedFromThis<UIApplication>();
    // The delegate is answered from the run loop, not inside this call. The block carries the
    // settings of this very request, even if another call has replaced settings_ meanwhile.
    NSRunLoop::mainRunLoop()->performBlock([weak, settings] {
        auto app = weak.lock();
        if (app && app->delegate_)
            app->delegate_->applicationDidRegisterUserNotificationSettings(app, settings);
    });
}

void UIApplication::receiveRemoteNotification(const Value& payload) {
    // An active app handles the payload itself: it is not stored and the badge is left alone.
    if (state_ == UIApplicationStateActive) {
        if (delegate_)
            delegate_->applicationDidReceiveRemoteNotification(sharedFromThis<UIApplication>(),
                                                               payload);
        return;
    }
    deliveredRemote_.push_back(payload);
    if (const Value* aps = payload.find("aps")) {
        // A payload with aps.badge 3 sets the badge to 3, and 0 sets it to 0. A missing badge, or
        // one that is not a number, keeps the current value.
        if (const Value* badge = aps->find("badge"); badge && badge->isNumber())
            setApplicationIconBadgeNumber(badge->integerValue());
    }
}

// Acts as if the user had tapped the notification, or one of its actions when actionIdentifier is
// not empty. The delegate hears of it while the app is inactive, before it becomes active.
void UIApplication::openRemoteNotification(const Value& payload,
                                           const std::string& actionIdentifier) {
    assertMainThread();
    // Matched by value, so of several equal payloads one is removed. A payload that was never
    // delivered is still opened.
    auto it = std::find(deliveredRemote_.begin(), deliveredRemote_.end(), payload);
    if (it != deliveredRemote_.end()) deliveredRemote_.erase(it);
    auto self = sharedFromThis<UIApplication>();
    if (state_ == UIApplicationStateBackground) {
        if (delegate_) delegate_->applicationWillEnterForeground(self);
        state_ = UIApplicationStateInactive;
        post(UIApplicationWillEnterForegroundNotification);
        if (expiryTimer_) expiryTimer_->invalidate();
    } else if (state_ == UIApplicationStateActive) {
        // An active app is taken through inactive first, so the becomeActive() below is matched by
        // a resignation.
        resignActive();
    }
    if (delegate_) {
        if (actionIdentifier.empty()) {
            delegate_->applicationDidReceiveRemoteNotification(self, payload);
        } else {
            // The empty function is the completion handler; nothing here waits for the action to
            // finish.
            delegate_->applicationHandleActionWithIdentifierForRemoteNotification(
                self, actionIdentifier, payload, [] {});
        }
    }
    becomeActive();
}

// --- Local notifications

void UIApplication::scheduleLocalNotification(std::shared_ptr<UILocalNotification> notification) {
    assertMainThread();
    if (!notification) return;
    // Scheduling the same object again moves it to its new time instead of firing it twice, and it
    // keeps scheduled_ to one entry per notification.
    cancelLocalNotification(notification);
    const double delay =
        notification->fireDate ? notification->fireDate->timeIntervalSinceNow() : 0.0;
    std::weak_ptr<UIApplication> weak = sharedFromThis<UIApplication>();
    // scheduled_ owns the notification; the timer's block holds it weakly and does nothing if it
    // or the application is gone.
    std::weak_ptr<UILocalNotification> weakNote = notification;
    auto timer =
        NSTimer::timerWithTimeInterval(std::max(0.0, delay), false, [weak, weakNote](const auto&) {
            auto app = weak.lock();
            auto note = weakNote.lock();
            if (app && note) app->fireLocalNotification(note);
        });
    scheduled_.push_back({notification, timer});
    // The common modes let it fire while the run loop is in another of them, such as during
    // tracking.
    NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
}

void UIApplication::presentLocalNotificationNow(std::shared_ptr<UILocalNotification> notification) {
    if (!notification) return;
    // Drops a pending timer and an earlier delivery, so the notification does not fire again later
    // or appear twice.
    cancelLocalNotification(notification);
    fireLocalNotification(notification);
}

void UIApplication::fireLocalNotification(
    const std::shared_ptr<UILocalNotification>& notification) {
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(),
                           [&](const auto& s) { return s.first == notification; });
    // Removed before the delegate is called, so a delegate that looks at the schedule no longer
    // finds it and may schedule it again. The callers hold their own reference, which keeps the
    // notification alive past this point.
    if (it != scheduled_.end()) scheduled_.erase(it);
    if (state_ == UIApplicationStateActive) {
        if (delegate_)
            delegate_->applicationDidReceiveLocalNotification(sharedFromThis<UIApplication>(),
                                                              notification);
        return;
    }
    deliveredLocal_.push_back(notification);
    // Zero means the notification says nothing about the badge, unlike a zero in a remote payload,
    // which is applied.
    if (notification->applicationIconBadgeNumber != 0)
        setApplicationIconBadgeNumber(notification->applicationIconBadgeNumber);
}

void UIApplication::openLocalNotification(
    const std::shared_ptr<UILocalNotification>& notification) {
    auto it = std::find(deliveredLocal_.begin(), deliveredLocal_.end(), notification);
    // Once opened, it no longer counts as delivered.
    if (it != deliveredLocal_.end()) deliveredLocal_.erase(it);
    auto self = sharedFromThis<UIApplication>();
    if (state_ == UIApplicationStateBackground) {
        if (delegate_) delegate_->applicationWillEnterForeground(self);
        state_ = UIApplicationStateInactive;
        post(UIApplicationWillEnterForegroundNotification);
        if (expiryTimer_) expiryTimer_->invalidate();
    }
    // For an app coming from the background this falls between entering the foreground and
    // becoming active.
    if (delegate_) delegate_->applicationDidReceiveLocalNotification(self, notification);
    becomeActive();
}

// Withdraws the notification whether it is still waiting or already delivered. One that is in
// neither list is ignored.
void UIApplication::cancelLocalNotification(
    const std::shared_ptr<UILocalNotification>& notification) {
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(),
                           [&](const auto& s) { return s.first == notification; });
    if (it != scheduled_.end()) {
        // The timer has to be stopped too: erasing the entry alone would leave it in the run loop.
        it->second->invalidate();
        scheduled_.erase(it);
    }
    auto d = std::find(deliveredLocal_.begin(), deliveredLocal_.end(), notification);
    if (d != deliveredLocal_.end()) deliveredLocal_.erase(d);
}

void UIApplication::cancelAllLocalNotifications() {
    // Timers first, as clearing the list drops the references needed to stop them.
    for (auto& [n, timer] : scheduled_) timer->invalidate();
    scheduled_.clear();
    deliveredLocal_.clear();
}

std::vector<std::shared_ptr<UILocalNotification>> UIApplication::scheduledLocalNotifications()
    const {
    std::vector<std::shared_ptr<UILocalNotification>> result;
    // In the order they were scheduled, not by fire date. The list is a copy, but the
    // notifications in it are the live objects.
    for (const auto& s : scheduled_) result.push_back(s.first);
    return result;
}

// --- Background tasks

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
    // tasks_ is guarded by its own mutex, as tasks may begin and end on other threads than the
    // main one.
    std::lock_guard lock(tasksMutex_);
    const UIBackgroundTaskIdentifier id = nextTask_++;
    tasks_[id] = std::move(handler);
    return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    std::lock_guard lock(tasksMutex_);
    // An unknown or already ended identifier is ignored.
    tasks_.erase(identifier);
}

double UIApplication::backgroundTimeRemaining() const {
    // Outside the background there is no limit, which the largest double stands for.
    if (state_ != UIApplicationStateBackground) return DBL_MAX;
    return std::max(0.0, kBackgroundTimeAllowance - (Clock::now() - backgroundSince_));
}

void UIApplication::startBackgroundClock() {
    backgroundSince_ = Clock::now();
    // One expiry timer at a time: one left from an earlier stay in the background would end the
    // tasks of this stay too soon.
    if (expiryTimer_) expiryTimer_->invalidate();
    std::weak_ptr<UIApplication> weak = sharedFromThis<UIApplication>();
    expiryTimer_ =
        NSTimer::timerWithTimeInterval(kBackgroundTimeAllowance, false, [weak](const auto&) {
            if (auto app = weak.lock()) app->expireBackgroundTasks();
        });
    NSRunLoop::mainRunLoop()->addTimer(expiryTimer_, NSRunLoopCommonModes);
}

void UIApplication::expireBackgroundTasks() {
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> expiring;
    {
        std::lock_guard lock(tasksMutex_);
        // Works on a copy, since handlers change tasks_ by ending their tasks. Tasks begun by a
        // handler are not part of this round.
        expiring = tasks_;
    }
    // Each handler runs once; a handler normally ends its task.
    for (auto& [id, handler] : expiring) {
        {
            std::lock_guard lock(tasksMutex_);
            // An earlier handler may have ended this task: if the handler of task 1 also ends task
            // 2, task 2's handler is skipped.
            if (!tasks_.count(id)) continue;
            // The entry stays until endBackgroundTask(), but with no handler, so a later expiry
            // does not call it again.
            tasks_[id] = nullptr;
        }
        // Called without the lock, because a handler that calls endBackgroundTask() takes the same
        // mutex.
        if (handler) handler();
    }
}

// --- Life cycle

void UIApplication::becomeActive() {
    // Set before the delegate is called, so it already sees the active state. resignActive() does
    // the reverse: its delegate call still sees the app as active.
    state_ = UIApplicationStateActive;
    if (delegate_) delegate_->applicationDidBecomeActive(sharedFromThis<UIApplication>());
    post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::resignActive() {
    // An app that is inactive or in the background has nothing to resign, so callers need not
    // check first.
    if (state_ != UIApplicationStateActive) return;
    if (delegate_) delegate_->applicationWillResignActive(sharedFromThis<UIApplication>());
    state_ = UIApplicationStateInactive;
    post(UIApplicationWillResignActiveNotification);
}

// Registers the application with the simulated phone, then takes the delegate through launching,
// an optional URL and activation.
void UIApplication::launch(const Value& options) {
    assertMainThread();
    if (launched_) return;
    // Set before any callback, so a launch requested from inside one returns at once.
    launched_ = true;
    auto self = sharedFromThis<UIApplication>();
    std::weak_ptr<UIApplication> weak = self;

    const Value info = NSBundle::mainBundle()->infoDictionary();
    const SpringBoard::Application application = SpringBoard::applicationWithInfoDictionary(info);
    bundleIdentifier_ = application.bundleIdentifier;
    NSError error;
    // A failed installation or start is logged and launching goes on: the delegate is still called
    // and the app still becomes active.
    if (!SpringBoard::installApplication(application, &error)) {
        NSLog("The application could not be installed on the device: %s",
              error.localizedDescription().c_str());
    }
    SpringBoard::ApplicationHooks hooks;
    // The hooks hold the application weakly, so they do not keep it alive, and calls arriving
    // after it is gone do nothing.
    hooks.openURL = [weak](const NSURL& url, const std::string& source) {
        if (auto app = weak.lock()) app->handleOpenURL(url, source);
    };
    hooks.didRegisterForRemoteNotifications = [weak](const Data& token) {
        auto app = weak.lock();
        if (!app) return;
        app->remoteRegistered_ = true;
        if (app->delegate_)
            app->delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, token);
    };
    hooks.didFailToRegisterForRemoteNotifications = [weak](const NSError& e) {
        auto app = weak.lock();
        if (app && app->delegate_)
            app->delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(app, e);
    };
    hooks.didReceiveRemoteNotification = [weak](const Value& payload) {
        if (auto app = weak.lock()) app->receiveRemoteNotification(payload);
    };
    // running_ is kept as a member until terminate() releases it.
    running_ = SpringBoard::launchApplication(bundleIdentifier_, std::move(hooks), &error);
    if (!running_)
        NSLog("The application could not be run on the device: %s",
              error.localizedDescription().c_str());
    DeviceFacts::apply();
    UIScreen::mainScreen();

    // The app is inactive during both launch callbacks and the URL delivery; it becomes active at
    // the very end.
    state_ = UIApplicationStateInactive;
    bool handlesURL = true;
    if (delegate_) {
        handlesURL = delegate_->applicationWillFinishLaunchingWithOptions(self, options);
        // The call stands to the left of && so that it is made even when the first callback
        // returned false. If either returns false, the launch URL is not passed on.
        handlesURL =
            delegate_->applicationDidFinishLaunchingWithOptions(self, options) && handlesURL;
    }
    post(UIApplicationDidFinishLaunchingNotification);
    if (const Value* url = options.find(UIApplicationLaunchOptionsURLKey);
        url && handlesURL && delegate_) {
        // A launch URL that does not parse is dropped; a missing source becomes an empty string
        // and a missing annotation an empty Value.
        if (auto parsed = NSURL::URLWithString(url->stringValue())) {
            const Value* source = options.find(UIApplicationLaunchOptionsSourceApplicationKey);
            const Value* annotation = options.find(UIApplicationLaunchOptionsAnnotationKey);
            delegate_->applicationOpenURL(self, *parsed,
                                          source ? source->stringValue() : std::string(),
                                          annotation ? *annotation : Value());
        }
    }
    becomeActive();
}

void UIApplication::sendToBackground() {
    assertMainThread();
    if (state_ == UIApplicationStateBackground) return;
    // An active app resigns first, so its delegate sees inactive before background. For an
    // inactive app this does nothing.
    resignActive();
    state_ = UIApplicationStateBackground;
    if (delegate_) delegate_->applicationDidEnterBackground(sharedFromThis<UIApplication>());
    post(UIApplicationDidEnterBackgroundNotification);
    // Comes last, so the allowance is counted from when the delegate and the observers have
    // finished.
    startBackgroundClock();
}

void UIApplication::bringToForeground() {
    assertMainThread();
    if (state_ == UIApplicationStateActive) return;
    // An inactive app was never in the background, so it skips the foreground callbacks and just
    // becomes active.
    if (state_ == UIApplicationStateBackground) {
        if (delegate_) delegate_->applicationWillEnterForeground(sharedFromThis<UIApplication>());
        state_ = UIApplicationStateInactive;
        post(UIApplicationWillEnterForegroundNotification);
        if (expiryTimer_) expiryTimer_->invalidate();
    }
    becomeActive();
}

void UIApplication::simulateMemoryWarning() {
    assertMainThread();
    // The delegate hears before the observers, as in the life cycle calls. The warning changes no
    // state and frees nothing by itself.
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(sharedFromThis<UIApplication>());
    post(UIApplicationDidReceiveMemoryWarningNotification);
}

void UIApplication::terminate() {
    assertMainThread();
    auto self = sharedFromThis<UIApplication>();
    if (delegate_) delegate_->applicationWillTerminate(self);
    post(UIApplicationWillTerminateNotification);
    // Released after the delegate and the observers have had their say, and before the main run
    // loop is told to stop.
    running_.reset();
    NSRunLoop::mainRunLoop()->stop();
}
