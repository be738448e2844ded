// The application delegate on the virtual clock with the real libraries and the seeded local
// server. Groups: the state after launch; URLs routed to the Lumechat library first, then to
// Vozo; login results reaching the launch screen; remote notifications opened or only noted;
// device tokens with and without a user; the activation notice and the switches' boundary;
// log-out; a launch payload kept for the main tabs.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppDelegate.h"
#include "app/AppScreens.h"
#include "app/AppSettings.h"
#include "app/FeedManager.h"
#include "app/LaunchScreenViewController.h"
#include "app/MainViewController.h"
#include "app/NoticeManager.h"
#include "app/SystemConfigManager.h"
#include "app/User.h"
#include "app/VeskShareCenter.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/push/PXConfig.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/ui/VZSDKComposerWebViewController.h"
#include "tests/app/LocalCacheTestSupport.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/DevServerProxy.h"
#include "ui/QVTextNotificationView.h"

namespace {

// A card page as the screens would make it, saying which card it shows.
class DelegateTestCard : public UIViewController {
public:
    explicit DelegateTestCard(std::string id) : cardId(std::move(id)) {}
    const std::string cardId;
};

class AppDelegateTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        // Launching registers the Vozo library, which would ask Vozo's own service for an
        // advertising id and send usage records; no test here is about them. (A request to
        // that service could also still be on its way when a test ends, its connection and
        // request then left holding each other.)
        quietVozoAid();
        VozovAVA::hooks().statisticsStartApp = nullptr;
        // The outside services' calls go to the proxy too, where a test answers them.
        previousLumechatHost_ =
            AppSettings::setString(AppSettings::kLumechatAPIBaseURL, server_->baseURL());
        previousCardMaker_ = AppScreens::setCardDetailMaker([this](const std::string& id) {
            madeCards_.push_back(id);
            return std::make_shared<DelegateTestCard>(id);
        });
    }
    void TearDown() override {
        clock_.advanceBy(10);  // notices and transitions run out
        AppScreens::setCardDetailMaker(std::move(previousCardMaker_));
        AppSettings::setString(AppSettings::kLumechatAPIBaseURL, previousLumechatHost_);
        VozovAVA::hooks() = {};
        VZSDKSettings::setOverride(std::nullopt);
        delegate_.reset();
        app_.reset();
        server_.reset();
        UIKitTest::TearDown();
    }

    void launch(const Value& options = {}) {
        delegate_ = std::make_shared<AppDelegate>();
        app_ = UIApplication::launchApplication(delegate_, options);
        settle();
    }
    std::shared_ptr<LaunchScreenViewController> launchScreen() const {
        return delegate_->launchScreenViewController();
    }
    // The main tabs appear: the launch screen leaves without waiting for its events.
    void uncoverMainTabs() {
        delegate_->rootNav()->popToRootViewControllerAnimated(false);
        settle();
    }
    // The texts of the notices the window shows now.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const auto& view : delegate_->window()->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<AppDelegate> delegate_;
    std::shared_ptr<UIApplication> app_;
    std::optional<std::string> previousLumechatHost_;
    AppScreens::CardDetailMaker previousCardMaker_;
    std::vector<std::string> madeCards_;
};

TEST_F(AppDelegateTest, LaunchBuildsTheWindowOverTheMainTabsAndRegistersTheLibraries) {
    auto app = std::make_shared<UIApplication>();
    app->setApplicationIconBadgeNumber(3);
    delegate_ = std::make_shared<AppDelegate>();
    app_ = UIApplication::launchApplication(delegate_, {}, app);
    settle();

    auto window = delegate_->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(window->backgroundColor()->isEqual(*UIColor::whiteColor()));
    auto nav = delegate_->rootNav();
    ASSERT_EQ(window->rootViewController(), nav);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers()[0], MainViewController::mainController());
    EXPECT_EQ(nav->viewControllers()[1], launchScreen());
    EXPECT_TRUE(launchScreen()->isVisible());
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
    EXPECT_GT(delegate_->lastTimeActive(), 0) << "the launch's activation is recorded";

    // The libraries are registered with the app's own values, as its settings file gives them.
    EXPECT_EQ(LMApi::registeredAppID(), "lm5a17c03e9b42d6f8");
    EXPECT_EQ(VozovAVA::registeredAppKey(), "4719305862");
    const std::optional<std::string> questions = FDFeedback::FAQWebUrl();
    ASSERT_TRUE(questions) << "the feedback library has a key";
    EXPECT_TRUE(questions->ends_with("?appkey=4e1f7a92c0b35d68a19e2c47")) << *questions;
#ifdef NDEBUG
    EXPECT_FALSE(VozovAVA::isDebugModeEnabled());
#else
    EXPECT_TRUE(VozovAVA::isDebugModeEnabled());
#endif
    EXPECT_EQ(AppDelegate::sharedDelegate(), delegate_);
}

// The Lumechat library is asked first and a URL it takes never reaches Vozo; what neither
// takes is declined by both open-URL calls.
TEST_F(AppDelegateTest, RoutesURLsToLumechatFirstThenVozo) {
    launch();
    launchScreen()->onTapLumechat();
    const std::string state = launchScreen()->pendingLumechatState().value_or("");
    ASSERT_FALSE(state.empty());
    struct Case {
        const char* name;
        std::string url;
        bool taken;
    } cases[] = {
        {"neither library's", "https://example.test/oauth?code=1", false},
        {"another app's scheme", "lm0000000000000000://oauth?code=1", false},
        {"Vozo's callback", "vz" + AppSettings::vozoAppKey() + "://response", true},
        {"Lumechat's login", AppSettings::lumechatAppId() + "://oauth?code=c1&state=" + state,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NSURL url = NSURL::URLWithString(c.url).value();
        EXPECT_EQ(delegate_->applicationHandleOpenURL(app_, url), c.taken);
    }
    // The Lumechat answer reached the launch screen, which spent its state on it.
    EXPECT_FALSE(launchScreen()->pendingLumechatState());
    EXPECT_TRUE(server_->waitForSent(1));
    EXPECT_EQ(server_->sentTo("sns/oauth2/access_token").size(), 1u);
    const NSURL other = NSURL::URLWithString("https://example.test/").value();
    EXPECT_FALSE(delegate_->applicationOpenURL(app_, other, "com.example", Value()));
}

// Only a successful Lumechat authorization reaches the launch screen; a Vozo authorization
// reaches it whole, and the screen takes only the answer to its own login (a refusal shows
// its failure notice); other responses reach nobody.
TEST_F(AppDelegateTest, LoginResultsReachTheCurrentLaunchScreen) {
    VozovAVA::hooks().makeScreen = [](const char*, const std::shared_ptr<VZBaseRequest>&) {
        return std::make_shared<UIViewController>();  // the library's web login, stood in for
    };
    launch();
    launchScreen()->onTapLumechat();
    const auto state = launchScreen()->pendingLumechatState();

    auto denied = std::make_shared<SendAuthResp>();
    denied->errCode = -4;
    denied->state = state;
    delegate_->onResp(denied);
    delegate_->onResp(std::make_shared<SendMessageToLMResp>());
    EXPECT_EQ(launchScreen()->pendingLumechatState(), state) << "the screen keeps waiting";

    auto refused = VZAuthorizeResponse::response();
    refused->statusCode = -1;
    delegate_->didReceiveVozoResponse(refused);  // answers no login of the screen
    delegate_->didReceiveVozoRequest(VZAuthorizeRequest::request());
    clock_.advanceBy(0.5);
    EXPECT_TRUE(server_->sent().empty());
    EXPECT_TRUE(notices().empty());
    launchScreen()->onTapVozo();
    refused->requestID = launchScreen()->pendingVozoRequestID();
    delegate_->didReceiveVozoResponse(refused);
    EXPECT_EQ(notices(), std::vector<std::string>{"失败，请重试"});

    auto granted = std::make_shared<SendAuthResp>();
    granted->code = "c1";
    granted->state = state;
    delegate_->onResp(granted);
    EXPECT_FALSE(launchScreen()->pendingLumechatState());
    EXPECT_TRUE(server_->waitForSent(1));
    ASSERT_EQ(server_->sentTo("sns/oauth2/access_token").size(), 1u);
    EXPECT_EQ(server_->sentTo("sns/oauth2/access_token")[0].fields.at("code"), "c1");
}

// A signed-in user shares a page to Vozo without the Vozo app and closes the library's web
// composer: the authorization response its closing sends comes back through the URL
// hand-off to the delegate, which still holds the launch screen; the screen did not ask, so
// no login failure shows.
TEST_F(AppDelegateTest, ClosingTheVozoShareComposerShowsNoLoginFailure) {
    VZSDKSettings pagesNowhere;
    pagesNowhere.shareHost = pagesNowhere.authorizePageHost = "https://127.0.0.1:1";
    VZSDKSettings::setOverride(pagesNowhere);
    ASSERT_TRUE(server_->signInAs("lin"));
    launch();
    ASSERT_TRUE(clock_.runUntil([&] { return launchScreen()->canJumpNow(); }, 60));
    clock_.advanceBy(3);  // the slogan has finished: the main tabs are uncovered
    auto main = MainViewController::mainController();
    ASSERT_EQ(delegate_->rootNav()->topViewController(), main);

    struct SharedPage : ShareViewDataSource {
        std::optional<std::string> sharedUrl() override { return "https://vesk.test/page/7"; }
    };
    auto page = std::make_shared<SharedPage>();
    auto share = VeskShareCenter::initWithShareType(VeskShareCenter::kShareTypeWebPage);
    share->showInViwe(main->view(), page);
    share->onRezaZorer();
    settle();
    auto presented =
        std::dynamic_pointer_cast<UINavigationController>(main->presentedViewController());
    ASSERT_TRUE(presented);
    auto composer =
        std::dynamic_pointer_cast<VZSDKComposerWebViewController>(presented->topViewController());
    ASSERT_TRUE(composer);

    composer->closeBtnClicked();
    clock_.advanceBy(1);  // the composer leaves, then its answer comes back
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_TRUE(notices().empty());
    clock_.advanceBy(3);
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(AccountManager::sharedAccountManager()->hasLogined());
}

// A payload that arrives while the app is in use is noted, not opened; one the user opens is
// opened once.
TEST_F(AppDelegateTest, OpensOnlyRemoteNotificationsTheUserOpened) {
    launch();
    uncoverMainTabs();
    const Value payload = Value::dictionary({{"textcardid", "7"}});
    ASSERT_EQ(app_->applicationState(), UIApplicationStateActive);
    delegate_->applicationDidReceiveRemoteNotification(app_, payload);
    clock_.advanceBy(2);
    EXPECT_TRUE(madeCards_.empty());

    app_->sendToBackground();
    app_->openRemoteNotification(payload);
    clock_.advanceBy(2);
    EXPECT_EQ(madeCards_, std::vector<std::string>{"7"});
    auto shown = std::dynamic_pointer_cast<DelegateTestCard>(
        MainViewController::mainController()->presentedViewController());
    EXPECT_TRUE(shown) << "the card is presented over the main tabs";
}

TEST_F(AppDelegateTest, BindsADeviceTokenToTheSignedInUserOnly) {
    launch();
    const Data token = Data::fromString("0123456789abcdef0123456789abcdef");
    delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(app_, token);
    EXPECT_FALSE(PXConfig::getInstance()->account()) << "no user, no account";

    auto lin = server_->signInAs("lin");
    ASSERT_TRUE(lin);
    delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(app_, token);
    EXPECT_EQ(PXConfig::getInstance()->account(), lin->uid);
}

// The first activation announces nothing; each later one announces, 5 seconds on, the
// seconds since the one before, and the switches refresh only past an hour.
TEST_F(AppDelegateTest, AnnouncesReactivationsWithTheIntervalBetweenThem) {
    std::vector<double> announced;
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [&](const NSNotification& n) {
            ASSERT_TRUE(n.object.value());
            announced.push_back(n.object.value()->doubleValue());
        },
        AppDelegate::kAppActiveFromBackgroundNotification);
    launch();
    clock_.advanceBy(10);
    EXPECT_TRUE(announced.empty());

    struct Case {
        double away;
        bool refreshes;
    } cases[] = {{100, false}, {3600, false}, {3600.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        announced.clear();
        server_->clearSent();
        const double before = delegate_->lastTimeActive();
        app_->sendToBackground();
        clock_.advanceBy(c.away - 10);  // the announcement's 5 s and the 5 s after it count too
        app_->bringToForeground();
        EXPECT_DOUBLE_EQ(delegate_->lastTimeActive(), before + c.away);
        clock_.advanceBy(4.9);
        EXPECT_TRUE(announced.empty());
        clock_.advanceBy(0.1);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_DOUBLE_EQ(announced[0], c.away);
        if (c.refreshes) {
            EXPECT_TRUE(server_->waitForSent(1));
        }
        clock_.advanceBy(5);
        EXPECT_EQ(server_->sentTo("getcmd").size(), c.refreshes ? 1u : 0u);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// What a log-out has done when the root navigation is about to show a screen.
struct LogOutStep {
    std::shared_ptr<UIViewController> shown;
    size_t stackSize;
    bool signedIn, notices, feed;
    std::optional<Value> hintFlag, noticeTimeFlag;
};

class LogOutStepRecorder : public UINavigationControllerDelegate {
public:
    void navigationControllerWillShowViewController(UINavigationController& nav,
                                                    const Controller& shown, bool) override {
        auto flags = SystemConfigManager::sharedManager();
        steps.push_back({.shown = shown,
                         .stackSize = nav.viewControllers().size(),
                         .signedIn = AccountManager::sharedAccountManager()->hasLogined(),
                         .notices = !NoticeManager::sharedManager()->noticeList().empty(),
                         .feed = !FeedManager::sharedManager()->feedList().empty(),
                         .hintFlag = flags->getConfig(SystemConfigManager::kHasShowHintDetailPage),
                         .noticeTimeFlag = flags->getConfig(SystemConfigManager::kLCNTime)});
    }
    std::vector<LogOutStep> steps;
};

// Log-out first clears the login, the notices, the feed and the flags, so that the new main
// tabs and the new launch screen (shown over the old tabs, with its login choices) are built
// for nobody; the default flags come back only after the screens.
TEST_F(AppDelegateTest, LogOutClearsTheStoresBeforeItShowsANewLaunchScreenOverNewMainTabs) {
    ASSERT_TRUE(server_->signInAs("lin"));
    launch();
    auto oldMain = MainViewController::mainController();
    auto oldLaunch = launchScreen();
    uncoverMainTabs();
    // What lin's session left: a notice and a card read from the cache, a flag set.
    auto notices = NoticeManager::sharedManager();
    auto feed = FeedManager::sharedManager();
    notices->addToLocalNoticeList({Value::dictionary(
        {{"notiid", "31"}, {"json", R"({"notiid":"31","content":"给 lin 的通知"})"}})});
    feed->addToLocalFeedList({Value::dictionary(
        {{"feedid", "77"}, {"json", R"({"textcardid":"77","content":"lin 的首页卡片"})"}})});
    notices->readNoticeListFromLocal();
    feed->readFeedListFromLocal();
    ASSERT_TRUE(clock_.runUntil(
        [&] { return !notices->noticeList().empty() && !feed->feedList().empty(); }, 60));
    SystemConfigManager::sharedManager()->setConfig(SystemConfigManager::kHasShowHintDetailPage,
                                                    Value(1));

    server_->clearSent();
    auto recorder = std::make_shared<LogOutStepRecorder>();
    delegate_->rootNav()->setDelegate(recorder);
    delegate_->logOut();
    const std::vector<LogOutStep> steps = recorder->steps;
    clock_.advanceBy(1);

    auto newMain = MainViewController::mainController();
    EXPECT_NE(newMain, oldMain);
    EXPECT_NE(launchScreen(), oldLaunch);
    // The old launch screen had gone already: the pop leaves the old tabs alone, and the new
    // tabs then the new launch screen are pushed over them.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].shown, newMain);
    EXPECT_EQ(steps[0].stackSize, 2u);
    EXPECT_EQ(steps[1].shown, launchScreen());
    EXPECT_EQ(steps[1].stackSize, 3u);
    for (const LogOutStep& step : steps) {
        SCOPED_TRACE(step.shown == newMain ? "new main tabs" : "new launch screen");
        EXPECT_FALSE(step.signedIn);
        EXPECT_FALSE(step.notices);
        EXPECT_FALSE(step.feed);
        EXPECT_FALSE(step.hintFlag) << "cleared, not yet restored";
        EXPECT_FALSE(step.noticeTimeFlag);
    }
    const auto stack = delegate_->rootNav()->viewControllers();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0], oldMain);
    EXPECT_EQ(stack[1], newMain);
    EXPECT_EQ(stack[2], launchScreen());
    EXPECT_TRUE(launchScreen()->isVisible());
    EXPECT_FALSE(launchScreen()->vozoLoginView.lock()->isHidden()) << "login choices offered";
    EXPECT_TRUE(server_->sentTo("veskchecksession").empty()) << "no session to check";

    // The tables are empty and the default flags are back.
    EXPECT_TRUE(localcache::readBack<NoticeManager::Notices>(clock_, [&](auto done) {
                    notices->readNoticeListFromLocal(std::move(done));
                }).empty());
    EXPECT_TRUE(localcache::readBack<FeedManager::Cards>(clock_, [&](auto done) {
                    feed->readFeedListFromLocal(std::move(done));
                }).empty());
    EXPECT_EQ(SystemConfigManager::sharedManager()->getConfig(
                  SystemConfigManager::kHasShowHintDetailPage),
              Value(0));
    EXPECT_TRUE(SystemConfigManager::sharedManager()->getConfig(SystemConfigManager::kLCNTime));
}

// A launch by a notification keeps its payload for the main tabs, which open it at their
// first appearance and never again.
TEST_F(AppDelegateTest, KeepsALaunchPayloadForTheMainTabsFirstAppearance) {
    const Value payload = Value::dictionary({{"textcardid", "12"}});
    launch(Value::dictionary({{UIApplicationLaunchOptionsRemoteNotificationKey, payload}}));
    auto main = MainViewController::mainController();
    EXPECT_EQ(main->delayHandleNotification(), payload);
    clock_.advanceBy(2);
    EXPECT_TRUE(madeCards_.empty()) << "not before the tabs appear";

    uncoverMainTabs();
    clock_.advanceBy(1);
    EXPECT_EQ(madeCards_, std::vector<std::string>{"12"});
    EXPECT_FALSE(main->delayHandleNotification());
    main->dismissViewControllerAnimated(false);
    delegate_->rootNav()->pushViewController(std::make_shared<UIViewController>(), false);
    delegate_->rootNav()->popViewControllerAnimated(false);
    clock_.advanceBy(1);
    EXPECT_EQ(madeCards_.size(), 1u);
}

}  // namespace
