// The web login, for when the Lumechat app is missing: the screen presented over the
// application's, the open platform's two pages served by an HTTPS server on 127.0.0.1
// (certificate made by the test, trusted as a device exception) and shown by the real
// browser engine, the continue and answer URLs coming back through the application's own
// scheme. Groups: a login from the first page to its answer (with the picture of the
// screen); cancel, a second begin and URLs that are not taken.
#include <gtest/gtest.h>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/lumechat/LMApiSettings.h"
#include "sdk/lumechat/WapAuthHandler.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/lumechat/LMApiTestSupport.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHTTPServer.h"

namespace {

TestHTTPServer::Reply wapPage(const char* title, const char* body) {
    TestHTTPServer::Reply reply = TestHTTPServer::Reply::text(
        std::string("<html><head><meta name='viewport' content='width=device-width'><title>") +
        title +
        "</title><style>body{margin:0;padding:24px 16px;font:17px "
        "sans-serif;color:#222;background:#f4f4f4}"
        "h1{font-size:20px;margin:0 0 16px}input{font-size:17px;width:100%;padding:8px;margin:8px "
        "0}"
        "button{width:100%;height:44px;background:#1aad19;color:#fff;border:0;font-size:17px}"
        "</style></head><body>" +
        body + "</body></html>");
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

}  // namespace

class WapAuthHandlerTest : public LMApiFixture {
protected:
    static constexpr NSTimeInterval kEngineWait = 90;

    void SetUp() override {
        LMApiFixture::SetUp();
        ASSERT_TRUE(UIWebView::allowCertificateForHost(chain_.leafDER(), "127.0.0.1"));
        previousHost_ =
            LMApiSettings::setOverride(LMApiSettings::kOpenPlatformWebHost, server_.baseURL());
        server_.setReply("/connect/mobilecheck",
                         wapPage("验证手机",
                                 "<h1>验证手机号</h1><input placeholder='手机号'>"
                                 "<button>下一步</button>"));
        server_.setReply("/connect/smsauthorize", wapPage("短信验证", "<h1>输入短信验证码</h1>"));
        server_.setReply("/connect/help", wapPage("帮助", "<p>帮助</p>"));
        root_ = std::make_shared<UIViewController>();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        LMApi::registerApp(kLMApiAppID);
    }
    void TearDown() override {
        WapAuthHandler::shareWapAuthHandlerInstance()->endWapAuth();
        clock_.advanceBy(1);
        window_.reset();
        root_.reset();
        LMApiSettings::setOverride(LMApiSettings::kOpenPlatformWebHost, previousHost_);
        LMApiFixture::TearDown();
    }
    static std::shared_ptr<WapAuthHandler> handler() {
        return WapAuthHandler::shareWapAuthHandlerInstance();
    }
    static std::shared_ptr<SendAuthReq> login() {
        auto req = std::make_shared<SendAuthReq>();
        req->scope = "snsapi_userinfo";
        req->state = "a b&c";
        return req;
    }
    std::shared_ptr<LMUIWebViewControll> screen() const {
        auto navigation =
            std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
        return navigation
                   ? std::dynamic_pointer_cast<LMUIWebViewControll>(navigation->topViewController())
                   : nullptr;
    }
    // Waits for the request number count to the server and for the page to be shown.
    ::testing::AssertionResult pageShown(size_t count) {
        if (!clock_.runUntil([&] { return server_.requestCount() >= count; }, kEngineWait))
            return ::testing::AssertionFailure() << "no request " << count;
        auto web = handler()->getWebViewController()->webView();
        if (!clock_.runUntil([&] { return !web->isLoading(); }, kEngineWait))
            return ::testing::AssertionFailure() << "page " << count << " still loading";
        return ::testing::AssertionSuccess();
    }
    std::string uid() const { return std::to_string(handler()->timeStamp()); }
    bool cancelShown() const {
        auto s = screen();
        return s && s->navigationItem()->leftBarButtonItem() != nullptr;
    }

    TestCertificateChain chain_;
    TestHTTPServer server_{chain_};
    std::optional<std::string> previousHost_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UIWindow> window_;
};

TEST_F(WapAuthHandlerTest, LoginRunsThroughBothPagesToItsAnswer) {
    ASSERT_TRUE(LMApi::sendAuthReq(login(), root_, lumechat()));
    clock_.advanceBy(0.05);
    ASSERT_TRUE(screen());
    EXPECT_EQ(screen()->navigationItem()->title(), "Lumechat登录");
    EXPECT_EQ(screen()->navigationItem()->leftBarButtonItem()->title(), "取消");
    EXPECT_EQ(server_.requestCount(), 0u);  // the first page waits 0.1 s
    clock_.advanceBy(0.5);
    ASSERT_TRUE(pageShown(1));
    EXPECT_EQ(server_.requests()[0].path, "/connect/mobilecheck");
    EXPECT_EQ(server_.requests()[0].query, "appid=lm3a9d1c&uid=" + uid());

    // The page under the bar: its grey, and the heading's dark strokes once drawn.
    std::shared_ptr<UIImage> shot;
    const bool drawn = clock_.runUntil(
        [&] {
            shot = window_->renderImage();
            if (!colorsNear(pixelAt(*shot, 187, 400), 0xFFF4F4F4, 4)) return false;
            for (double x = 16; x < 200; x += 1)
                if (colorsNear(pixelAt(*shot, x, 64 + 36), 0xFF222222, 40)) return true;
            return false;
        },
        kEngineWait);
    ASSERT_TRUE(shot);
    writePicture(*shot, "LMUIWebViewControll-login.png");
    EXPECT_TRUE(drawn);

    // Only web pages and the application's own scheme pass.
    auto web = screen()->webView();
    EXPECT_FALSE(screen()->webViewShouldStartLoadWithRequest(
        *web, NSURLRequest(*NSURL::URLWithString("file:///etc/passwd")),
        UIWebViewNavigationTypeLinkClicked));
    EXPECT_TRUE(cancelShown());

    // The page's continue URL: the SMS page gets the login's own values, and of the query
    // only what cannot replace them.
    ASSERT_TRUE(
        web->followLink("lm3a9d1c://wapoauth?mobile=138&appid=evil&redirect_uri=http%3A%2F%2Fevil"
                        "&state=s2&flag&x=1%202"));
    ASSERT_TRUE(pageShown(2));
    EXPECT_EQ(server_.requests()[1].path, "/connect/smsauthorize");
    EXPECT_EQ(server_.requests()[1].query,
              "appid=lm3a9d1c&redirect_uri=lm3a9d1c%3A%2F%2Foauth&response_type=code&scope=snsapi_"
              "userinfo"
              "&state=a%20b%26c&uid=" +
                  uid() + "&mobile=138&x=1%202");
    EXPECT_EQ(app_->handled, std::vector<bool>{true});

    // "#hide" takes the cancel button away; the next page brings it back.
    ASSERT_TRUE(web->followLink(server_.url("/connect/help#hide")));
    ASSERT_TRUE(pageShown(3));
    EXPECT_FALSE(cancelShown());
    ASSERT_TRUE(web->followLink(server_.url("/connect/mobilecheck?again=1")));
    ASSERT_TRUE(pageShown(4));
    EXPECT_TRUE(cancelShown());

    // The answer: the code for the delegate, and the screen goes.
    ASSERT_TRUE(web->followLink("lm3a9d1c://oauth?code=c0de&state=a%20b%26c"));
    ASSERT_TRUE(clock_.runUntil([&] { return app_->urls.size() == 2; }, kEngineWait));
    const auto resp = lumechat()->lastResp<SendAuthResp>();
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->errCode, 0);
    EXPECT_EQ(resp->code, "c0de");
    EXPECT_EQ(resp->state, "a%20b%26c");
    EXPECT_FALSE(handler()->isRunning());
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(WapAuthHandlerTest, CancelAnswersMinusTwoAndANewBeginStartsAfresh) {
    const NSURL continueURL = *NSURL::URLWithString("lm3a9d1c://wapoauth?mobile=138");
    EXPECT_FALSE(handler()->handleWapOAuthOpenUrl(continueURL));  // none running

    ASSERT_TRUE(handler()->beginWapAuth(login(), root_, kLMApiAppID, lumechat()));
    const std::string first = uid();
    clock_.advanceBy(1);
    auto firstScreen = screen();
    ASSERT_TRUE(firstScreen);
    EXPECT_FALSE(handler()->handleWapOAuthOpenUrl(*NSURL::URLWithString("lm3a9d1c://wapoauth?")));
    EXPECT_FALSE(
        handler()->handleWapOAuthOpenUrl(*NSURL::URLWithString("lm77f002://wapoauth?a=1")));

    ASSERT_TRUE(handler()->beginWapAuth(login(), root_, kLMApiAppID, lumechat()));
    EXPECT_NE(uid(), first);
    clock_.advanceBy(2);
    ASSERT_TRUE(screen());
    EXPECT_NE(screen(), firstScreen);
    ASSERT_TRUE(clock_.runUntil(
        [&] {
            for (const auto& r : server_.requests())
                if (r.query == "appid=lm3a9d1c&uid=" + uid()) return true;
            return false;
        },
        kEngineWait));

    ASSERT_TRUE(screen()->navigationItem()->leftBarButtonItem()->sendAction());
    const auto resp = lumechat()->lastResp<SendAuthResp>();
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->errCode, -2);
    EXPECT_EQ(resp->code, std::nullopt);
    EXPECT_EQ(lumechat()->resps.size(), 1u);
    EXPECT_FALSE(handler()->isRunning());
    EXPECT_FALSE(handler()->endWapAuth());
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}
