#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"
#include "sdk/vozo/ui/VZSDKWebView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

// The application as the Vozo library sees it: its URL hook hands every URL to the facade,
// which passes the answers to it as the delegate.
class VozoWebAppDelegate : public UIApplicationDelegate, public VozovAVADelegate {
public:
    bool applicationOpenURL(const App&, const NSURL& url, const std::string&,
                            const Value&) override {
        urls.push_back(url.absoluteString());
        return VozovAVA::handleOpenURL(url, self.lock());
    }
    void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>&) override {}
    void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) override {
        responses.push_back(response);
    }
    std::weak_ptr<VozoWebAppDelegate> self;
    std::vector<std::string> urls;
    std::vector<std::shared_ptr<VZBaseResponse>> responses;
};

// A test of the library's web screens: virtual time, a fresh phone without the Vozo app,
// the application registered under kAppKey (without the aid or the statistics) and launched with
// VozoWebAppDelegate, a window with a root controller to present from, and the Vozo service's pages
// served over HTTPS by server_ on 127.0.0.1 (every page host of the settings points at it; the
// process and the browser engine trust its certificate). The pages run in the real browser engine,
// in real time: wait for them with the helpers, which run the main run loop without moving the
// clock.
class VozoWebScreenTest : public UIKitTest {
protected:
    static constexpr const char* kAppKey = "3718";
    static constexpr NSTimeInterval kEngineWait = 60;

    void SetUp() override {
        UIKitTest::SetUp();
        quietVozoAid();
        VozovAVA::hooks().statisticsStartApp = nullptr;  // no usage records or uploads here
        ASSERT_TRUE(
            UIWebView::allowCertificateForHost(systemTrustedChain().leafDER(), "127.0.0.1"));
        server_ = std::make_unique<TestHTTPServer>(systemTrustedChain());
        VZSDKSettings settings;
        settings.authorizePageHost = settings.widgetHost = settings.shareHost =
            settings.invitationHost = server_->baseURL();
        VZSDKSettings::setOverride(settings);
        app_ = std::make_shared<VozoWebAppDelegate>();
        app_->self = app_;
        UIApplication::launchApplication(app_);
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        root_ = std::make_shared<UIViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        ASSERT_TRUE(VozovAVA::registerApp(kAppKey));
    }
    void TearDown() override {
        root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
        window_.reset();
        root_.reset();
        VZSDKSettings::setOverride(std::nullopt);
        VozovAVA::hooks() = {};
        server_.reset();
        UIKitTest::TearDown();
    }

    // An HTML page of the service: a title, and links (id, href) one under the other, each
    // 60 points high, so that a test can tap them.
    static TestHTTPServer::Reply page(
        const std::string& title,
        const std::vector<std::pair<std::string, std::string>>& links = {},
        const std::string& body = {}) {
        std::string html =
            "<html><head><meta name='viewport' content='width=device-width'><meta charset='utf-8'>"
            "<title>" +
            title +
            "</title><style>body{margin:0;padding:80px 16px 0;font:17px sans-serif;"
            "color:#333;background:#fff}a{display:block;height:60px;line-height:60px;margin:0 0 "
            "12px;"
            "background:#eef4ff;color:#2a62c9;text-decoration:none;text-align:center}</style></"
            "head><body>"
            "<h1 style='font-size:20px'>" +
            title + "</h1>" + body;
        for (const auto& [id, href] : links)
            html += "<a id='" + id + "' href='" + href + "'>" + id + "</a>";
        html += "</body></html>";
        TestHTTPServer::Reply reply = TestHTTPServer::Reply::text(html);
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    }

    // The screen presented over the root (inside its navigation controller), as T.
    template <class T>
    std::shared_ptr<T> presented() const {
        auto navigation =
            std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<T>(navigation->topViewController()) : nullptr;
    }

    // Runs until the server has had count requests and the web view is done loading.
    ::testing::AssertionResult pageLoaded(VZSDKWebView& web, size_t count) {
        if (!clock_.runUntil([&] { return server_->requestCount() >= count; }, kEngineWait))
            return ::testing::AssertionFailure()
                   << "no request " << count << " (had " << server_->requestCount() << ")";
        if (!clock_.runUntil([&] { return !web.internalWebView()->isLoading(); }, kEngineWait))
            return ::testing::AssertionFailure() << "request " << count << " still loading";
        settle();
        return ::testing::AssertionSuccess();
    }

    // Taps the page's element with the id at its middle, as a person would.
    ::testing::AssertionResult tapElement(VZSDKWebView& web, const std::string& id) {
        auto page = web.internalWebView();
        const std::string rect = page->stringByEvaluatingJavaScriptFromString(
            "(function(){var r=document.getElementById('" + id +
            "').getBoundingClientRect();return (r.left+r.width/2)+','+(r.top+r.height/2);})()");
        const size_t comma = rect.find(',');
        if (comma == std::string::npos) return ::testing::AssertionFailure() << "no element " << id;
        const CGPoint inPage = CGPoint::make(NSString::doubleValue(rect.substr(0, comma)),
                                             NSString::doubleValue(rect.substr(comma + 1)));
        const CGPoint inWindow = page->convertPointToView(inPage, nullptr);
        TouchDriver(window_).tap(inWindow);
        return ::testing::AssertionSuccess();
    }

    // Lets the dismissal run and the answer reach the application's hook.
    void finishLeaving() {
        clock_.advanceBy(1);
        settle();
    }

    std::unique_ptr<TestHTTPServer> server_;
    std::shared_ptr<VozoWebAppDelegate> app_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
};
