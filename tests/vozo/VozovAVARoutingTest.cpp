// The facade's routes with the fake Vozo app installed or absent, on both pasteboard
// systems. Groups: refusals before anything is written; routes without the Vozo app
// (screens asked for through the hook, the install offer and its "以后再说" answer);
// a round trip with the Vozo app answering (delivered once, boards emptied); forged
// answers from another app; the unsupported-request answer on the virtual clock.
#include <gtest/gtest.h>

#include "platform/device/SpringBoard.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "tests/vozo/FakeVozoApp.h"
#include "tests/vozo/VozoTestSupport.h"

namespace {

constexpr const char* kRoutingAppKey = "3718";

// The application as the library sees it: its URL hook hands every URL to the facade.
class RoutingAppDelegate : public UIApplicationDelegate, public VozovAVADelegate {
public:
    bool applicationOpenURL(const App&, const NSURL& url, const std::string& source,
                            const Value&) override {
        sources.push_back(source);
        return VozovAVA::handleOpenURL(url, self.lock());
    }
    void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>& request) override {
        requests.push_back(request);
    }
    void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) override {
        responses.push_back(response);
    }
    std::weak_ptr<RoutingAppDelegate> self;
    std::vector<std::string> sources;
    std::vector<std::shared_ptr<VZBaseRequest>> requests;
    std::vector<std::shared_ptr<VZBaseResponse>> responses;
};

std::shared_ptr<VZAuthorizeRequest> loginRequest() {
    auto request = VZAuthorizeRequest::request();
    request->redirectURI = "https://vesk.example/cb";
    return request;
}

Value grantedLoginFor(const std::string& requestID) {
    return Value::dictionary({{"__class", "VZAuthorizeResponse"},
                              {"requestID", requestID},
                              {"userID", "1404376560"},
                              {"accessToken", "2.00abc"},
                              {"expirationDate", Value::date(1'700'000'000)}});
}

}  // namespace

class VozovAVARoutingTest : public VozoDeviceTest {
protected:
    void SetUp() override {
        VozoDeviceTest::SetUp();
        delegate_ = std::make_shared<RoutingAppDelegate>();
        delegate_->self = delegate_;
        app_ = UIApplication::launchApplication(delegate_);
        // The app's callback scheme, answered by its URL hook.
        ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk", {"vz3718"}}));
        SpringBoard::ApplicationHooks hooks;
        hooks.openURL = [this](const NSURL& url, const std::string& source) {
            delegate_->applicationOpenURL(app_, url, source, Value());
        };
        running_ = SpringBoard::launchApplication("com.vesk.app", std::move(hooks));
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->setRootViewController(std::make_shared<UIViewController>());
        window_->makeKeyAndVisible();
        VozovAVA::hooks().makeScreen = [this](const char* screen,
                                              const std::shared_ptr<VZBaseRequest>&) {
            screens_.push_back(screen);
            return std::make_shared<UIViewController>();
        };
    }
    void TearDown() override {
        // Close what the routes showed, so that the views let go of each other.
        if (auto alert = UIAlertView::visibleAlertView())
            alert->tapButtonAtIndex(alert->cancelButtonIndex());
        window_->rootViewController()->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
        runMainQueue();
        VozovAVA::hooks() = {};
        window_.reset();
        running_.reset();
        UIApplication::resetSharedApplication();
        VozoDeviceTest::TearDown();
    }
    void runMainQueue() { NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.05); }

    std::shared_ptr<RoutingAppDelegate> delegate_;
    std::shared_ptr<UIApplication> app_;
    std::shared_ptr<SpringBoard::RunningApplication> running_;
    std::shared_ptr<UIWindow> window_;
    std::vector<std::string> screens_;
};

INSTANTIATE_TEST_SUITE_P(Systems, VozovAVARoutingTest, kVozoSystems, vozoSystemName);

TEST_P(VozovAVARoutingTest, RefusalsWriteNothing) {
    FakeVozoApp vozo;
    UIPasteboard::generalPasteboard()->setString("copied by the user");
    auto request = loginRequest();
    request->setUserInfo(Value::dictionary({{"from", "login"}}));
    EXPECT_FALSE(VozovAVA::sendRequest(request));  // not registered
    EXPECT_EQ(VozovAVA::requestUserInfoCache()->contains(*request->requestID), !namedPasteboards());

    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    EXPECT_FALSE(VozovAVA::sendRequest(VZAuthorizeRequest::request()));  // no redirectURI
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "copied by the user");
    EXPECT_TRUE(vozo.requests().empty());
}

TEST_P(VozovAVARoutingTest, WithoutTheVozoAppTheLibraryServesItself) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    UIPasteboard::generalPasteboard()->setString("copied by the user");
    EXPECT_FALSE(VozovAVA::deprecatedVozoAppSupportMaxSDKVersion());

    // The web authorize screen, presented over the top controller.
    EXPECT_TRUE(VozovAVA::sendRequest(loginRequest()));
    EXPECT_EQ(screens_, std::vector<std::string>{"VZSDKAuthorizeWebViewController"});
    EXPECT_TRUE(window_->rootViewController()->presentedViewController());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "copied by the user");

    // Without a screen there is nowhere to go.
    VozovAVA::hooks().makeScreen = nullptr;
    EXPECT_FALSE(VozovAVA::sendRequest(loginRequest()));

    // Screens switched off: the install offer; "以后再说" answers -4 through the URL hook.
    auto request = loginRequest();
    request->shouldShowWebViewForAuthIfCannotSSO = false;
    EXPECT_TRUE(VozovAVA::sendRequest(request));
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "未安装微博客户端，\n是否现在去下载？");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "以后再说");
    alert->tapButtonAtIndex(alert->cancelButtonIndex());
    runMainQueue();
    ASSERT_EQ(delegate_->responses.size(), 1u);
    EXPECT_EQ(delegate_->responses[0]->className(), std::string("VZAuthorizeResponse"));
    EXPECT_EQ(delegate_->responses[0]->statusCode, VZResponseStatusCodeUserCancelInstall);
    EXPECT_EQ(delegate_->responses[0]->requestID, request->requestID);
    EXPECT_EQ(delegate_->sources, std::vector<std::string>{"com.vedi.vozo"});
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "copied by the user");

    // Both switches off: NO.
    request = loginRequest();
    request->shouldShowWebViewForAuthIfCannotSSO = false;
    request->shouldOpenVozoAppInstallPageIfNotInstalled = false;
    EXPECT_FALSE(VozovAVA::sendRequest(request));
}

TEST_P(VozovAVARoutingTest, RoundTripWithTheVozoAppReachesTheDelegateOnce) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    FakeVozoApp vozo;
    vozo.setAnswer([](const FakeVozoApp::Request& r) { return grantedLoginFor(r.id); });
    EXPECT_EQ(VozovAVA::deprecatedVozoAppSupportMaxSDKVersion(), "2.1");
    auto request = loginRequest();
    ASSERT_TRUE(VozovAVA::sendRequest(request));
    ASSERT_TRUE(vozo.waitForRequests(1));
    runMainQueue();
    ASSERT_EQ(delegate_->responses.size(), 1u);
    EXPECT_EQ(delegate_->responses[0]->requestID, request->requestID);
    EXPECT_TRUE(screens_.empty());
    EXPECT_FALSE(VZBaseRequest::objectFromPasteboardWithID(*request->requestID));

    // The same answer announced again is not delivered twice.
    const std::string id = FakeVozoApp::respond(vozo.requests()[0], grantedLoginFor(*request->requestID));
    runMainQueue();
    EXPECT_EQ(delegate_->responses.size(), 1u) << id;
}

TEST_P(VozovAVARoutingTest, ForgedSuccessIsNotDelivered) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    // Another app writes a granted login for a request nobody sent and opens our URL.
    const std::string requestID = "FORGED-REQUEST";
    const std::string responseID = "FORGED-RESPONSE";
    Value forged = grantedLoginFor(requestID);
    forged.set("responseID", responseID);
    FakeVozoApp::writeItems("response", responseID, FakeVozoApp::itemsFor(forged));
    EXPECT_TRUE(VozovAVA::handleOpenURL(
        *NSURL::URLWithString("vz3718://response?id=" + responseID + "&sdkversion=003133000"),
        delegate_));
    EXPECT_TRUE(delegate_->responses.empty());

    // A failure status stays deliverable.
    forged.set("statusCode", int64_t(-1));
    FakeVozoApp::writeItems("response", responseID, FakeVozoApp::itemsFor(forged));
    VozovAVA::handleOpenURL(
        *NSURL::URLWithString("vz3718://response?id=" + responseID), delegate_);
    EXPECT_EQ(delegate_->responses.size(), 1u);
}

TEST_P(VozovAVARoutingTest, UnsupportedRequestIsAnsweredHalfASecondLater) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    // Without the Vozo app the -99 answer ends in the install offer: that shows when it left.
    auto request = VZBaseRequest::request();
    request->app = VozovAVA3rdApp::currentApp();
    VozovAVA::didReceiveUnSupportedRequest(request);
    clock_.advanceBy(0.4);
    EXPECT_FALSE(UIAlertView::visibleAlertView());
    clock_.advanceBy(0.1);
    runMainQueue();
    EXPECT_TRUE(UIAlertView::visibleAlertView());
}

TEST_P(VozovAVARoutingTest, ClaimsTheCallbackPrefixOnly) {
    EXPECT_TRUE(VozovAVA::handleOpenURL(*NSURL::URLWithString("vzanything://x"), delegate_));
    EXPECT_FALSE(VozovAVA::handleOpenURL(*NSURL::URLWithString("https://x"), delegate_));
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    EXPECT_TRUE(VozovAVA::handleOpenURL(*NSURL::URLWithString("vz3718://response"), delegate_));
    EXPECT_FALSE(VozovAVA::handleOpenURL(*NSURL::URLWithString("vz9://response?id=1"), delegate_));
    EXPECT_TRUE(delegate_->responses.empty());
}

TEST_P(VozovAVARoutingTest, ActivityViewControllerIsTheTopOfTheNormalWindow) {
    auto root = window_->rootViewController();
    EXPECT_EQ(VozovAVA::activityViewController(), root);

    // A chain of two presented controllers: the last one.
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    clock_.advanceBy(1);
    EXPECT_EQ(VozovAVA::activityViewController(), second);

    // A key window of alert level: the first normal-level window is taken instead.
    auto alertWindow = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
    alertWindow->setWindowLevel(UIWindowLevelAlert);
    alertWindow->setRootViewController(std::make_shared<UIViewController>());
    alertWindow->makeKeyAndVisible();
    EXPECT_EQ(VozovAVA::activityViewController(), second);
    alertWindow.reset();
}
