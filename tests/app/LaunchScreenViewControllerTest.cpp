// The launch screen over a stand-in for the main tabs, on the virtual clock against the seeded
// local server (the Lumechat and Vozo calls go to the same proxy, which answers them as the
// test says). Groups: when a signed-in start leaves (the check, the slogan and the splash in
// each order); the failure table; a refused session; the e-mail logins; the login choices
// offered; the Lumechat login (its state, the user it makes, the avatar rule) and the Vozo
// login; pictures of the screen signed out and with the retry view.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppContext.h"
#include "app/AppScreens.h"
#include "app/AppSettings.h"
#include "app/FeedManager.h"
#include "app/GlobalToDo.h"
#include "app/LaunchScreenViewController.h"
#include "app/NoticeManager.h"
#include "app/QVFileSystem.h"
#include "app/SplashItem.h"
#include "app/SplashManager.h"
#include "app/SystemConfigManager.h"
#include "app/User.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "shell/peers/LumechatPeerApp.h"
#include "tests/app/LocalCacheTestSupport.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"
#include "tests/support/PictureFiles.h"
#include "tools/devserver/DevSeed.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVTextProgressView.h"
#include "ui/ShiningLabel.h"

namespace {

constexpr double kSloganTime = 2.6;  // past the slogan's shine of 2.5 s

// How much is drawn in rect (of the screen): the samples, every half point, that are not
// white.
int launchPictureInk(const UIImage& image, const CGRect& rect) {
    int ink = 0;
    for (double y = rect.minY() + 0.25; y < rect.maxY(); y += 0.5)
        for (double x = rect.minX() + 0.25; x < rect.maxX(); x += 0.5)
            if (!colorsNear(pixelAt(image, x, y), 0xFFFFFFFF, 24)) ++ink;
    return ink;
}

std::string seededPassword(const std::string& mail) {
    for (const auto& account : DevSeed::mailAccounts())
        if (account.mail == mail) return account.password;
    return {};
}

// Public: the failure table's steps reach the fixture through a reference.
class LaunchScreenTest : public UIKitTest {
public:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        // The outside services' calls go to the proxy: "<base>sns/..." and "<base>2/...".
        previousLumechat_ =
            AppSettings::setString(AppSettings::kLumechatAPIBaseURL, server_->baseURL());
        previousVozo_ = AppSettings::setString(AppSettings::kVozoAPIBaseURL, server_->baseURL());
        LMApi::registerApp(AppSettings::lumechatAppId());
        // No Vozo app: the library's web login stands in, itself stood in for here by a plain
        // screen; the test answers for it.
        VozovAVA::hooks().makeScreen = [this](const char* name,
                                              const std::shared_ptr<VZBaseRequest>& request) {
            vozoScreens_.push_back(name);
            vozoRequests_.push_back(request);
            return std::make_shared<UIViewController>();
        };
        VozovAVA::hooks().vozoAid = nullptr;
        VozovAVA::hooks().fetchAidIfNeeded = nullptr;
        VozovAVA::hooks().statisticsStartApp = nullptr;
        ASSERT_TRUE(VozovAVA::registerApp(AppSettings::vozoAppKey()));
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
    }
    void TearDown() override {
        clock_.advanceBy(10);  // notices, fades and delayed jumps run out
        QVTextProgressView::sharedProgressView()->remove();
        AppSettings::setString(AppSettings::kLumechatAPIBaseURL, previousLumechat_);
        AppSettings::setString(AppSettings::kVozoAPIBaseURL, previousVozo_);
        VozovAVA::hooks() = {};
        screen_.reset();
        nav_.reset();
        window_.reset();
        server_.reset();
        UIKitTest::TearDown();
    }

    // The screen over a stand-in for the main tabs, as the delegate stacks them.
    void show() {
        screen_ = std::make_shared<LaunchScreenViewController>();
        nav_ = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        nav_->setNavigationBarHidden(true);
        nav_->pushViewController(screen_, false);
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        settle();
    }
    bool left() const { return nav_->topViewController() != screen_; }
    // Runs the main loop (time standing) until the condition holds; the server works in
    // real time.
    bool waitFor(const std::function<bool()>& condition) { return clock_.runUntil(condition, 60); }
    bool waitForCheck() {
        return waitFor([&] {
            return !server_->sentTo("veskchecksession").empty() ||
                   !server_->sentTo("checksession").empty();
        });
    }
    // The texts the notices on the window show now.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const auto& view : window_->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }
    static bool progressShown() {
        return QVTextProgressView::sharedProgressView()->superview() != nullptr;
    }
    static bool shown(const std::weak_ptr<UIView>& view) {
        auto v = view.lock();
        return v && !v->isHidden();
    }
    // What the notice and feed tables of "local.db" hold now, read as a start reads them.
    NoticeManager::Notices cachedNotices() {
        return localcache::readBack<NoticeManager::Notices>(clock_, [](auto done) {
            NoticeManager::sharedManager()->readNoticeListFromLocal(std::move(done));
        });
    }
    FeedManager::Cards cachedFeed() {
        return localcache::readBack<FeedManager::Cards>(clock_, [](auto done) {
            FeedManager::sharedManager()->readFeedListFromLocal(std::move(done));
        });
    }
    // A splash picture due now: its list entry and its file, before the splash store is
    // first asked.
    static void placeSplashPicture() {
        const std::string url = "http://127.0.0.1:9/splash/today.png";
        SplashItem item;
        item.splashId = "s1";
        item.imageUrl = url;
        const double now = NSDate::date().timeIntervalSince1970;
        item.startTime = now - 3600;
        item.endTime = now + 3600;
        item.finishDownload = true;
        item.showTimes = 3;
        auto files = NSFileManager::defaultManager();
        ASSERT_TRUE(files->createDirectoryAtPath(SplashManager::folderPath(), true));
        ASSERT_TRUE(writeToFile(Value::array({item.toDic()}), SplashManager::listFilePath(), true));
        UIGraphics::beginImageContextWithOptions({375, 667}, true, 2);
        auto context = UIGraphics::getCurrentContext();
        context->setFillColorWithColor(UIColor::colorWithRed(0.2, 0.4, 0.7, 1)->CGColor());
        context->fillRect({0, 0, 375, 667});
        auto picture = UIGraphics::getImageFromCurrentImageContext();
        UIGraphics::endImageContext();
        auto png = picture->PNGRepresentation();
        ASSERT_TRUE(png);
        ASSERT_TRUE(writeToFile(*png, SplashManager::imagePathForUrl(url), true));
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> nav_;
    std::shared_ptr<LaunchScreenViewController> screen_;
    std::optional<std::string> previousLumechat_, previousVozo_;
    std::vector<std::string> vozoScreens_;  // the library's screens asked for, by name
    std::vector<std::shared_ptr<VZBaseRequest>> vozoRequests_;
};

// An authorization response of the Vozo library, answering the request with that id.
std::shared_ptr<VZAuthorizeResponse> vozoAnswer(const std::optional<std::string>& requestID,
                                                int64_t statusCode = 0) {
    auto response = VZAuthorizeResponse::response();
    response->requestID = requestID;
    response->statusCode = statusCode;
    if (statusCode == 0) {
        response->userID = "5283916472";
        response->accessToken = "vz-token";
        response->expirationDate = NSDate::dateWithTimeIntervalSinceNow(86400);
    }
    return response;
}

// A signed-in start leaves at the second of its two events (the check succeeded, the slogan
// finished its 2.5 s shine); a splash picture holds it until the picture has faded out
// (4.3 s), and then leaves when the check has succeeded, or later when the check succeeds:
// never before the check has answered, whose refusal or failure must show on this screen.
TEST_F(LaunchScreenTest, ASignedInStartLeavesAtTheSecondEventAndNotDuringTheSplash) {
    struct Case {
        const char* name;
        bool splash;
        bool holdCheck;   // the check's reply is held back until the time below has passed
        double leavesAt;  // seconds after showing; with a held check: at its release
    } cases[] = {
        {"check first", false, false, 2.5},
        {"slogan first", false, true, 3.0},
        {"both during the splash", true, false, 4.3},
        {"only the slogan during the splash", true, true, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.restart();
        server_->clearSent();
        ASSERT_TRUE(server_->signInAs("lin"));
        if (c.splash) placeSplashPicture();
        if (c.holdCheck) server_->holdReplies(true);
        show();
        EXPECT_EQ(screen_->isShowingSplash(), c.splash);
        EXPECT_FALSE(shown(screen_->vozoLoginView));
        EXPECT_FALSE(shown(screen_->lumechatLoginView));
        EXPECT_FALSE(shown(screen_->veskLoginLabel));
        ASSERT_TRUE(waitForCheck());
        if (!c.holdCheck) {
            ASSERT_TRUE(waitFor([&] { return screen_->canJumpNow(); }));
        }
        clock_.advanceBy(c.leavesAt - 0.05);
        EXPECT_FALSE(left());
        if (c.holdCheck) {
            EXPECT_TRUE(screen_->canJumpNow()) << "the slogan has finished";
            server_->holdReplies(false);
            ASSERT_TRUE(waitFor([&] { return left(); }));
        } else {
            clock_.advanceBy(0.1);
            EXPECT_TRUE(left());
        }
        EXPECT_FALSE(screen_->isShowingSplash());
        server_->holdReplies(false);
        clock_.advanceBy(1);  // the fade
        EXPECT_EQ(nav_->viewControllers().size(), 1u);
    }
}

// A check answered after the splash has gone (the slogan long finished) is answered on this
// screen: a refusal brings the login choices back, a failure in transport the retry view.
TEST_F(LaunchScreenTest, ACheckAnsweredAfterTheSplashIsShownOnThisScreen) {
    struct Case {
        const char* name;
        DevServerProxy::Reply reply;
        const char* message;
        bool loginChoices;
    } cases[] = {
        {"refused",
         {400, R"({"errormsg":"登录已过期，请重新登录"})"},
         "登录已过期，请重新登录",
         true},
        {"failed in transport", {502, "{}"}, "网络出错，请重试 :(", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.restart();
        ASSERT_TRUE(server_->signInAs("lin"));
        placeSplashPicture();
        server_->answerNext("veskchecksession", c.reply);
        server_->holdReplies(true);
        show();
        ASSERT_TRUE(waitForCheck());
        clock_.advanceBy(5);  // the slogan and the splash have ended
        EXPECT_FALSE(screen_->isShowingSplash());
        EXPECT_FALSE(left()) << "the check has not answered";
        server_->holdReplies(false);
        ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
        EXPECT_EQ(notices(), std::vector<std::string>{c.message});
        EXPECT_EQ(shown(screen_->vozoLoginView), c.loginChoices);
        EXPECT_EQ(shown(screen_->retryView), !c.loginChoices);
        EXPECT_EQ(AccountManager::sharedAccountManager()->hasLogined(), !c.loginChoices);
        clock_.advanceBy(kSloganTime);
        EXPECT_FALSE(left());
        EXPECT_EQ(nav_->topViewController(), screen_);
        window_->setRootViewController(nullptr);
    }
}

// A refused session ends as a log-out does: the refused user's cached notices and feed and
// the local flags go too, so that the next user to sign in is shown nothing of them.
TEST_F(LaunchScreenTest, ARefusedSessionClearsWhatLogOutClears) {
    ASSERT_TRUE(server_->signInAs("lin"));
    NoticeManager::sharedManager()->addToLocalNoticeList({Value::dictionary(
        {{"notiid", "31"}, {"json", R"({"notiid":"31","content":"给 lin 的通知"})"}})});
    FeedManager::sharedManager()->addToLocalFeedList({Value::dictionary(
        {{"feedid", "77"}, {"json", R"({"textcardid":"77","content":"lin 的首页卡片"})"}})});
    auto flags = SystemConfigManager::sharedManager();
    flags->setConfig(SystemConfigManager::kHasShowHintDetailPage, Value(1));
    ASSERT_EQ(cachedNotices().size(), 1u);
    ASSERT_EQ(cachedFeed().size(), 1u);

    server_->refuseNext("veskchecksession", "登录已过期，请重新登录");
    show();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_FALSE(AccountManager::sharedAccountManager()->hasLogined());
    EXPECT_TRUE(cachedNotices().empty());
    EXPECT_TRUE(cachedFeed().empty());
    EXPECT_EQ(flags->getConfig(SystemConfigManager::kHasShowHintDetailPage), Value(0))
        << "the default again";
    EXPECT_TRUE(flags->getConfig(SystemConfigManager::kLCNTime));

    // The next user's start, whose check succeeds, reads the cache into the lists.
    window_->setRootViewController(nullptr);
    ASSERT_TRUE(server_->signInAs("kestrel"));
    show();
    ASSERT_TRUE(waitFor([&] { return screen_->canJumpNow(); }));
    clock_.advanceBy(kSloganTime);
    ASSERT_TRUE(left());
    EXPECT_TRUE(NoticeManager::sharedManager()->noticeList().empty());
    EXPECT_TRUE(FeedManager::sharedManager()->feedList().empty());
}

// Each failure shows its text for its time and leaves the state the table says.
TEST_F(LaunchScreenTest, FailuresShowTheirTextAndLeaveTheirState) {
    using Step = std::function<void(LaunchScreenTest&)>;
    auto signedInWith = [](const char* endpoint, DevServerProxy::Reply reply) {
        return [endpoint, reply](LaunchScreenTest& t) {
            ASSERT_TRUE(t.server_->signInAs("lin"));
            t.server_->answerNext(endpoint, reply);
            t.show();
            ASSERT_TRUE(t.waitForCheck());
        };
    };
    auto vozoLogin = [](LaunchScreenTest& t) {
        t.show();
        t.screen_->onTapVozo();
        t.screen_->handleVozoLoginResponse(vozoAnswer(t.screen_->pendingVozoRequestID()));
    };
    auto lumechatLogin = [](LaunchScreenTest& t) {
        t.show();
        t.screen_->onTapLumechat();
        t.screen_->handleLumechatLoginResponse("code-1", t.screen_->pendingLumechatState());
    };
    const Value tokenReply =
        Value::dictionary({{"access_token", "lm-token"}, {"openid", "open-1"}});
    const Value failedReply =
        Value::dictionary({{"errorcode", 71405}, {"errmsg", "code not accepted"}});
    struct Case {
        const char* name;
        Step arrange;
        Step act;
        const char* message;
        double duration;
        std::function<void(LaunchScreenTest&)> check;
    } cases[] = {
        {"session check failed",
         signedInWith("veskchecksession", {500, "{}"}),
         {},
         LaunchScreenViewController::kNetworkErrorText,
         4.0,
         [](LaunchScreenTest& t) {
             EXPECT_TRUE(shown(t.screen_->retryView));
             EXPECT_EQ(t.screen_->retryView.lock()->alpha(), 1);
             EXPECT_TRUE(AccountManager::sharedAccountManager()->hasLogined());
             EXPECT_FALSE(shown(t.screen_->vozoLoginView));
         }},
        {"Vozo authorization not successful", [](LaunchScreenTest& t) { t.show(); },
         [](LaunchScreenTest& t) {
             t.screen_->onTapVozo();
             t.screen_->handleVozoLoginResponse(
                 vozoAnswer(t.screen_->pendingVozoRequestID(), -1));  // cancelled
         },
         LaunchScreenViewController::kVozoFailText, 2.0,
         [](LaunchScreenTest& t) {
             EXPECT_TRUE(shown(t.screen_->vozoLoginView));
             EXPECT_TRUE(t.server_->sent().empty());
         }},
        {"Vozo profile failed",
         [](LaunchScreenTest& t) {
             t.server_->answerNext("2/users/show.json", {500, "{}"});
         },
         vozoLogin, LaunchScreenViewController::kLoginFailText, 1.0,
         [](LaunchScreenTest& t) {
             EXPECT_TRUE(t.server_->sentTo("loginfromotherplatform").empty());
         }},
        {"Lumechat token refused",
         [=](LaunchScreenTest& t) {
             t.server_->answerNext("sns/oauth2/access_token",
                                   DevServerProxy::Reply::json(failedReply));
         },
         lumechatLogin, LaunchScreenViewController::kLoginFailText, 1.0,
         [](LaunchScreenTest& t) { EXPECT_TRUE(t.server_->sentTo("sns/userinfo").empty()); }},
        {"Lumechat user information refused",
         [=](LaunchScreenTest& t) {
             t.server_->answerNext("sns/oauth2/access_token",
                                   DevServerProxy::Reply::json(tokenReply));
             t.server_->answerNext("sns/userinfo", DevServerProxy::Reply::json(failedReply));
         },
         lumechatLogin, LaunchScreenViewController::kLoginFailText, 1.0,
         [](LaunchScreenTest& t) {
             EXPECT_EQ(t.server_->sentTo("sns/userinfo").size(), 1u);
             EXPECT_TRUE(t.server_->sentTo("loginfromotherplatform").empty());
         }},
        {"Lumechat token call failed in transport",
         [](LaunchScreenTest& t) {
             AppSettings::setString(AppSettings::kLumechatAPIBaseURL, "http://127.0.0.1:1/");
             t.server_->clearSent();
         },
         lumechatLogin, LaunchScreenViewController::kLoginFailText, 1.0,
         [](LaunchScreenTest& t) {
             EXPECT_TRUE(t.server_->sent().empty());
             AppSettings::setString(AppSettings::kLumechatAPIBaseURL, t.server_->baseURL());
         }},
        {"server login refused",
         [](LaunchScreenTest& t) {
             t.server_->answerNext(
                 "2/users/show.json",
                 DevServerProxy::Reply::json(Value::dictionary({{"name", "Orion"}})));
             t.server_->refuseNext("loginfromotherplatform", "账号已停用");
         },
         vozoLogin, "账号已停用", 2.0,
         [](LaunchScreenTest& t) {
             EXPECT_FALSE(AccountManager::sharedAccountManager()->hasLogined());
             EXPECT_FALSE(t.left());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.restart();
        AccountManager::sharedAccountManager()->clearData();
        server_->clearSent();
        c.arrange(*this);
        if (c.act) c.act(*this);
        ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
        EXPECT_EQ(notices(), std::vector<std::string>{c.message});
        EXPECT_FALSE(progressShown());
        c.check(*this);
        clock_.advanceBy(c.duration - 0.05);
        EXPECT_FALSE(notices().empty()) << "still shown";
        clock_.advanceBy(0.4);  // its time and the fade
        EXPECT_TRUE(notices().empty());
        EXPECT_FALSE(left());
        window_->setRootViewController(nullptr);
    }
}

// A check refused with status 400 ends the session: the account is cleared and the login
// choices come back under the server's text; a retry after a failure in transport checks
// again and goes on.
TEST_F(LaunchScreenTest, ARefusedSessionEndsItAndARetryChecksAgain) {
    auto lin = server_->signInAs("lin");
    ASSERT_TRUE(lin);
    server_->refuseNext("veskchecksession", "登录已过期，请重新登录");
    show();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string>{"登录已过期，请重新登录"});
    EXPECT_FALSE(AccountManager::sharedAccountManager()->hasLogined());
    EXPECT_FALSE(shown(screen_->retryView));
    EXPECT_TRUE(shown(screen_->vozoLoginView));
    EXPECT_TRUE(shown(screen_->veskLoginLabel));
    clock_.advanceBy(kSloganTime);
    EXPECT_FALSE(left()) << "nobody is signed in";

    device_.restart();
    ASSERT_TRUE(server_->signInAs("lin"));
    server_->answerNext("veskchecksession", {502, "{}"});
    show();
    ASSERT_TRUE(waitFor([&] { return shown(screen_->retryView); }));
    clock_.advanceBy(kSloganTime);
    EXPECT_FALSE(left());
    server_->clearSent();
    screen_->retryCheckSession();
    EXPECT_FALSE(shown(screen_->retryView));
    ASSERT_TRUE(waitFor([&] { return left(); })) << "the slogan had finished";
    ASSERT_EQ(server_->sentTo("veskchecksession").size(), 1u);
    EXPECT_EQ(server_->sentTo("veskchecksession")[0].fields.at("e"), "lin@vesk.test");
}

// The inline form: empty fields send nothing; a login makes the server's user and books the
// account and leaves a second later. The e-mail screen's login leaves at once on return.
TEST_F(LaunchScreenTest, EmailLoginsMakeTheAccountAndLeave) {
    show();
    auto mail = screen_->tfield_mail.lock();
    auto password = screen_->tfield_password.lock();
    EXPECT_FALSE(shown(screen_->veskLoginView));
    mail->setText("lin@vesk.test");
    screen_->onFinishVeskLoginInput();
    clock_.advanceBy(1);
    EXPECT_TRUE(server_->sent().empty());

    password->setText(seededPassword("lin@vesk.test"));
    screen_->tfield_nickname.lock()->setText("林");
    screen_->btn_veskLogin.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(progressShown());
    ASSERT_TRUE(waitFor([&] { return !server_->sentTo("vesklogin").empty(); }));
    ASSERT_TRUE(
        waitFor([&] { return !AccountManager::sharedAccountManager()->myBooks().empty(); }));
    const SentRequest sent = server_->sentTo("vesklogin")[0];
    EXPECT_EQ(sent.fields.at("ac"), "lin@vesk.test");
    auto accounts = AccountManager::sharedAccountManager();
    EXPECT_EQ(accounts->mySelf()->uid, "1");
    EXPECT_EQ(accounts->mySelf()->acType, User::kAccountOwn);
    EXPECT_EQ(accounts->myBooks().size(), 2u);
    clock_.advanceBy(0.9);
    EXPECT_FALSE(left());
    clock_.advanceBy(0.2);
    EXPECT_TRUE(left());
    EXPECT_FALSE(progressShown());

    // The e-mail screen: presented from the label; its login sets "ToDo_HLAJNow".
    device_.restart();
    AccountManager::sharedAccountManager()->clearData();
    std::shared_ptr<UIViewController> made;
    auto previous = AppScreens::setEmailLoginMaker([&] {
        made = std::make_shared<UIViewController>();
        return made;
    });
    show();
    screen_->onTapVesk();
    clock_.advanceBy(1);
    ASSERT_TRUE(made);
    EXPECT_EQ(screen_->presentedViewController()->childViewControllers().front(), made);
    GlobalToDo::addToDo(GlobalToDo::kHLAJNow, Value(1));
    screen_->dismissViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(left());
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow)) << "taken";
    AppScreens::setEmailLoginMaker(std::move(previous));
}

TEST_F(LaunchScreenTest, OffersLumechatOnlyWhenItsAppIsInstalled) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        device_.restart();
        AccountManager::sharedAccountManager()->clearData();
        LMApi::registerApp(AppSettings::lumechatAppId());
        std::optional<LumechatPeerApp> lumechat;
        if (installed) lumechat.emplace();
        show();
        EXPECT_EQ(AppContext::isLumechatInstalled(), installed);
        EXPECT_EQ(shown(screen_->lumechatLoginView), installed);
        EXPECT_TRUE(shown(screen_->vozoLoginView));
        EXPECT_TRUE(shown(screen_->veskLoginLabel));
        EXPECT_EQ(screen_->vozoLoginView.lock()->layer()->cornerRadius(), 4.0);
        window_->setRootViewController(nullptr);
    }
}

// A tap sends a request with a fresh 32-hex-digit state; only an answer with the state of
// the request under way counts, once. The user information makes the Lumechat user (the
// small avatar ends in "132"), whom the server then logs in.
TEST_F(LaunchScreenTest, LumechatLoginCountsOnlyItsOwnStateOnceAndMakesTheUser) {
    LumechatPeerApp lumechat;
    show();
    screen_->onTapLumechat();
    const auto first = screen_->pendingLumechatState();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    screen_->onTapLumechat();
    const auto state = screen_->pendingLumechatState();
    EXPECT_NE(state, first);
    settle();
    EXPECT_EQ(lumechat.openedURLs().size(), 2u) << "each tap asks the Lumechat app";

    screen_->handleLumechatLoginResponse("code-old", first);
    screen_->handleLumechatLoginResponse("code-none", std::nullopt);
    clock_.advanceBy(1);
    EXPECT_TRUE(server_->sent().empty()) << "answers to other requests";

    server_->answerNext("sns/oauth2/access_token",
                        DevServerProxy::Reply::json(Value::dictionary(
                            {{"access_token", "lm-token"}, {"openid", "open-3"}})));
    server_->answerNext("sns/userinfo", DevServerProxy::Reply::json(Value::dictionary({
                                            {"unionid", "union-3"},
                                            {"nickname", "南风"},
                                            {"sex", 1},
                                            {"headimgurl", "http://img.lumechat.test/head/3/0"},
                                        })));
    server_->answerNext(
        "loginfromotherplatform",
        DevServerProxy::Reply::json(Value::dictionary({
            {"user", Value::dictionary({{"uid", "3"}, {"username", "南风"}})},
            {"booklist", Value::array({Value::dictionary({{"bookid", "4"}, {"bookname", "风"}})})},
        })));
    screen_->handleLumechatLoginResponse("code-1", state);
    screen_->handleLumechatLoginResponse("code-1", state);  // the same answer again
    ASSERT_TRUE(waitFor([&] { return !server_->sentTo("loginfromotherplatform").empty(); }));
    ASSERT_TRUE(
        waitFor([&] { return AccountManager::sharedAccountManager()->mySelf()->uid == "3"; }));

    ASSERT_EQ(server_->sentTo("sns/oauth2/access_token").size(), 1u);
    const SentRequest token = server_->sentTo("sns/oauth2/access_token")[0];
    EXPECT_EQ(token.fields.at("code"), "code-1");
    EXPECT_EQ(token.fields.at("appid"), AppSettings::lumechatAppId());
    EXPECT_EQ(token.fields.at("grant_type"), "authorization_code");
    const SentRequest info = server_->sentTo("sns/userinfo")[0];
    EXPECT_EQ(info.fields.at("access_token"), "lm-token");
    EXPECT_EQ(info.fields.at("openid"), "open-3");
    const SentRequest login = server_->sentTo("loginfromotherplatform")[0];
    EXPECT_EQ(login.fields.at("actype"), "2");
    EXPECT_EQ(login.fields.at("username"), "南风");
    EXPECT_EQ(login.fields.at("gender"), "M");
    EXPECT_EQ(login.fields.at("accesstoken"), "lm-token");

    auto me = AccountManager::sharedAccountManager()->mySelf();
    EXPECT_EQ(me->acType, User::kAccountLumechat);
    EXPECT_EQ(me->platUid, "union-3");
    EXPECT_EQ(me->largeAvatarPath, "http://img.lumechat.test/head/3/0");
    EXPECT_EQ(me->smallAvatarPath, "http://img.lumechat.test/head/3/132");
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks().size(), 1u);
    clock_.advanceBy(1.1);
    EXPECT_TRUE(left());
}

// A login while the splash picture shows (its taps reach the login choices beneath): the
// screen stays until the picture has faded out (4.3 s), then leaves for the main tabs with
// the progress panel gone, whether the login came before or after the slogan finished.
TEST_F(LaunchScreenTest, ALoginDuringTheSplashLeavesWhenThePictureHasGone) {
    struct Case {
        const char* name;
        double loginAt;               // seconds after showing
        std::function<void()> logIn;  // returns once the account is made
    };
    const auto inlineForm = [this] {
        screen_->tfield_mail.lock()->setText("lin@vesk.test");
        screen_->tfield_password.lock()->setText(seededPassword("lin@vesk.test"));
        screen_->onFinishVeskLoginInput();
        ASSERT_TRUE(
            waitFor([] { return !AccountManager::sharedAccountManager()->myBooks().empty(); }));
    };
    const auto vozo = [this] {
        screen_->onTapVozo();
        server_->answerNext("2/users/show.json",
                            DevServerProxy::Reply::json(Value::dictionary({{"name", "Orion"}})));
        server_->answerNext(
            "loginfromotherplatform",
            DevServerProxy::Reply::json(Value::dictionary(
                {{"user", Value::dictionary({{"uid", "4"}, {"username", "Orion"}})}})));
        screen_->handleVozoLoginResponse(vozoAnswer(screen_->pendingVozoRequestID()));
        ASSERT_TRUE(
            waitFor([] { return AccountManager::sharedAccountManager()->mySelf()->uid == "4"; }));
    };
    // The e-mail screen: its login sets "ToDo_HLAJNow", which this screen takes on return.
    const auto emailScreen = [this] {
        auto previous =
            AppScreens::setEmailLoginMaker([] { return std::make_shared<UIViewController>(); });
        screen_->onTapVesk();
        clock_.advanceBy(0.5);
        ASSERT_TRUE(screen_->presentedViewController());
        ASSERT_TRUE(server_->signInAs("lin"));
        GlobalToDo::addToDo(GlobalToDo::kHLAJNow, Value(1));
        screen_->dismissViewControllerAnimated(false);
        settle();
        EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow)) << "taken";
        AppScreens::setEmailLoginMaker(std::move(previous));
    };
    const Case cases[] = {
        {.name = "inline form, before the slogan ends", .loginAt = 0.5, .logIn = inlineForm},
        {.name = "inline form, after the slogan", .loginAt = kSloganTime, .logIn = inlineForm},
        {.name = "Vozo, after the slogan", .loginAt = kSloganTime, .logIn = vozo},
        {.name = "the e-mail screen, after the slogan",
         .loginAt = kSloganTime,
         .logIn = emailScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.restart();
        AccountManager::sharedAccountManager()->clearData();
        placeSplashPicture();
        show();
        const NSTimeInterval shown = clock_.now();
        ASSERT_TRUE(screen_->isShowingSplash());
        clock_.advanceBy(c.loginAt);
        c.logIn();
        if (HasFatalFailure()) return;
        clock_.advanceTo(shown + 4.25);
        EXPECT_FALSE(left()) << "the picture is still fading";
        clock_.advanceTo(shown + 4.35);
        EXPECT_FALSE(screen_->isShowingSplash());
        EXPECT_TRUE(left()) << "the main tabs are uncovered";
        EXPECT_FALSE(progressShown());
        clock_.advanceBy(1);  // the fade
        EXPECT_EQ(nav_->viewControllers().size(), 1u);
        window_->setRootViewController(nullptr);
    }
}

// A tap asks the library for a login; only the answer to that request counts, once: the
// answer to an older login, the share composer's closing (an authorization response that
// names no request) and the same answer again reach nobody.
TEST_F(LaunchScreenTest, VozoLoginCountsOnlyTheAnswerToItsOwnRequestOnce) {
    show();
    screen_->onTapVozo();
    const auto first = screen_->pendingVozoRequestID();
    ASSERT_TRUE(first);
    screen_->onTapVozo();
    const auto pending = screen_->pendingVozoRequestID();
    ASSERT_TRUE(pending);
    EXPECT_NE(pending, first);
    ASSERT_EQ(vozoScreens_.size(), 2u);
    EXPECT_EQ(vozoScreens_[1], "VZSDKAuthorizeWebViewController");
    auto request = std::dynamic_pointer_cast<VZAuthorizeRequest>(vozoRequests_[1]);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->requestID, pending);
    EXPECT_EQ(request->scope, "all");
    EXPECT_EQ(request->redirectURI, server_->baseURL() + "oauth2/default.html");

    for (const auto& other : {vozoAnswer(first, -1), vozoAnswer(std::nullopt, -1),
                              vozoAnswer(first), vozoAnswer(std::nullopt)}) {
        screen_->handleVozoLoginResponse(other);
    }
    clock_.advanceBy(1);
    EXPECT_TRUE(notices().empty());
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(server_->sent().empty());
    EXPECT_EQ(screen_->pendingVozoRequestID(), pending) << "still waiting";

    screen_->handleVozoLoginResponse(vozoAnswer(pending, -1));
    EXPECT_EQ(notices(), std::vector<std::string>{"失败，请重试"});
    EXPECT_FALSE(screen_->pendingVozoRequestID());
    clock_.advanceBy(3);
    screen_->handleVozoLoginResponse(vozoAnswer(pending));
    clock_.advanceBy(1);
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(server_->sent().empty()) << "answered already";
}

// A Vozo login reads the profile with the response's token and uid, then logs in at the
// server with the Vozo user it made.
TEST_F(LaunchScreenTest, VozoLoginReadsTheProfileAndLogsIn) {
    show();
    screen_->onTapVozo();
    server_->answerNext("2/users/show.json",
                        DevServerProxy::Reply::json(Value::dictionary({
                            {"name", "Orion"},
                            {"gender", "m"},
                            {"profile_image_url", "http://tp.vozo.test/50/4.jpg"},
                            {"avatar_large", "http://tp.vozo.test/180/4.jpg"},
                        })));
    server_->answerNext("loginfromotherplatform",
                        DevServerProxy::Reply::json(Value::dictionary({
                            {"user", Value::dictionary({{"uid", "4"}, {"username", "Orion"}})},
                        })));
    screen_->handleVozoLoginResponse(vozoAnswer(screen_->pendingVozoRequestID()));
    EXPECT_TRUE(progressShown());
    ASSERT_TRUE(
        waitFor([&] { return AccountManager::sharedAccountManager()->mySelf()->uid == "4"; }));
    const SentRequest profile = server_->sentTo("2/users/show.json")[0];
    EXPECT_EQ(profile.fields.at("access_token"), "vz-token");
    EXPECT_EQ(profile.fields.at("uid"), "5283916472");
    const SentRequest login = server_->sentTo("loginfromotherplatform")[0];
    EXPECT_EQ(login.fields.at("actype"), "3");
    EXPECT_EQ(login.fields.at("username"), "Orion");
    auto me = AccountManager::sharedAccountManager()->mySelf();
    EXPECT_EQ(me->smallAvatarPath, "http://tp.vozo.test/50/4.jpg");
    EXPECT_EQ(me->largeAvatarPath, "http://tp.vozo.test/180/4.jpg");
    EXPECT_EQ(me->gender, 'M');
    clock_.advanceBy(1.1);
    EXPECT_TRUE(left());
}

TEST_F(LaunchScreenTest, PictureSignedOut) {
    LumechatPeerApp lumechat;
    show();
    clock_.advanceBy(kSloganTime);
    auto image = window_->renderImage();
    writePicture(*image, "LaunchScreenSignedOut.png");
    const CGRect vozo = screen_->vozoLoginView.lock()->frame();
    EXPECT_FALSE(colorsNear(pixelAt(*image, vozo.midX(), vozo.minY() + 3), 0xFFFFFFFF, 10));
}

// The retry view's text under the slogan, the network notice above the icon, and no login
// choice where the signed-out screen shows them.
TEST_F(LaunchScreenTest, PictureSignedInWithTheRetryView) {
    ASSERT_TRUE(server_->signInAs("lin"));
    server_->answerNext("veskchecksession", {503, "{}"});
    show();
    ASSERT_TRUE(waitFor([&] { return shown(screen_->retryView); }));
    clock_.advanceBy(kSloganTime);  // the slogan shown whole, the notice still up
    auto image = window_->renderImage();
    writePicture(*image, "LaunchScreenRetry.png");

    auto retry = screen_->retryView.lock();
    const CGRect retryFrame = retry->convertRectToView(retry->bounds(), nullptr);
    EXPECT_GT(launchPictureInk(*image, retryFrame), 100) << "\"点击重试\" is drawn";
    const CGRect slogan = screen_->shineLabel.lock()->frame();
    EXPECT_GT(launchPictureInk(*image, slogan), 100) << "the slogan is drawn";
    EXPECT_FALSE(retryFrame.intersects(slogan));
    const CGRect lumechat = screen_->lumechatLoginView.lock()->frame();
    const CGRect vozo = screen_->vozoLoginView.lock()->frame();
    EXPECT_EQ(launchPictureInk(*image, lumechat), 0) << "no Lumechat choice";
    EXPECT_EQ(launchPictureInk(*image, CGRect{vozo.minX(), vozo.minY(), 40, vozo.size.height}), 0)
        << "no Vozo choice";

    EXPECT_EQ(notices(), std::vector<std::string>{"网络出错，请重试 :("});
    std::shared_ptr<UIView> box;
    for (const auto& view : window_->subviews())
        if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
            box = notice->innerView.lock();
    ASSERT_TRUE(box);
    const CGRect noticeFrame = box->convertRectToView(box->bounds(), nullptr);
    const CGRect icon = screen_->launch_appIcon.lock()->frame();
    EXPECT_LE(noticeFrame.maxY(), icon.minY()) << "above the icon";
    const uint32_t panel = pixelAt(*image, noticeFrame.minX() + 6, noticeFrame.midY());
    for (int shift : {0, 8, 16}) EXPECT_LT((panel >> shift) & 0xFF, 0x80u) << "a dark panel";
    EXPECT_GT(launchPictureInk(*image, noticeFrame),
              noticeFrame.size.width * noticeFrame.size.height)
        << "most of the panel is dark";
}

}  // namespace
