// Logins through the Lumechat and Vozo apps on the phone (the peer apps), their services'
// token calls and the local server, with the launch screen of a launched app on the
// virtual clock. Groups: Lumechat as a seeded user and as a newcomer (the small picture
// rule); Lumechat's "errorcode" in either reply; answers that do not belong to the request
// (a wrong or replayed state) and a code that was spent; Vozo as a seeded user and a
// cancelled authorization.
#include <gtest/gtest.h>
#include <httplib.h>

#include "app/AccountManager.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/LaunchScreenViewController.h"
#include "app/User.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "shell/peers/PeerApps.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/DevServerProxy.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVTextProgressView.h"

namespace {

// The scheme, host and port of an address.
std::string loginFlowOrigin(const std::string& url) {
    return url.substr(0, url.find('/', url.find("//") + 2));
}

// The value of a query parameter of a URL, as written.
std::string loginFlowQueryValue(const std::string& url, std::string_view name) {
    const size_t question = url.find('?');
    if (question == std::string::npos) return {};
    for (const std::string& pair :
         NSString::componentsSeparatedByString(url.substr(question + 1), "&")) {
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, name) == 0)
            return pair.substr(equals + 1);
    }
    return {};
}

}  // namespace

class OutsideLoginFlowTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        // The apps ask their services on the server directly; the app's own calls go
        // through the proxy, which records them and can answer for the services.
        peers_ = startPeerApps(server_->devServerURL());
        ASSERT_TRUE(peers_);
        const std::string proxy = loginFlowOrigin(server_->baseURL());
        set(AppSettings::kLumechatAPIBaseURL, proxy + "/lumechat");
        set(AppSettings::kVozoAPIBaseURL, proxy + "/vozo");
        quietVozoAid();  // not asked of Vozo's own service at launch
        delegate_ = std::make_shared<AppDelegate>();
        app_ = UIApplication::launchApplication(delegate_, {});
        settle();
        ASSERT_TRUE(launchScreen());
    }
    void TearDown() override {
        clock_.advanceBy(10);  // notices and transitions run out
        delegate_.reset();
        app_.reset();
        peers_.reset();
        for (auto& [key, value] : previous_) AppSettings::setString(key, value);
        VozovAVA::hooks() = {};
        server_.reset();
        UIKitTest::TearDown();
    }
    void set(const char* key, std::string value) {
        auto before = AppSettings::setString(key, std::move(value));
        if (!previous_.count(key)) previous_[key] = std::move(before);
    }

    std::shared_ptr<LaunchScreenViewController> launchScreen() const {
        return delegate_->launchScreenViewController();
    }
    static std::shared_ptr<User> me() { return AccountManager::sharedAccountManager()->mySelf(); }
    static bool signedIn() { return AccountManager::sharedAccountManager()->hasLogined(); }

    // The texts of the notices on the key window.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        auto window = UIApplication::sharedApplication()->keyWindow();
        if (!window) return texts;
        for (const auto& view : window->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }
    bool progressShown() const {
        return QVTextProgressView::sharedProgressView()->superview() != nullptr;
    }

    // Runs until the login has ended one way or the other (real time: the apps and the
    // services answer over the network).
    void waitForTheLoginToEnd() {
        EXPECT_TRUE(clock_.runUntil([&] { return signedIn() || !notices().empty(); }, 60));
        settle();
    }

    std::unique_ptr<DevServerProxy> server_;
    std::unique_ptr<PeerApps> peers_;
    std::shared_ptr<AppDelegate> delegate_;
    std::shared_ptr<UIApplication> app_;
    std::map<std::string, std::optional<std::string>> previous_;
};

// ---- Lumechat ----

// The small picture is the service's picture address with its last character ("0", the
// size) replaced by "132"; a newcomer's account keeps both addresses, and both load.
TEST_F(OutsideLoginFlowTest, LumechatSignsInTheApprovedAccountsUser) {
    struct Case {
        const char* account;
        const char* uid;  // empty: a new user
        const char* name;
        const char* platuid;
    };
    const Case cases[] = {{"lin", "1", "林间", "lmu-lin-0001"},
                          {"newcomer", "", "晓雾", "lmu-newcomer-0009"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        AccountManager::sharedAccountManager()->clearData();
        DevServerProxy::signOut();
        server_->clearSent();
        peers_->lumechat().approveLoginsAs(server_->devServerURL(), c.account);
        ASSERT_FALSE(launchScreen()->lumechatLoginView.lock()->isHidden());
        launchScreen()->onTapLumechat();
        waitForTheLoginToEnd();
        ASSERT_TRUE(signedIn()) << ::testing::PrintToString(notices());
        EXPECT_TRUE(notices().empty());
        if (*c.uid) {
            EXPECT_EQ(me()->uid, c.uid);
        } else {
            EXPECT_FALSE(me()->uid.empty());
        }
        EXPECT_EQ(me()->userName, c.name);
        EXPECT_EQ(me()->acType, User::kAccountLumechat);
        EXPECT_EQ(me()->platUid, c.platuid);

        const std::vector<SentRequest> token = server_->sentTo("/lumechat/sns/oauth2/access_token");
        ASSERT_EQ(token.size(), 1u);
        EXPECT_EQ(token[0].fields.at("appid"), AppSettings::lumechatAppId());
        EXPECT_EQ(token[0].fields.at("grant_type"), "authorization_code");
        EXPECT_EQ(server_->sentTo("/lumechat/sns/userinfo").size(), 1u);
        const std::vector<SentRequest> login = server_->sentTo("loginfromotherplatform");
        ASSERT_EQ(login.size(), 1u);
        const std::string large = login[0].fields.at("largeavatar");
        const std::string small = login[0].fields.at("smallavatar");
        ASSERT_TRUE(large.ends_with("/0")) << large;
        EXPECT_EQ(small, large.substr(0, large.size() - 1) + "132");
        if (!*c.uid) {
            EXPECT_EQ(me()->smallAvatarPath, small);
            EXPECT_EQ(me()->largeAvatarPath, large);
            std::vector<std::shared_ptr<UIImage>> pictures;
            for (const std::string& url : {small, large}) {
                httplib::Client client(loginFlowOrigin(url));
                httplib::Result got = client.Get(url.substr(loginFlowOrigin(url).size()));
                ASSERT_TRUE(got && got->status == 200) << url;
                pictures.push_back(UIImage::imageWithData(Data::fromString(got->body)));
                ASSERT_TRUE(pictures.back()) << url;
            }
            EXPECT_LT(pictures[0]->size().width, pictures[1]->size().width);
        }
    }
}

// A refusal inside either reply of the service ends the login with the failure notice:
// an app secret the service does not know, a code the service already traded, and an
// "errorcode" in the profile reply.
TEST_F(OutsideLoginFlowTest, LumechatErrorcodeInEitherReplyFailsTheLogin) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        size_t profileCalls;
    };
    const std::string secret =
        AppSettings::stringForKey(AppSettings::kLumechatAppSecret).value_or("");
    const Case cases[] = {
        {"wrong secret",
         [&] { set(AppSettings::kLumechatAppSecret, "00000000000000000000000000000000"); }, 0},
        {"profile refused",
         [&] {
             server_->answerNext("/lumechat/sns/userinfo",
                                 DevServerProxy::Reply::json(Value::dictionary(
                                     {{"errorcode", 71403}, {"errmsg", "openid does not match"}})));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(AppSettings::kLumechatAppSecret, secret);
        server_->clearSent();
        c.prepare();
        launchScreen()->onTapLumechat();
        waitForTheLoginToEnd();
        EXPECT_FALSE(signedIn());
        EXPECT_EQ(notices(), std::vector<std::string>{LaunchScreenViewController::kLoginFailText});
        EXPECT_FALSE(progressShown());
        EXPECT_EQ(server_->sentTo("/lumechat/sns/userinfo").size(), c.profileCalls);
        EXPECT_TRUE(server_->sentTo("loginfromotherplatform").empty());
        clock_.advanceBy(2);  // the notice goes
        ASSERT_TRUE(notices().empty());
    }
}

// The Lumechat app's answer counts only with the state of the request under way, and only
// once; a code the service already traded fails at the service.
TEST_F(OutsideLoginFlowTest, LumechatAnswersOutsideTheRequestAreIgnored) {
    // The Lumechat app takes the requests but leaves answering to the test.
    peers_->lumechat().setAnswer([](const NSURL&) {});
    auto mintCode = [&] {
        httplib::Client client(loginFlowOrigin(server_->devServerURL()));
        httplib::Result r = client.Post(
            "/lumechat/app/authorize",
            httplib::Params{{"appid", AppSettings::lumechatAppId()}, {"account", "kestrel"}});
        EXPECT_TRUE(r && r->status == 200);
        if (!r) return std::string();
        return NSJSONSerialization::JSONObjectWithData(r->body)
            .value_or(Value())["code"]
            .stringValue();
    };
    auto answer = [&](const std::string& code, const std::optional<std::string>& state) {
        std::string url = AppSettings::lumechatAppId() + "://oauth?code=" + code;
        if (state) url += "&state=" + *state;
        ASSERT_TRUE(LumechatPeerApp::openURL(url));
        settle();
    };
    auto tokenCalls = [&] { return server_->sentTo("/lumechat/sns/oauth2/access_token").size(); };

    launchScreen()->onTapLumechat();
    ASSERT_TRUE(clock_.runUntil([&] { return peers_->lumechat().openedURLs().size() == 1; }));
    const std::string asked = peers_->lumechat().openedURLs()[0];
    const std::string state = loginFlowQueryValue(asked, "state");
    ASSERT_EQ(state.size(), 32u) << asked;  // 16 random bytes, hex
    const std::string code = mintCode();
    ASSERT_FALSE(code.empty());

    answer(code, "123");         // another request's state
    answer(code, std::nullopt);  // none
    EXPECT_EQ(tokenCalls(), 0u);
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(notices().empty());

    answer(code, state);
    waitForTheLoginToEnd();
    ASSERT_TRUE(signedIn()) << ::testing::PrintToString(notices());
    EXPECT_EQ(me()->uid, "2");  // Kestrel
    EXPECT_EQ(tokenCalls(), 1u);
    answer(code, state);  // the same answer again
    EXPECT_EQ(tokenCalls(), 1u);

    // A new request answered with the code already traded.
    AccountManager::sharedAccountManager()->clearData();
    DevServerProxy::signOut();
    launchScreen()->onTapLumechat();
    ASSERT_TRUE(clock_.runUntil([&] { return peers_->lumechat().openedURLs().size() == 2; }));
    answer(code, loginFlowQueryValue(peers_->lumechat().openedURLs()[1], "state"));
    waitForTheLoginToEnd();
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(tokenCalls(), 2u);
    EXPECT_EQ(notices(), std::vector<std::string>{LaunchScreenViewController::kLoginFailText});
    EXPECT_TRUE(server_->sentTo("/lumechat/sns/userinfo").size() == 1u);
}

// ---- Vozo ----

TEST_F(OutsideLoginFlowTest, VozoSignsInTheApprovedAccountsUser) {
    peers_->vozo().approveLoginsAs(server_->devServerURL(), "orion");
    launchScreen()->onTapVozo();
    waitForTheLoginToEnd();
    ASSERT_TRUE(signedIn()) << ::testing::PrintToString(notices());
    EXPECT_EQ(me()->uid, "4");
    EXPECT_EQ(me()->userName, "Orion");
    EXPECT_EQ(me()->acType, User::kAccountVozo);
    EXPECT_EQ(me()->platUid, "5820014");
    ASSERT_TRUE(me()->expirationDate);
    EXPECT_GT(me()->expirationDate->timeIntervalSince1970, clock_.wallTime());

    const std::vector<SentRequest> show = server_->sentTo("/vozo/2/users/show.json");
    ASSERT_EQ(show.size(), 1u);
    EXPECT_EQ(show[0].fields.at("uid"), "5820014");
    const std::vector<SentRequest> login = server_->sentTo("loginfromotherplatform");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].fields.at("accesstoken"), show[0].fields.at("access_token"));
    EXPECT_EQ(login[0].fields.at("gender"), "M");
    EXPECT_TRUE(login[0].fields.at("smallavatar").ends_with("seed-avatar-4-s.png"));
    EXPECT_TRUE(login[0].fields.at("largeavatar").ends_with("seed-avatar-4.png"));

    // A second after the server's login the main tabs come up.
    clock_.advanceBy(LaunchScreenViewController::kLoginJumpDelay + 0.5);
    EXPECT_NE(delegate_->rootNav()->topViewController(), launchScreen());
}

TEST_F(OutsideLoginFlowTest, CancelledVozoAuthorizationSaysSoAndSignsInNobody) {
    peers_->vozo().declineLogins();
    clock_.advanceBy(2.6);  // the slogan has shone in whole
    launchScreen()->onTapVozo();
    waitForTheLoginToEnd();
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(notices(), std::vector<std::string>{LaunchScreenViewController::kVozoFailText});
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(server_->sentTo("/vozo/2/users/show.json").empty());
    EXPECT_TRUE(server_->sentTo("loginfromotherplatform").empty());
    EXPECT_EQ(delegate_->rootNav()->topViewController(), launchScreen());
    EXPECT_FALSE(launchScreen()->vozoLoginView.lock()->isHidden());  // the choices stay
    clock_.advanceBy(0.5);
    auto window = UIApplication::sharedApplication()->keyWindow();
    ASSERT_TRUE(window);
    writePicture(*window->renderImage(), "OutsideLoginVozoCancelled.png");
}
