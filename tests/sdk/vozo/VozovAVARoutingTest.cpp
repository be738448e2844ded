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
#include "sdk/vozo/InstallVozoAppAlert.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZOrderObject.h"
#include "sdk/vozo/VZPaymentRequest.h"
#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "shell/peers/VozoPeerApp.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr const char* kRoutingAppKey = "3718";

// The application as the library sees it: its URL hook hands every URL to the facade.
class RoutingAppDelegate : public UIApplicationDelegate, public VozovAVADelegate {
public:
    bool applicationOpenURL(const App&, const NSURL& url, const std::string& source,
                            const Value&) override {
        sources.push_back(source);
        urls.push_back(url.absoluteString());
        return routesToVozo && VozovAVA::handleOpenURL(url, self.lock());
    }
    void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>& request) override {
        requests.push_back(request);
    }
    void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) override {
        responses.push_back(response);
    }
    std::weak_ptr<RoutingAppDelegate> self;
    bool routesToVozo = true;  // false: the hook keeps the URLs to itself
    std::vector<std::string> sources;
    std::vector<std::string> urls;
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

std::shared_ptr<VZPaymentRequest> paymentRequest() {
    auto order = VZOrderObject::order();
    order->orderString = "partner=1&total=3.00";
    return VZPaymentRequest::requestWithOrder(order);
}

std::shared_ptr<VZSendMessageToVozoRequest> shareRequest(bool withToken) {
    auto message = VZMessageObject::message();
    message->text = "一张卡片";
    return withToken
               ? VZSendMessageToVozoRequest::requestWithMessage(message, loginRequest(), "2.00T")
               : VZSendMessageToVozoRequest::requestWithMessage(message);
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
    void runMainQueue() { clock_.settle(); }

    // Sends the request and says where it went (the alert, screen or answer it caused is
    // closed or taken again afterwards).
    std::string routeOf(const std::shared_ptr<VZBaseRequest>& request, const VozoPeerApp* vozo) {
        screens_.clear();
        delegate_->responses.clear();
        const size_t before = vozo ? vozo->requests().size() : 0;
        const bool sent = VozovAVA::sendRequest(request);
        runMainQueue();
        std::string where = sent ? "" : "refused";
        if (!screens_.empty()) where = "screen " + screens_.back();
        if (vozo && vozo->requests().size() > before) where = "vozo";
        if (auto alert = UIAlertView::visibleAlertView()) {
            where = alert->buttonTitleAtIndex(1) == "现在下载" ? "offer" : "update offer";
            alert->tapButtonAtIndex(alert->cancelButtonIndex());
            runMainQueue();
        }
        if (!delegate_->responses.empty())
            where += std::string(where.empty() ? "" : ", ") + "answered " +
                     delegate_->responses.back()->className() + " " +
                     std::to_string(delegate_->responses.back()->statusCode);
        window_->rootViewController()->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
        return where;
    }

    std::shared_ptr<RoutingAppDelegate> delegate_;
    std::shared_ptr<UIApplication> app_;
    std::shared_ptr<SpringBoard::RunningApplication> running_;
    std::shared_ptr<UIWindow> window_;
    std::vector<std::string> screens_;
};

INSTANTIATE_TEST_SUITE_P(Systems, VozovAVARoutingTest, kVozoSystems, vozoSystemName);

TEST_P(VozovAVARoutingTest, RefusalsWriteNothing) {
    VozoPeerApp vozo;
    UIPasteboard::generalPasteboard()->setString("copied by the user");
    auto request = loginRequest();
    request->setUserInfo(Value::dictionary({{"from", "login"}}));
    EXPECT_FALSE(VozovAVA::sendRequest(request));  // not registered
    EXPECT_TRUE(VozovAVA::requestUserInfoCache()->contains(*request->requestID));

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

    // Screens switched off: the install offer; "以后再说" answers -4 through the URL hook,
    // carrying the request's userInfo.
    auto request = loginRequest();
    request->shouldShowWebViewForAuthIfCannotSSO = false;
    request->setUserInfo(Value::dictionary({{"from", "offer"}}));
    EXPECT_TRUE(VozovAVA::sendRequest(request));
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "未安装Vozo客户端，\n是否现在去下载？");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "以后再说");
    alert->tapButtonAtIndex(alert->cancelButtonIndex());
    runMainQueue();
    ASSERT_EQ(delegate_->responses.size(), 1u);
    EXPECT_EQ(delegate_->responses[0]->className(), std::string("VZAuthorizeResponse"));
    EXPECT_EQ(delegate_->responses[0]->statusCode, VZResponseStatusCodeUserCancelInstall);
    EXPECT_EQ(delegate_->responses[0]->requestID, request->requestID);
    EXPECT_EQ(delegate_->responses[0]->requestUserInfo, Value::dictionary({{"from", "offer"}}));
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
    VozoPeerApp vozo;
    vozo.setAnswer([](const VozoPeerApp::Request& r) { return grantedLoginFor(r.id); });
    EXPECT_EQ(VozovAVA::deprecatedVozoAppSupportMaxSDKVersion(), "2.1");
    auto request = loginRequest();
    request->setUserInfo(Value::dictionary({{"from", "round trip"}}));
    ASSERT_TRUE(VozovAVA::sendRequest(request));
    ASSERT_TRUE(vozo.waitForRequests(1));
    runMainQueue();
    ASSERT_EQ(delegate_->responses.size(), 1u);
    EXPECT_EQ(delegate_->responses[0]->requestID, request->requestID);
    EXPECT_EQ(delegate_->responses[0]->requestUserInfo,
              Value::dictionary({{"from", "round trip"}}));
    EXPECT_TRUE(VozovAVA::requestUserInfoCache()->empty());  // kept until the answer was read
    EXPECT_TRUE(screens_.empty());
    EXPECT_FALSE(VZBaseRequest::objectFromPasteboardWithID(*request->requestID));

    // The same answer announced again is not delivered twice.
    const std::string id =
        VozoPeerApp::respond(vozo.requests()[0], grantedLoginFor(*request->requestID));
    runMainQueue();
    EXPECT_EQ(delegate_->responses.size(), 1u) << id;
}

// Requests whose answer never comes, and answers the app's URL hook never hands on, do
// not stay for the life of the app: past 32 waiting requests the oldest is forgotten (its
// late answer is dropped, its userInfo gone), and an answer the library serves itself is
// read when the hook runs or not at all.
TEST_P(VozovAVARoutingTest, UnansweredExchangesAreNotKeptForever) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    VozoPeerApp vozo;
    vozo.setAnswer([](const VozoPeerApp::Request&) { return std::optional<Value>(); });
    std::vector<std::shared_ptr<VZAuthorizeRequest>> sent;
    for (int i = 0; i < 40; ++i) {
        sent.push_back(loginRequest());
        sent.back()->setUserInfo(Value::dictionary({{"n", i}}));
        ASSERT_TRUE(VozovAVA::sendRequest(sent.back()));
        ASSERT_TRUE(vozo.waitForRequests(i + 1));
    }
    EXPECT_EQ(VozovAVA::requestUserInfoCache()->size(), 32u);
    VozoPeerApp::respond(vozo.requests()[0], grantedLoginFor(*sent[0]->requestID));
    runMainQueue();
    EXPECT_TRUE(delegate_->responses.empty());
    VozoPeerApp::respond(vozo.requests()[39], grantedLoginFor(*sent[39]->requestID));
    runMainQueue();
    ASSERT_EQ(delegate_->responses.size(), 1u);
    EXPECT_EQ(delegate_->responses[0]->requestUserInfo, Value::dictionary({{"n", 39}}));

    delegate_->responses.clear();
    delegate_->routesToVozo = false;
    auto answer = VZBaseResponse::response();
    answer->statusCode = VZResponseStatusCodeUserCancel;
    answer->requestID = "NOBODY-ASKED";
    VozovAVA::directlySendResponseToCurrentApp(answer);
    runMainQueue();
    ASSERT_FALSE(delegate_->urls.empty());
    delegate_->routesToVozo = true;
    EXPECT_TRUE(VozovAVA::handleOpenURL(*NSURL::URLWithString(delegate_->urls.back()), delegate_));
    EXPECT_TRUE(delegate_->responses.empty());
}

TEST_P(VozovAVARoutingTest, ForgedSuccessIsNotDelivered) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    // Another app writes a granted login for a request nobody sent and opens our URL.
    const std::string requestID = "FORGED-REQUEST";
    const std::string responseID = "FORGED-RESPONSE";
    Value forged = grantedLoginFor(requestID);
    forged.set("responseID", responseID);
    VozoPeerApp::writeItems("response", responseID, VozoPeerApp::itemsFor(forged));
    EXPECT_TRUE(VozovAVA::handleOpenURL(
        *NSURL::URLWithString("vz3718://response?id=" + responseID + "&sdkversion=003133000"),
        delegate_));
    EXPECT_TRUE(delegate_->responses.empty());

    // A failure status stays deliverable.
    forged.set("statusCode", int64_t(-1));
    VozoPeerApp::writeItems("response", responseID, VozoPeerApp::itemsFor(forged));
    VozovAVA::handleOpenURL(*NSURL::URLWithString("vz3718://response?id=" + responseID), delegate_);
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

// The routing table: each kind with the Vozo app absent, taking requests only, and taking
// payments too.
TEST_P(VozovAVARoutingTest, EachKindGoesWhereTheInstalledVozoAppLetsIt) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    struct Row {
        const char* name;
        std::function<std::shared_ptr<VZBaseRequest>()> make;
        std::string absent, requestsOnly, payments;
    };
    const Row rows[] = {
        {"login", [] { return loginRequest(); }, "screen VZSDKAuthorizeWebViewController", "vozo",
         "vozo"},
        {"share without a token", [] { return shareRequest(false); },
         "offer, answered VZSendMessageToVozoResponse -4", "vozo", "vozo"},
        {"share with a token", [] { return shareRequest(true); },
         "screen VZSDKComposerWebViewController", "vozo", "vozo"},
        // The -99 answer comes back through the app's own URL hook and, being -99, offers
        // the update instead of reaching the delegate.
        {"payment", [] { return paymentRequest(); }, "update offer", "update offer", "vozo"},
        {"recommendation", [] { return VZSDKAppRecommendRequest::requestWithUIDs({"1"}, "2.00T"); },
         "screen VZSDKAppRecommendWebViewController", "screen VZSDKAppRecommendWebViewController",
         "screen VZSDKAppRecommendWebViewController"},
    };
    for (int form = 0; form < 3; ++form) {
        std::unique_ptr<VozoPeerApp> vozo;
        if (form > 0)
            vozo = std::make_unique<VozoPeerApp>(VozoPeerApp::Options{.takesPayments = form == 2});
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", form " + std::to_string(form));
            const std::string& expected = form == 0   ? row.absent
                                          : form == 1 ? row.requestsOnly
                                                      : row.payments;
            EXPECT_EQ(routeOf(row.make(), vozo.get()), expected);
        }
    }
}

TEST_P(VozovAVARoutingTest, ScreenRouteWithoutAPresentingControllerAnswersNo) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    auto bare = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
    bare->makeKeyAndVisible();  // no subviews: nothing to present from
    EXPECT_FALSE(VozovAVA::activityViewController());
    EXPECT_FALSE(VozovAVA::sendRequest(loginRequest()));
    EXPECT_TRUE(screens_.empty());
    VozovAVA::messageRegister("手机号登录");  // nothing shown, nothing crashes
    window_->makeKeyAndVisible();
}

TEST_P(VozovAVARoutingTest, PhoneLoginIsPresentedFromTheTopController) {
    std::vector<std::string> titles;
    VozovAVA::hooks().makeMessageRegisterScreen = [&](const std::string& title) {
        titles.push_back(title);
        return std::make_shared<UIViewController>();
    };
    VozovAVA::messageRegister("手机号登录");
    EXPECT_EQ(titles, std::vector<std::string>{"手机号登录"});
    EXPECT_TRUE(window_->rootViewController()->presentedViewController());
}

// A -99 answer of the Vozo app offers the update and never reaches the delegate;
// "现在更新" opens the download page and removes the answer, "以后再说" sends nothing.
TEST_P(VozovAVARoutingTest, TooOldVozoAppOffersTheUpdate) {
    ASSERT_TRUE(VozovAVA::registerApp(kRoutingAppKey));
    std::vector<std::string> opened;
    SpringBoard::ApplicationHooks safariHooks;
    safariHooks.openURL = [&](const NSURL& url, const std::string&) {
        opened.push_back(url.absoluteString());
    };
    auto safari = SpringBoard::launchApplication(SpringBoard::kSafariBundleIdentifier,
                                                 std::move(safariHooks));
    VozoPeerApp vozo;
    vozo.setAnswer([](const VozoPeerApp::Request& r) {
        return Value::dictionary({{"__class", "VZAuthorizeResponse"},
                                  {"requestID", r.id},
                                  {"statusCode", int64_t(-99)}});
    });
    for (bool update : {true, false}) {
        SCOPED_TRACE(update ? "现在更新" : "以后再说");
        ASSERT_TRUE(VozovAVA::sendRequest(loginRequest()));
        ASSERT_TRUE(vozo.waitForRequests(update ? 1 : 2));
        runMainQueue();
        auto alert = UIAlertView::visibleAlertView();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "Vozo客户端版本过低不支持此功能，\n是否现在去更新？");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "现在更新");
        const std::string answerID =
            VozovAVA::queryValueWithName("id", delegate_->urls.back()).value_or("");
        EXPECT_FALSE(VozoPeerApp::itemsOnPasteboard("response", answerID).empty());
        alert->tapButtonAtIndex(update ? 1 : alert->cancelButtonIndex());
        runMainQueue();
        EXPECT_TRUE(delegate_->responses.empty());
        EXPECT_EQ(VozoPeerApp::itemsOnPasteboard("response", answerID).empty(), update);
    }
    EXPECT_EQ(opened, std::vector<std::string>{VZSDKSettings::current().downloadPage});
}

// What a person sees: the install and the update offers over the app's window.
TEST_P(VozovAVARoutingTest, PictureOfTheOffers) {
    if (namedPasteboards()) GTEST_SKIP() << "one system is enough for a picture";
    window_->setBackgroundColor(UIColor::whiteColor());
    for (bool update : {false, true}) {
        auto request = loginRequest();
        InstallVozoAppAlert::shared()->alertWithTransferObject(request, update);
        clock_.advanceBy(1);
        writePicture(*window_->renderImage(),
                     update ? "VozoUpdateOffer.png" : "VozoInstallOffer.png");
        auto alert = UIAlertView::visibleAlertView();
        ASSERT_TRUE(alert);
        alert->tapButtonAtIndex(update ? 1 : alert->cancelButtonIndex());
        clock_.advanceBy(1);
        runMainQueue();
    }
}
