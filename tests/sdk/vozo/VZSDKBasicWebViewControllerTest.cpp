// The base of the web screens. Groups: the user-agent text; the page's two links; leaving
// (one -1 answer after the dismissal, none for a fixed address) and the fixed-address
// page; the bar's colours and title; the upright-only navigation controller.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"
#include "sdk/vozo/ui/VZSDKWebViewErrorView.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"

// Tests the base web screen from its static helpers up to the presented screen. The plain tests
// call the user-agent text, the link matching and the upright navigation controller directly. The
// fixture's tests wrap a screen in a navigation controller, present it over the root and then
// drive its close handler, its error panel or its colour setters. Closing starts a dismissal that
// takes time, and answers reach app_->responses only when finishLeaving() has let it run, so the
// checks before and after that call test two different states.
TEST(VZSDKUserAgentStringTest, NamesLibraryDeviceSystemAndScale) {
    struct Case {
        const char* name;
        std::string model;
        std::optional<double> scale;
        std::string expected;
    };
    // A missing scale and a scale of 0 both fall back to 1.00, and an empty model is written as
    // the word null. The scale carries two decimals, so 3 becomes Scale/3.00.
    const Case cases[] = {
        {.name = "a phone at scale 2",
         .model = "iPhone",
         .scale = 2,
         .expected = "VozovAVA/003133000 (iPhone; iOS 8.1; Scale/2.00)"},
        {.name = "a screen without a scale",
         .model = "iPad",
         .scale = std::nullopt,
         .expected = "VozovAVA/003133000 (iPad; iOS 8.1; Scale/1.00)"},
        {.name = "a scale of 0",
         .model = "iPad",
         .scale = 0,
         .expected = "VozovAVA/003133000 (iPad; iOS 8.1; Scale/1.00)"},
        {.name = "no model",
         .model = "",
         .scale = 3,
         .expected = "VozovAVA/003133000 (null; iOS 8.1; Scale/3.00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VZSDKUserAgentStringFor(c.model, "8.1", c.scale), c.expected);
    }
    // The simulated phone's own facts.
    TemporaryDevice device;
    // Just the system version is changed, so the expected text must pick up 7.1.2 while iPhone and
    // 2.00 still come from the simulated device.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& facts) { facts.systemVersion = "7.1.2"; }));
    EXPECT_EQ(VZSDKUserAgentString(), "VozovAVA/003133000 (iPhone; iOS 7.1.2; Scale/2.00)");
}

TEST(VZSDKBasicWebLinksTest, LinksCountOnlyAtTheStartOfTheAddressInAnyCase) {
    struct Case {
        const char* url;
        bool close, transfer;
    };
    // The match ignores case and needs no query, but it is anchored: a link inside another
    // address's parameter, or one after a leading space, does not count. "clos" is one letter
    // short of the close link and fails too.
    const Case cases[] = {
        {"rezazorer://browser/close?code=0", true, false},
        {"RezaZorer://Browser/Close?code=0&uid=5", true, false},
        {"rezazorer://browser/close", true, false},
        {"rezazorer://browser/datatransfer?a=1", false, true},
        {"REZAZORER://BROWSER/DATATRANSFER", false, true},
        {"https://service.vozo.com/p?next=rezazorer://browser/close?code=0", false, false},
        {" rezazorer://browser/close", false, false},
        {"rezazorer://browser/clos", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VZSDKBasicWebViewController::isCloseLink(c.url), c.close);
        EXPECT_EQ(VZSDKBasicWebViewController::isDataTransferLink(c.url), c.transfer);
    }
    // The pairs are taken from between the question mark and the hash and are percent-decoded:
    // %E5%A5%BD%20a becomes 好 a, and uid is 5 because #frag is cut off first.
    const Value::Dictionary query = VZSDKBasicWebViewController::linkQueryDictionary(
        "rezazorer://browser/close?code=0&msg=%E5%A5%BD%20a&uid=5#frag");
    EXPECT_EQ(query, (Value::Dictionary{{"code", "0"}, {"msg", "好 a"}, {"uid", "5"}}));
    EXPECT_TRUE(
        VZSDKBasicWebViewController::linkQueryDictionary("rezazorer://browser/close").empty());
}

class VZSDKBasicWebViewControllerTest : public VozoWebScreenTest {
protected:
    // The screen wrapped in a navigation controller and presented over the root.
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> screen) {
        // The navigation controller supplies the bar that the title and button tests look at.
        // Passing false skips the animation, so settle() is enough before the screen is used.
        root_->presentViewController(std::make_shared<UINavigationController>(screen), false);
        settle();
        return screen;
    }
    static std::shared_ptr<VZSendMessageToVozoRequest> shareRequest() {
        auto message = VZMessageObject::message();
        message->text = "一张卡片";
        return VZSendMessageToVozoRequest::requestWithMessage(
            message, VZAuthorizeRequest::request(), "2.00T");
    }
};

TEST_F(VZSDKBasicWebViewControllerTest, ARequestScreenAnswersMinusOneOnceAfterItHasGone) {
    // Both kinds of request go through the same base screen. The casts give the braced list one
    // element type, without which it could not be deduced.
    for (std::shared_ptr<VZBaseRequest> request :
         {std::shared_ptr<VZBaseRequest>(VZAuthorizeRequest::request()),
          std::shared_ptr<VZBaseRequest>(shareRequest())}) {
        SCOPED_TRACE(request->className());
        // Responses pile up over the loop, and the check for exactly one answer below holds only
        // if each round starts empty.
        app_->responses.clear();
        auto screen = show(std::make_shared<VZSDKBasicWebViewController>(request));
        EXPECT_TRUE(screen->needResponse());
        EXPECT_EQ(screen->navigationItem()->title(), "Vozo登录");
        auto close = screen->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->title(), "关闭");

        // Pressed twice: the screen leaves, and only then the answer comes, once.
        screen->closeBtnClicked();
        screen->closeBtnClicked();
        settle();
        // The screen is still presented here although the close was pressed, so the empty list on
        // the next line shows that the answer waits for the end of the dismissal.
        EXPECT_TRUE(root_->presentedViewController());
        EXPECT_TRUE(app_->responses.empty());
        finishLeaving();
        EXPECT_FALSE(root_->presentedViewController());
        ASSERT_EQ(app_->responses.size(), 1u);
        // A cancelled share request is answered with a VZAuthorizeResponse as well, and without a
        // request ID, so the receiver cannot tell from this answer which request was closed.
        EXPECT_STREQ(app_->responses[0]->className(), "VZAuthorizeResponse");
        EXPECT_EQ(app_->responses[0]->statusCode, VZResponseStatusCodeUserCancel);
        EXPECT_FALSE(app_->responses[0]->requestID);
        EXPECT_FALSE(app_->responses[0]->userInfo());
    }
}

TEST_F(VZSDKBasicWebViewControllerTest, AFixedAddressScreenShowsItsPageAndAnswersNothing) {
    // The first answer leads where no page can load: the error panel comes, and its button
    // loads the page again.
    server_->setReply("/agreement", TestHTTPServer::Reply::redirect("ftp://127.0.0.1/agreement"));
    auto screen = show(std::make_shared<VZSDKBasicWebViewController>(
        *NSURL::URLWithString(server_->url("/agreement")), "用户协议"));
    EXPECT_FALSE(screen->needResponse());
    EXPECT_EQ(screen->navigationItem()->title(), "用户协议");
    // The one request counted is the one answered with the redirect.
    ASSERT_TRUE(pageLoaded(*screen->webView(), 1));
    auto panel = screen->webView()->errorView();
    ASSERT_FALSE(panel->isHidden());

    // The reply has to be replaced before the tap, or the retry would be redirected to the ftp
    // address again.
    server_->setReply("/agreement", page("用户协议"));
    window_->layoutIfNeeded();
    // The point (60, 20) lies in the button's own coordinates; a null target view converts it to
    // the window's, which depends on the layout pass just made.
    TouchDriver(window_).tap(
        panel->retryButton()->convertPointToView(CGPoint::make(60, 20), nullptr));
    ASSERT_TRUE(pageLoaded(*screen->webView(), 2));
    // The second request has the original path, so the retry starts again from the fixed address
    // and not from the address that failed.
    EXPECT_EQ(server_->requests()[1].path, "/agreement");
    EXPECT_EQ(screen->webView()->internalWebView()->pageTitle(), "用户协议");
    EXPECT_TRUE(panel->isHidden());

    // Closing leaves without a word.
    screen->closeBtnClicked();
    finishLeaving();
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_TRUE(app_->urls.empty());
}

TEST_F(VZSDKBasicWebViewControllerTest, ColoursAndTitleApplyAtOnceAndEqualValuesTouchNothing) {
    auto screen = show(std::make_shared<VZSDKBasicWebViewController>(shareRequest()));
    auto bar = screen->navigationController()->navigationBar();
    auto white = bar->barTintColor();
    ASSERT_TRUE(white);
    EXPECT_TRUE(white->isEqual(*UIColor::colorWithRed(1, 1, 1, 1)));
    auto close = screen->navigationItem()->leftBarButtonItem();
    EXPECT_TRUE(
        close->tintColor()->isEqual(*UIColor::colorWithRed(250 / 255.0, 130 / 255.0, 0, 1)));

    // An equal colour is not applied: the bar keeps the very object it had.
    screen->setNavigationBarTintColor(UIColor::colorWithRed(1, 1, 1, 1));
    // EXPECT_EQ on shared pointers compares addresses, not colours. Had the setter applied the
    // equal white, the bar would now hold the new object and this would fail.
    EXPECT_EQ(bar->barTintColor(), white);
    auto green = UIColor::colorWithRed(0, 0.5, 0, 1);
    screen->setNavigationBarTintColor(green);
    EXPECT_EQ(bar->barTintColor(), green);

    auto red = UIColor::colorWithRed(1, 0, 0, 1);
    screen->setNavigationBarButtonColor(red);
    EXPECT_EQ(close->tintColor(), red);
    auto blue = UIColor::colorWithRed(0, 0, 1, 1);
    screen->setNavigationBarTitleColor(blue);
    // The title colour has no property of its own on the bar; it sits among the title's text
    // attributes, and the lookup gives null when it was never set.
    const AttributeValue* titleColor =
        bar->titleTextAttributes().find(NSForegroundColorAttributeName);
    ASSERT_TRUE(titleColor);
    EXPECT_EQ(*titleColor, AttributeValue(blue));
    screen->setNavigationBarTitle("分享");
    EXPECT_EQ(screen->navigationItem()->title(), "分享");
}

TEST(VZSDKPortraitOnlyNavigationControllerTest, StaysUpright) {
    VZSDKPortraitOnlyNavigationController navigation;
    EXPECT_TRUE(navigation.shouldAutorotate());
    // Autorotation is allowed, but the mask holds portrait alone, so a turn can only lead back to
    // upright. Upside down is refused just like both landscapes.
    EXPECT_EQ(navigation.supportedInterfaceOrientations(),
              unsigned(UIInterfaceOrientationMaskPortrait));
    EXPECT_EQ(navigation.preferredInterfaceOrientationForPresentation(),
              UIInterfaceOrientationPortrait);
    for (auto orientation :
         {UIInterfaceOrientationPortraitUpsideDown, UIInterfaceOrientationLandscapeLeft,
          UIInterfaceOrientationLandscapeRight})
        EXPECT_FALSE(navigation.shouldAutorotateToInterfaceOrientation(orientation)) << orientation;
    EXPECT_TRUE(navigation.shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
}
