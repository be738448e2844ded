// Groups: launch (install and run on the device, delegate calls in order, launch
// options); states (background, foreground, memory warning, termination); URLs through the
// device; remote and local notifications; background tasks; the launch entry.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/device/DeviceFacts.h"
#include "platform/device/RemoteNotificationService.h"
#include "platform/device/SpringBoard.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/SourceTree.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationMain.h"
#include "platform/uikit/UIScreen.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// A delegate that writes down what it hears, with the state the app was in.
class LaunchRecorder : public UIApplicationDelegate {
public:
    // Entries have the form "what@state", in the order the delegate was called. Tests clear the
    // list to leave earlier steps, such as the launch, out of the next comparison.
    std::vector<std::string> heard;
    Value launchOptions;
    // Filled in when registration succeeds; the push test then uses it as the address for its
    // deliveries.
    Data token;
    std::vector<Value> payloads;
    std::vector<std::string> urls;
    bool acceptURLs = true;

    // Turns the application state into the word used after the "@". The final "?" is reached only
    // by a value outside the three cases.
    static std::string state(const App& app) {
        switch (app->applicationState()) {
            case UIApplicationStateActive:
                return "active";
            case UIApplicationStateInactive:
                return "inactive";
            case UIApplicationStateBackground:
                return "background";
        }
        return "?";
    }
    // Reads the state while the callback is running, so an entry shows on which side of a state
    // change the call came. "resign@active", for example, means the app had not yet left the
    // active state.
    void note(const std::string& what, const App& app) { heard.push_back(what + "@" + state(app)); }

    bool applicationWillFinishLaunchingWithOptions(const App& app, const Value&) override {
        note("willFinish", app);
        return true;
    }
    bool applicationDidFinishLaunchingWithOptions(const App& app, const Value& options) override {
        note("didFinish", app);
        launchOptions = options;
        return true;
    }
    void applicationDidBecomeActive(const App& app) override { note("active", app); }
    void applicationWillResignActive(const App& app) override { note("resign", app); }
    void applicationDidEnterBackground(const App& app) override { note("background", app); }
    void applicationWillEnterForeground(const App& app) override { note("foreground", app); }
    void applicationWillTerminate(const App& app) override { note("terminate", app); }
    void applicationDidReceiveMemoryWarning(const App& app) override { note("memory", app); }
    bool applicationOpenURL(const App& app, const NSURL& url, const std::string& source,
                            const Value&) override {
        note("url", app);
        urls.push_back(url.absoluteString() + " from " + source);
        return acceptURLs;
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const App& app,
                                                                     const Data& t) override {
        note("token", app);
        token = t;
    }
    void applicationDidReceiveRemoteNotification(const App& app, const Value& payload) override {
        note("push", app);
        payloads.push_back(payload);
    }
    void applicationDidReceiveLocalNotification(
        const App& app, const std::shared_ptr<UILocalNotification>&) override {
        note("local", app);
    }
    void applicationHandleActionWithIdentifierForRemoteNotification(
        const App& app, const std::string& identifier, const Value&,
        std::function<void()> done) override {
        note("action:" + identifier, app);
        // Completes the action within the callback, so nothing is still outstanding when the
        // delegate call returns.
        done();
    }
    void applicationDidRegisterUserNotificationSettings(
        const App& app, const std::shared_ptr<UIUserNotificationSettings>&) override {
        note("settings", app);
    }
};

class UIApplicationTest : public UIKitTest {
protected:
    // Launches with the fixture's recorder. A launch without options leaves three entries,
    // willFinish, didFinish and active, which most tests clear before they go on.
    std::shared_ptr<UIApplication> launch(const Value& options = {}) {
        return UIApplication::launchApplication(recorder_, options);
    }
    // Runs the main queue until the delegate has heard count things.
    void waitForHeard(size_t count) {
        // The count is the total number of entries since the list was last cleared, not the number
        // of new ones. The wait is bounded by 5, and its outcome is not checked here, so a call
        // that never comes shows up in the expectation that follows.
        clock_.runUntil([&] { return recorder_->heard.size() >= count; }, 5);
    }
    TemporaryDevice bundle_{
        SourceTree::path("tests/platform/uikit/data/Bundle")};  // its own URL scheme
    std::shared_ptr<LaunchRecorder> recorder_ = std::make_shared<LaunchRecorder>();
};

TEST_F(UIApplicationTest, LaunchRunsTheAppOnTheDeviceAndCallsTheDelegateInOrder) {
    std::vector<std::string> posted;
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name :
         {UIApplicationDidFinishLaunchingNotification, UIApplicationDidBecomeActiveNotification}) {
        // The blocks hold a reference to the local vector, so the observer has to be removed
        // before the test returns, as its last line does.
        center->addObserver(
            this, [&posted, name](const NSNotification&) { posted.push_back(name); }, name);
    }
    auto app = launch(Value::dictionary({{"custom", "value"}}));
    EXPECT_EQ(app, UIApplication::sharedApplication());
    // Both launch callbacks run while the app is still inactive; the active entry comes after the
    // state has changed.
    EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"willFinish@inactive",
                                                          "didFinish@inactive", "active@active"}));
    EXPECT_EQ(recorder_->launchOptions["custom"].stringValue(), "value");
    EXPECT_EQ(posted, (std::vector<std::string>{UIApplicationDidFinishLaunchingNotification,
                                                UIApplicationDidBecomeActiveNotification}));
    EXPECT_EQ(app->bundleIdentifier(), "com.vesk.uikittest");
    auto installed = SpringBoard::applicationForURLScheme("veskuikit");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->bundleIdentifier, "com.vesk.uikittest");
    EXPECT_NE(SpringBoard::runningApplication("com.vesk.uikittest"), nullptr);
    // A second launch of the same app is ignored: the delegate hears nothing more and the list
    // stays at three entries.
    app->launch({});  // once only
    EXPECT_EQ(recorder_->heard.size(), 3u);
    center->removeObserver(this);
}

TEST_F(UIApplicationTest, ALaunchWithAURLHandsItToTheDelegateBeforeActivation) {
    launch(
        Value::dictionary({{UIApplicationLaunchOptionsURLKey, "veskuikit://login?code=1"},
                           {UIApplicationLaunchOptionsSourceApplicationKey, "com.lumechat.app"}}));
    // The URL is delivered between didFinish and activation, which is why its entry still says
    // inactive.
    EXPECT_EQ(recorder_->heard,
              (std::vector<std::string>{"willFinish@inactive", "didFinish@inactive", "url@inactive",
                                        "active@active"}));
    EXPECT_EQ(recorder_->urls,
              (std::vector<std::string>{"veskuikit://login?code=1 from com.lumechat.app"}));
}

TEST_F(UIApplicationTest, StatesMoveThroughTheDelegateAndNotifications) {
    auto app = launch();
    recorder_->heard.clear();
    app->sendToBackground();
    app->sendToBackground();  // already there
    app->bringToForeground();
    app->simulateMemoryWarning();
    // Each "will" comes before the state changes.
    EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"resign@active", "background@background",
                                                          "foreground@background", "active@active",
                                                          "memory@active"}));
    app->terminate();
    // The delegate hears of termination while the app is still active, and afterwards the device
    // no longer lists it as running.
    EXPECT_EQ(recorder_->heard.back(), "terminate@active");
    EXPECT_EQ(SpringBoard::runningApplication("com.vesk.uikittest"), nullptr);
}

TEST_F(UIApplicationTest, URLsGoThroughTheDeviceToTheAppThatOwnsTheScheme) {
    auto app = launch();
    std::vector<std::string> lumechat;
    // The device needs an owner for the lumechat scheme, so a second app is installed here and
    // then launched with a hook that records the URLs it is given.
    ASSERT_TRUE(SpringBoard::installApplication({"com.lumechat.app", "Lumechat", {"lumechat"}}));
    SpringBoard::ApplicationHooks hooks;
    hooks.openURL = [&](const NSURL& u, const std::string& source) {
        lumechat.push_back(u.absoluteString() + " from " + source);
    };
    auto other = SpringBoard::launchApplication("com.lumechat.app", std::move(hooks));

    const NSURL out = *NSURL::URLWithString("lumechat://auth?state=123");
    EXPECT_TRUE(app->canOpenURL(out));
    EXPECT_TRUE(app->openURL(out));
    // No installed app owns this scheme, so both the question and the attempt give false.
    EXPECT_FALSE(app->canOpenURL(*NSURL::URLWithString("vozo://x")));
    EXPECT_FALSE(app->openURL(*NSURL::URLWithString("vozo://x")));
    // openURL has already answered true at this point, but the other app may be handed the URL
    // later, so the loop runs until its hook has written something.
    clock_.runUntil([&] { return !lumechat.empty(); }, 5);
    EXPECT_EQ(lumechat,
              (std::vector<std::string>{"lumechat://auth?state=123 from com.vesk.uikittest"}));

    // The other app answers on our scheme while we are in the background: we come forward.
    app->sendToBackground();
    recorder_->heard.clear();
    SpringBoard::openURL(*NSURL::URLWithString("veskuikit://back?code=9"), "com.lumechat.app");
    // Coming forward for a URL produces three entries: foreground, then the URL while inactive,
    // then active.
    waitForHeard(3);
    EXPECT_EQ(recorder_->heard,
              (std::vector<std::string>{"foreground@background", "url@inactive", "active@active"}));
    EXPECT_EQ(recorder_->urls.back(), "veskuikit://back?code=9 from com.lumechat.app");
}

TEST_F(UIApplicationTest, RemoteNotificationsReachTheDelegateWhenActiveAndWaitOtherwise) {
    auto app = launch();
    recorder_->heard.clear();
    app->registerForRemoteNotifications();
    waitForHeard(1);
    // This is an ASSERT because the token is the delivery address below, and nothing after it
    // makes sense without a full-length one.
    ASSERT_EQ(recorder_->token.length(), RemoteNotificationService::kDeviceTokenLength);
    EXPECT_TRUE(app->isRegisteredForRemoteNotifications());

    // The aps dictionary carries what the system acts on, here an alert and a badge of 3;
    // textcardid beside it is the app's own key.
    const Value card = Value::dictionary(
        {{"aps", Value::dictionary({{"alert", "hi"}, {"badge", 3}})}, {"textcardid", "42"}});
    ASSERT_TRUE(RemoteNotificationService::deliverRemoteNotification(recorder_->token, card));
    waitForHeard(2);
    EXPECT_EQ(recorder_->heard.back(), "push@active");  // in the foreground: at once

    app->sendToBackground();
    recorder_->heard.clear();
    ASSERT_TRUE(RemoteNotificationService::deliverRemoteNotification(recorder_->token, card));
    // The delegate stays silent in the background, so the wait watches the list of delivered
    // notifications instead of the recorder.
    clock_.runUntil([&] { return !app->deliveredRemoteNotifications().empty(); }, 5);
    EXPECT_TRUE(recorder_->heard.empty());
    // The badge comes from the payload and is set even though the delegate has not heard of the
    // push.
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
    // Opening the notification brings the app forward, hands over the payload before activation
    // and takes the notification off the delivered list.
    app->openRemoteNotification(card);  // the user taps it
    EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"foreground@background", "push@inactive",
                                                          "active@active"}));
    EXPECT_TRUE(app->deliveredRemoteNotifications().empty());

    recorder_->heard.clear();
    app->openRemoteNotification(card, "ACCEPT_IDENTIFIER");  // an action, from the foreground
    // Even from the foreground an action makes the app resign first and become active again
    // afterwards, so the handler runs while it is inactive.
    EXPECT_EQ(recorder_->heard,
              (std::vector<std::string>{"resign@active", "action:ACCEPT_IDENTIFIER@inactive",
                                        "active@active"}));

    recorder_->heard.clear();
    app->registerUserNotificationSettings(UIUserNotificationSettings::settingsForTypes(
        UIUserNotificationTypeBadge | UIUserNotificationTypeAlert, {}));
    // The settings callback does not run inside the registration call; it is heard only after
    // settle() has let the queued work run.
    EXPECT_TRUE(recorder_->heard.empty());
    settle();
    EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"settings@active"}));
    // Badge is 1 and alert is 4, so the combined mask is 5.
    EXPECT_EQ(app->currentUserNotificationSettings()->types(), 5u);
}

// Each system has only its own registration calls; the others are logged and do nothing.
TEST_F(UIApplicationTest, PushRegistrationCallsFollowTheSystemVersion) {
    // One row gives the system version, which registration calls to make and what the app should
    // report afterwards. The registered field covers both the arrival of a token and the app's own
    // flag.
    struct Case {
        const char* name;
        const char* system;
        bool typesCall;  // registerForRemoteNotificationTypes, else settings then registration
        bool registered;
        bool hasSettings;
        unsigned types;
    };
    // The types call works only on 7.1, where 7 is badge, sound and alert together (1 + 2 + 4).
    // The settings path works on 8.1 and 10.3, where sound and alert give 6. A call on the wrong
    // system leaves no token, no settings and a mask of 0.
    const Case cases[] = {
        {.name = "7.1, types",
         .system = "7.1",
         .typesCall = true,
         .registered = true,
         .hasSettings = false,
         .types = 7},
        {.name = "7.1, settings",
         .system = "7.1",
         .typesCall = false,
         .registered = false,
         .hasSettings = false,
         .types = 0},
        {.name = "8.1, types",
         .system = "8.1",
         .typesCall = true,
         .registered = false,
         .hasSettings = false,
         .types = 0},
        {.name = "8.1, settings",
         .system = "8.1",
         .typesCall = false,
         .registered = true,
         .hasSettings = true,
         .types = 6},
        {.name = "10.3, settings",
         .system = "10.3",
         .typesCall = false,
         .registered = true,
         .hasSettings = true,
         .types = 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs on a device of its own, so a version or registration from one row cannot
        // reach the next.
        TemporaryDevice device(SourceTree::path("tests/platform/uikit/data/Bundle"));
        // The version is changed before the launch, so the app runs on the intended system from
        // its first callback.
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = c.system; }));
        auto recorder = std::make_shared<LaunchRecorder>();
        auto app = UIApplication::launchApplication(recorder);
        if (c.typesCall) {
            app->registerForRemoteNotificationTypes(7);
        } else {
            app->registerUserNotificationSettings(UIUserNotificationSettings::settingsForTypes(
                UIUserNotificationTypeSound | UIUserNotificationTypeAlert, {}));
            app->registerForRemoteNotifications();
        }
        // A row that expects a token waits for it, up to the limit of 5. A row that expects none
        // lets all pending work finish first; otherwise the missing token could simply mean that
        // the check came too early.
        if (c.registered)
            clock_.runUntil([&] { return recorder->token.length() > 0; }, 5);
        else
            clock_.settle();
        EXPECT_EQ(recorder->token.length() > 0, c.registered);
        EXPECT_EQ(app->isRegisteredForRemoteNotifications(), c.registered);
        EXPECT_EQ(app->currentUserNotificationSettings() != nullptr, c.hasSettings);
        // The enabled types are reported on the later systems too, where they follow the
        // registered settings.
        EXPECT_EQ(app->enabledRemoteNotificationTypes(), c.types);
        // The application object is shared by the whole process, so it is reset here to let the
        // next row launch a new one.
        UIApplication::resetSharedApplication();
    }
}

TEST_F(UIApplicationTest, RegisteringBeforeLaunchFailsThroughTheDelegate) {
    class Failing : public UIApplicationDelegate {
    public:
        std::string error;
        void applicationDidFailToRegisterForRemoteNotificationsWithError(
            const App&, const NSError& e) override {
            error = e.domain;
        }
    };
    auto failing = std::make_shared<Failing>();
    // The shared application exists without a launch, but the device is not running it, so the
    // registration below ends in an error from SpringBoard.
    auto app = UIApplication::sharedApplication();
    app->setDelegate(failing);
    app->registerForRemoteNotifications();
    // The failure may reach the delegate after the registration call has returned, so the loop
    // runs until the error domain is filled in.
    clock_.runUntil([&] { return !failing->error.empty(); }, 5);
    EXPECT_EQ(failing->error, SpringBoardErrorDomain);
}

TEST_F(UIApplicationTest, LocalNotificationsFireOnTheClock) {
    auto app = launch();
    recorder_->heard.clear();
    auto soon = UILocalNotification::create();
    soon->fireDate = NSDate::dateWithTimeIntervalSinceNow(10);
    soon->applicationIconBadgeNumber = 7;
    auto cancelled = UILocalNotification::create();
    // This one is due at 5, earlier than the other at 10, so if cancelling failed it would be
    // heard before the check just short of 10.
    cancelled->fireDate = NSDate::dateWithTimeIntervalSinceNow(5);
    app->scheduleLocalNotification(soon);
    app->scheduleLocalNotification(cancelled);
    EXPECT_EQ(app->scheduledLocalNotifications().size(), 2u);
    app->cancelLocalNotification(cancelled);
    // Stops one microsecond before the fire time to show that nothing comes early; the next step
    // of 1e-6 completes the 10 seconds.
    clock_.advanceBy(10 - 1e-6);
    EXPECT_TRUE(recorder_->heard.empty());
    clock_.advanceBy(1e-6);
    EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"local@active"}));
    EXPECT_TRUE(app->scheduledLocalNotifications().empty());
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);  // not set while active

    app->sendToBackground();
    recorder_->heard.clear();
    // The same notification object can be presented again after it has fired. In the background it
    // goes to the delivered list and sets the badge to 7 without a call to the delegate.
    app->presentLocalNotificationNow(soon);
    EXPECT_TRUE(recorder_->heard.empty());
    EXPECT_EQ(app->deliveredLocalNotifications().size(), 1u);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 7);
    app->cancelLocalNotification(soon);  // taken away unopened
    EXPECT_TRUE(app->deliveredLocalNotifications().empty());
}

TEST_F(UIApplicationTest, BackgroundTasksExpireOnceAfterTheAllowance) {
    auto app = launch();
    std::vector<std::string> expired;
    UIBackgroundTaskIdentifier task = UIBackgroundTaskInvalid;
    // The handler captures the variable by reference because it must end its own task, and the
    // identifier is known only once this call has returned.
    task = app->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back("task");
        app->endBackgroundTask(task);
    });
    std::atomic<UIBackgroundTaskIdentifier> fromThread{UIBackgroundTaskInvalid};
    // Tasks may be begun on another thread. Joining at once makes the identifier available and
    // fixes the starting order, which the expiry order below relies on. This handler does not end
    // its task, unlike the first one.
    std::thread([&] {
        fromThread =
            app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("thread"); });
    }).join();
    const auto ended =
        app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("ended"); });
    // Ended before the app goes to the background, so its handler must not run when the allowance
    // is used up.
    app->endBackgroundTask(ended);
    app->endBackgroundTask(ended);  // twice is harmless
    EXPECT_NE(task, fromThread.load());
    EXPECT_GT(app->backgroundTimeRemaining(), 1e9);  // in the foreground

    app->sendToBackground();
    clock_.advanceBy(100);
    // The allowance is 180 seconds: 100 have passed, so 80 remain, and the advance below uses up
    // exactly those.
    EXPECT_NEAR(app->backgroundTimeRemaining(), 80, 1e-6);
    clock_.advanceBy(80);
    // The handlers run in the order the tasks were begun, and the task that was ended in time is
    // absent.
    EXPECT_EQ(expired, (std::vector<std::string>{"task", "thread"}));
    clock_.advanceBy(500);
    EXPECT_EQ(expired.size(), 2u);  // once each
    app->bringToForeground();
    app->sendToBackground();  // a new stay in the background, nothing left to expire but the
                              // thread's
    clock_.advanceBy(200);
    // The thread's task was never ended, yet a further 200 seconds in the background, more than
    // the whole allowance, do not run its handler again.
    EXPECT_EQ(expired.size(), 2u);
}

TEST_F(UIApplicationTest, StatusBarAndBadge) {
    auto app = launch();
    // While shown, the bar spans the full screen width and is 20 high; once hidden its frame is
    // the zero rectangle.
    EXPECT_EQ(app->statusBarFrame(),
              CGRect::make(0, 0, UIScreen::mainScreen()->bounds().size.width, 20));
    app->setStatusBarHidden(true, UIStatusBarAnimationFade);
    EXPECT_EQ(app->statusBarFrame(), CGRectZero);
    // A negative badge number is stored as 0.
    app->setApplicationIconBadgeNumber(-4);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
    app->setStatusBarStyle(UIStatusBarStyleLightContent);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyleLightContent);
}

TEST_F(UIApplicationTest, TheLaunchEntryRunsTheLoopUntilTheAppTerminates) {
    // A delegate that makes its app quit by itself; without that the launch entry below would keep
    // running the loop and the test would not end.
    class Quitter : public LaunchRecorder {
    public:
        bool applicationDidFinishLaunchingWithOptions(const App& app,
                                                      const Value& options) override {
            LaunchRecorder::applicationDidFinishLaunchingWithOptions(app, options);
            // Queued on the main run loop instead of called directly, so termination comes after
            // didFinish has returned and the loop is running. The block holds its own copy of the
            // app handle.
            NSRunLoop::mainRunLoop()->performBlock([app] { app->terminate(); });
            return true;
        }
    };
    // An empty subclass whose only role is to be recognised by type at the end, proving that the
    // entry used the factory it was given.
    class Principal : public UIApplication {};
    std::shared_ptr<Quitter> seen;
    char name[] = "vesk";
    char* argv[] = {name};
    // This call returns only after the app has terminated, so the recorder below already holds the
    // complete run.
    const int result = UIApplicationMain(
        1, argv, [] { return std::make_shared<Principal>(); },
        [&seen] {
            // The factory keeps a second reference in seen, so the delegate can be examined after
            // the entry has returned.
            seen = std::make_shared<Quitter>();
            return seen;
        });
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->heard.back(), "terminate@active");
    EXPECT_NE(std::dynamic_pointer_cast<Principal>(UIApplication::sharedApplication()), nullptr);
}

}  // namespace
