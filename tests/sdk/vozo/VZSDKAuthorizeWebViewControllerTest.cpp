// Login without the Vozo app, end to end: the application sends a VZAuthorizeRequest, the
// facade presents the authorization screen, the fake service's authorize page loads in the
// browser engine, and taps on its links lead to the redirect URI; the answer comes back
// through the application's URL hook. Groups: the authorize page's address and a granted
// login (with the picture of the screen, its bar half way); refusals, the fragment over
// the query, half pairs and foreign addresses.
#include <gtest/gtest.h>

#include "platform/uikit/CALayer.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/ui/VZSDKAuthorizeWebViewController.h"
#include "sdk/vozo/ui/VZSDKWebViewProgressView.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"

class VZSDKAuthorizeWebViewControllerTest : public VozoWebScreenTest {
protected:
    void SetUp() override {
        VozoWebScreenTest::SetUp();
        redirect_ = server_->url("/cb");
        const std::vector<std::pair<std::string, std::string>> links = {
            {"grant", redirect_ +
                          "#access_token=2.00tok&expires_in=3600&uid=1404376560&refresh_token=r1"
                          "&remind_in=99"},
            {"deny",
             redirect_ +
                 "?error=access_denied&error_code=36106&error_description=%E6%8B%92%E7%BB%9D"},
            {"both", redirect_ + "?error=e&error_code=1#access_token=t7&expires_in=60&uid=7"},
            {"half", redirect_ + "#access_token=half"},
            {"foreign", server_->url("/elsewhere#access_token=t&expires_in=60&uid=1")},
            {"slow", server_->url("/slow")},
        };
        for (const char* path : {"/oauth2/authorize", "/cb", "/elsewhere"})
            server_->setReply(path, page("Vozo帐号登录", links));
        TestHTTPServer::Reply slow = page("Vozo帐号登录", links);
        slow.holdHead = true;
        server_->setReply("/slow", slow);
    }
    void TearDown() override {
        server_->releaseHeldReplies();
        VozoWebScreenTest::TearDown();
    }

    std::shared_ptr<VZAuthorizeRequest> login() {
        auto request = VZAuthorizeRequest::request();
        request->redirectURI = redirect_;
        request->scope = "all";
        request->setUserInfo(Value::dictionary({{"from", "login"}}));
        return request;
    }
    // Sends the request and waits for the authorize page.
    std::shared_ptr<VZSDKAuthorizeWebViewController> openLogin(
        const std::shared_ptr<VZAuthorizeRequest>& request) {
        const size_t before = server_->requestCount();
        EXPECT_TRUE(VozovAVA::sendRequest(request));
        clock_.advanceBy(1);  // the presentation slides in; a sliding view takes no touches
        auto screen = presented<VZSDKAuthorizeWebViewController>();
        EXPECT_TRUE(screen);
        if (screen) {
            EXPECT_TRUE(pageLoaded(*screen->webView(), before + 1));
            clock_.advanceBy(1);  // the bar runs to its end and goes
        }
        return screen;
    }
    // Taps the link; waits for the screen to leave or the page it leads to.
    void follow(VZSDKAuthorizeWebViewController& screen, const std::string& id) {
        const size_t before = server_->requestCount();
        ASSERT_TRUE(tapElement(*screen.webView(), id));
        ASSERT_TRUE(clock_.runUntil(
            [&] { return screen.isLeaving() || server_->requestCount() > before; }, kEngineWait))
            << id;
        if (!screen.isLeaving()) {
            ASSERT_TRUE(pageLoaded(*screen.webView(), before + 1));
        }
    }
    std::string lastPath() const { return server_->requests().back().path; }

    std::string redirect_;
};

TEST_F(VZSDKAuthorizeWebViewControllerTest, AGrantedLoginAnswersWithTheTokenAndItsExpiry) {
    auto request = login();
    auto screen = openLogin(request);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationItem()->title(), "Vozo登录");

    // The authorize page, with the request's and the library's values, in this order.
    const TestHTTPServer::Request asked = server_->requests()[0];
    EXPECT_EQ(asked.path, "/oauth2/authorize");
    const std::string bundle = VozovAVA3rdApp::currentApp()->bundleID.value_or("");
    std::string expected =
        "response_type=code&version=003133000&client_id=3718&redirect_uri=" +
        CFURL::createStringByAddingPercentEscapes(redirect_, "", "!*'();:@&=+$,/?%#[]") +
        "&scope=all";
    if (!bundle.empty()) expected += "&packagename=" + bundle;
    expected += "&key_hash=" + VozovAVA::hashKey();
    EXPECT_EQ(asked.query, expected);
    EXPECT_FALSE(asked.header("X-User-Agent"));  // this page goes without it

    // A slow page: the picture shows the screen with its bar part way.
    ASSERT_TRUE(tapElement(*screen->webView(), "slow"));
    ASSERT_TRUE(clock_.runUntil([&] { return screen->webView()->internalWebView()->isLoading(); },
                                kEngineWait));
    clock_.advanceBy(0.6);  // about half the bar
    window_->layoutIfNeeded();
    auto shot = window_->renderImage();
    writePicture(*shot, "VZSDKAuthorizeWebViewController-loading.png");
    const double shown = screen->webView()
                             ->progressView()
                             ->fillView()
                             ->layer()
                             ->presentationLayer()
                             ->bounds()
                             .size.width;
    EXPECT_GT(shown, 375 * 0.35);
    EXPECT_LT(shown, 375 * 0.65);
    EXPECT_EQ(pixelAt(*shot, 10, 65), 0xFF4D90FEu);   // the bar, just under the navigation bar
    EXPECT_NE(pixelAt(*shot, 370, 65), 0xFF4D90FEu);  // not yet at its end
    // The engine may show the load started before the request reaches the server: a
    // release before it arrives would leave it held for good.
    ASSERT_TRUE(server_->waitForRequestCount(2));
    server_->releaseHeldReplies();
    ASSERT_TRUE(pageLoaded(*screen->webView(), 2));

    // The redirect with the token: refused, the screen leaves, then the answer comes.
    const NSTimeInterval caught = clock_.wallTime();
    const size_t before = server_->requestCount();
    follow(*screen, "grant");
    EXPECT_TRUE(screen->isLeaving());
    EXPECT_TRUE(app_->responses.empty());
    finishLeaving();
    EXPECT_EQ(server_->requestCount(), before);  // the redirect URI never loads
    EXPECT_FALSE(root_->presentedViewController());
    ASSERT_EQ(app_->responses.size(), 1u);
    auto answer = std::dynamic_pointer_cast<VZAuthorizeResponse>(app_->responses[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusCode, VZResponseStatusCodeSuccess);
    EXPECT_EQ(answer->requestID, request->requestID);
    EXPECT_EQ(answer->userID, "1404376560");
    EXPECT_EQ(answer->accessToken, "2.00tok");
    EXPECT_EQ(answer->refreshToken, "r1");
    ASSERT_TRUE(answer->expirationDate);
    EXPECT_DOUBLE_EQ(answer->expirationDate->timeIntervalSince1970, caught + 3600);
    EXPECT_EQ(answer->requestUserInfo, Value::dictionary({{"from", "login"}}));
}

TEST_F(VZSDKAuthorizeWebViewControllerTest, OnlyWholePairsAtTheRedirectURIAnswer) {
    auto request = login();
    auto screen = openLogin(request);
    ASSERT_TRUE(screen);

    // A token pair on another address loads as a page; so does half a pair at the URI.
    follow(*screen, "foreign");
    EXPECT_EQ(lastPath(), "/elsewhere");
    follow(*screen, "half");
    EXPECT_EQ(lastPath(), "/cb");
    EXPECT_FALSE(screen->isLeaving());
    finishLeaving();
    EXPECT_TRUE(app_->responses.empty());

    // A refusal: -3 with every pair decoded, and no token.
    follow(*screen, "deny");
    finishLeaving();
    ASSERT_EQ(app_->responses.size(), 1u);
    auto denied = std::dynamic_pointer_cast<VZAuthorizeResponse>(app_->responses[0]);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->statusCode, VZResponseStatusCodeAuthDeny);
    EXPECT_EQ(denied->requestID, request->requestID);
    EXPECT_EQ(denied->userInfo(), Value::dictionary({{"error", "access_denied"},
                                                     {"error_code", "36106"},
                                                     {"error_description", "拒绝"}}));
    EXPECT_FALSE(denied->accessToken);

    // A token in the fragment wins over an error in the query.
    auto again = openLogin(login());
    ASSERT_TRUE(again);
    follow(*again, "both");
    finishLeaving();
    ASSERT_EQ(app_->responses.size(), 2u);
    auto granted = std::dynamic_pointer_cast<VZAuthorizeResponse>(app_->responses[1]);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->statusCode, VZResponseStatusCodeSuccess);
    EXPECT_EQ(granted->userID, "7");
    EXPECT_EQ(granted->accessToken, "t7");
    EXPECT_FALSE(granted->refreshToken);
    EXPECT_EQ(granted->userInfo(),
              Value::dictionary({{"access_token", "t7"}, {"expires_in", "60"}, {"uid", "7"}}));
}

TEST(VZSDKAuthorizeRedirectURITest, AddressesUnderTheURIOnly) {
    struct Case {
        const char* url;
        const char* redirect;
        bool at;
    };
    const Case cases[] = {
        {"https://app.example/cb#access_token=t", "https://app.example/cb", true},
        {"https://app.example/cb?code=1", "https://app.example/cb", true},
        {"https://app.example/cb", "https://app.example/cb", true},
        {"https://app.example/cb/more", "https://app.example/cb", true},
        {"https://app.example/cbx#access_token=t", "https://app.example/cb", false},
        {"https://app.example.evil.test/#access_token=t", "https://app.example", false},
        {"https://evil.test/?r=https://app.example/cb#access_token=t", "https://app.example/cb",
         false},
        {"https://app.example/?x", "https://app.example/", true},
        {"https://app.example/cb", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VZSDKAuthorizeWebViewController::isAtRedirectURI(c.url, c.redirect), c.at);
    }
}
