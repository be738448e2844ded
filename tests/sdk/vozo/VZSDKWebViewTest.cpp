// The library's web view. Groups: the progress bar's timetable on the virtual clock (page
// events sent as the page view sends them), its stored values and fill, its frame by
// orientation and system, and the page below it (a picture of a page's first line); the
// error panel after real failed loads (text, layout, the button reaching the owner), with
// its picture.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIDevice.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/ui/VZSDKWebView.h"
#include "sdk/vozo/ui/VZSDKWebViewErrorView.h"
#include "sdk/vozo/ui/VZSDKWebViewProgressView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TestHTTPServer.h"

namespace {

// Notes what the web view tells its owner.
class WebViewOwnerLog : public VZSDKWebViewDelegate {
public:
    void vzsdk_webViewDidStartLoad(VZSDKWebView&) override { events.push_back("start"); }
    void vzsdk_webViewDidFinishLoad(VZSDKWebView&) override { events.push_back("finish"); }
    void vzsdk_webViewDidFailLoadWithError(VZSDKWebView&, const NSError& error) override {
        events.push_back("fail " + std::to_string(error.code));
    }
    void vzsdk_webViewDidPressErrorViewReloadButton(VZSDKWebView&, UIButton&) override {
        events.push_back("reload pressed");
    }
    std::vector<std::string> events;
};

// An owner that implements nothing.
class WebViewSilentOwner : public VZSDKWebViewDelegate {};

}  // namespace

class VZSDKWebViewTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        web_ = std::make_shared<VZSDKWebView>(window_->bounds());
        window_->addSubview(web_);
        owner_ = std::make_shared<WebViewOwnerLog>();
        web_->setDelegate(owner_);
    }
    void TearDown() override {
        web_->removeFromSuperview();
        web_.reset();
        window_.reset();
        clock_.advanceBy(1);
        UIKitTest::TearDown();
    }

    // The fill's width as shown now.
    double shownFill() {
        return web_->progressView()->fillView()->layer()->presentationLayer()->bounds().size.width;
    }
    bool barShown() const { return !web_->progressView()->isHidden(); }
    UIWebView& page() const { return *web_->internalWebView(); }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<VZSDKWebView> web_;
    std::shared_ptr<WebViewOwnerLog> owner_;
};

TEST_F(VZSDKWebViewTest, BarRunsToEightTenthsThenCreepsAndAFinishJumpsOnFromWhereItIs) {
    const double full = 375;
    web_->webViewDidStartLoad(page());
    EXPECT_EQ(owner_->events, std::vector<std::string>{"start"});
    clock_.advanceBy(0.5);
    EXPECT_GT(shownFill(), 0);
    EXPECT_LT(shownFill(), 0.8 * full);
    clock_.advanceBy(0.5);
    EXPECT_NEAR(shownFill(), 0.8 * full, 0.5);
    EXPECT_TRUE(barShown());

    // Half way through the 10 s creep the bar lies between 0.8 and 0.9.
    clock_.advanceBy(5);
    const double creeping = shownFill();
    EXPECT_GT(creeping, 0.8 * full + 1);
    EXPECT_LT(creeping, 0.9 * full - 1);

    web_->webViewDidFinishLoad(page());
    EXPECT_DOUBLE_EQ(web_->progressView()->progress(), 1.0);
    clock_.advanceBy(0.01);
    EXPECT_GE(shownFill(), creeping - 0.5);  // on from where it was, not from 0 or 0.8
    EXPECT_LT(shownFill(), full);
    clock_.advanceBy(0.39);
    EXPECT_NEAR(shownFill(), full, 0.5);
    EXPECT_TRUE(barShown());
    clock_.advanceBy(0.29);
    EXPECT_TRUE(barShown());
    clock_.advanceBy(0.02);
    EXPECT_FALSE(barShown());  // 0.3 s after the bar reached its end

    // The creep does not come back, and the next load shows the bar again.
    clock_.advanceBy(10);
    EXPECT_NEAR(shownFill(), full, 0.5);
    web_->webViewDidStartLoad(page());
    clock_.advanceBy(0.01);
    EXPECT_TRUE(barShown());
}

TEST_F(VZSDKWebViewTest, AQuickFinishEndsTheBarWithoutACreepAfterIt) {
    web_->webViewDidStartLoad(page());
    clock_.advanceBy(0.3);
    web_->webViewDidFinishLoad(page());
    clock_.advanceBy(0.4);
    EXPECT_NEAR(shownFill(), 375, 0.5);
    clock_.advanceBy(3);
    EXPECT_NEAR(shownFill(), 375, 0.5);
    EXPECT_DOUBLE_EQ(web_->progressView()->progress(), 1.0);
    EXPECT_FALSE(barShown());

    // A hide meant for a finished load leaves the bar of a load started meanwhile.
    web_->webViewDidStartLoad(page());
    clock_.advanceBy(0.2);
    web_->webViewDidFinishLoad(page());
    clock_.advanceBy(0.45);  // the finish's step is done, its hide is 0.3 s away
    web_->webViewDidStartLoad(page());
    clock_.advanceBy(1);
    EXPECT_TRUE(barShown());
}

TEST_F(VZSDKWebViewTest, ProgressIsClampedAndSetsTheFillBetweenTheInsets) {
    auto bar = std::make_shared<VZSDKWebViewProgressView>(CGRect::make(0, 0, 200, 10));
    bar->setProgressEdgeInsets(UIEdgeInsets::make(1, 10, 2, 30));
    struct Case {
        const char* name;
        double set, stored;
    };
    const Case cases[] = {
        {.name = "below 0", .set = -0.5, .stored = 0},
        {.name = "inside", .set = 0.25, .stored = 0.25},
        {.name = "above 1", .set = 7, .stored = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setProgress(c.set, false);
        EXPECT_DOUBLE_EQ(bar->progress(), c.stored);
        EXPECT_EQ(bar->fillView()->frame(), CGRect::make(10, 1, 160 * c.stored, 7));
    }
    // The corner radius follows half the height and never exceeds it.
    bar->setCornerRadius(20);
    bar->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->container()->layer()->cornerRadius(), 5);
    bar->setCornerRadius(0);
    bar->setAutoSetCornerRadiusToHalfHeight(true);
    bar->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->cornerRadius(), 5);
}

TEST_F(VZSDKWebViewTest, BarSitsUnderTheBarsByOrientationAndSystem) {
    using O = UIDevice::UIDeviceOrientation;
    struct Case {
        const char* name;
        const char* system;
        O device;
        UIInterfaceOrientation statusBar;
        double top;
    };
    const Case cases[] = {
        {"portrait", "8.1", O::UIDeviceOrientationPortrait, UIInterfaceOrientationLandscapeLeft,
         64},
        {"upside down", "8.1", O::UIDeviceOrientationPortraitUpsideDown,
         UIInterfaceOrientationLandscapeLeft, 64},
        {"landscape left", "8.1", O::UIDeviceOrientationLandscapeLeft,
         UIInterfaceOrientationPortrait, 32},
        {"landscape right", "8.1", O::UIDeviceOrientationLandscapeRight,
         UIInterfaceOrientationPortrait, 32},
        {"unknown: the status bar's landscape", "8.1", O::UIDeviceOrientationUnknown,
         UIInterfaceOrientationLandscapeRight, 32},
        {"face up: the status bar's portrait", "8.1", O::UIDeviceOrientationFaceUp,
         UIInterfaceOrientationPortrait, 64},
        {"face down: the status bar's landscape", "8.1", O::UIDeviceOrientationFaceDown,
         UIInterfaceOrientationLandscapeLeft, 32},
        {"before 7: at the top", "6.1", O::UIDeviceOrientationLandscapeLeft,
         UIInterfaceOrientationPortrait, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = c.system; }));
        UIApplication::sharedApplication()->setStatusBarOrientation(c.statusBar);
        auto device = UIDevice::currentDevice();
        // From another orientation, so that the turn is announced.
        device->setOrientation(c.device == O::UIDeviceOrientationPortrait
                                   ? O::UIDeviceOrientationFaceDown
                                   : O::UIDeviceOrientationPortrait);
        web_->progressView()->setFrame(CGRect::make(5, 5, 5, 5));
        device->setOrientation(c.device);
        EXPECT_EQ(web_->progressView()->frame(), CGRect::make(0, c.top, 375, 3));
        EXPECT_EQ(page().frame(), CGRect::make(0, c.top, 375, 667 - c.top))
            << "the page starts at the bar";
    }
}

// A page whose first line is a blue band: it shows whole just under the room kept for the
// bars, where a page laid from the view's top would lie under them.
TEST_F(VZSDKWebViewTest, PictureOfThePagesFirstLineBelowTheBars) {
    window_->setBackgroundColor(UIColor::whiteColor());
    web_->loadHTMLString(
        "<html><body style='margin:0;background:#fff'>"
        "<div style='height:30px;background:#2050E0'></div>"
        "<p style='margin:20px'>Vozo 登录</p></body></html>",
        std::nullopt);
    ASSERT_TRUE(clock_.runUntil(
        [&] { return !owner_->events.empty() && owner_->events.back() == "finish"; }, 60));
    EXPECT_EQ(page().frame(), CGRect::make(0, 64, 375, 603));
    std::shared_ptr<UIImage> image;
    EXPECT_TRUE(clock_.runUntil(
        [&] {
            image = window_->renderImage();
            return colorsNear(pixelAt(*image, 187, 66), 0xFF2050E0, 6);
        },
        60))
        << "the band's top is not below the bars' room";
    EXPECT_TRUE(colorsNear(pixelAt(*image, 187, 64 + 28), 0xFF2050E0, 6));
    EXPECT_FALSE(colorsNear(pixelAt(*image, 187, 64 + 34), 0xFF2050E0, 60));
    writePicture(*image, "VZSDKWebView-first-line.png");
}

TEST_F(VZSDKWebViewTest, AnyFailedLoadShowsTheSamePanelWhoseButtonReachesTheOwner) {
    // A server that is gone, and a scheme the page view refuses.
    std::string gone;
    {
        TestHTTPServer server;
        gone = server.url("/page");
    }
    for (const std::string& address : {gone, std::string("ftp://127.0.0.1/file")}) {
        SCOPED_TRACE(address);
        owner_->events.clear();
        web_->loadRequest(NSURLRequest(*NSURL::URLWithString(address)));
        ASSERT_TRUE(clock_.runUntil(
            [&] { return !owner_->events.empty() && owner_->events.back() != "start"; }, 60));
        EXPECT_EQ(owner_->events.back().rfind("fail ", 0), 0u) << owner_->events.back();
        settle();
        EXPECT_FALSE(web_->errorView()->isHidden());
        EXPECT_FALSE(barShown());
        EXPECT_EQ(web_->errorView()->descriptionLabel()->text(), "网络出错啦，请点击按钮重新加载");
    }

    // Stacked about x 160, centred vertically: picture (100 x 80), text, button.
    auto panel = web_->errorView();
    panel->layoutIfNeeded();
    EXPECT_EQ(panel->imageView()->frame(), CGRect::make(110, 223, 100, 80));
    EXPECT_EQ(panel->descriptionLabel()->frame(), CGRect::make(30, 333, 260, 40));
    EXPECT_EQ(panel->buttonsContainer()->frame(), CGRect::make(30, 403, 260, 41));
    EXPECT_EQ(panel->retryButton()->frame(), CGRect::make(70, 0, 120, 41));

    window_->layoutIfNeeded();
    writePicture(*window_->renderImage(), "VZSDKWebView-error.png");

    // The button tells the owner and reloads nothing by itself.
    const size_t before = owner_->events.size();
    const CGPoint button = panel->retryButton()->convertPointToView(CGPoint::make(60, 20), nullptr);
    TouchDriver(window_).tap(button);
    ASSERT_EQ(owner_->events.size(), before + 1);
    EXPECT_EQ(owner_->events.back(), "reload pressed");
    auto silent = std::make_shared<WebViewSilentOwner>();
    web_->setDelegate(silent);
    TouchDriver(window_).tap(button);
    EXPECT_EQ(owner_->events.size(), before + 1);

    // In landscape the gaps are 20, the picture half as high, the stack about x 240.
    panel->setFrame(CGRect::make(0, 0, 667, 375));
    panel->layoutIfNeeded();
    EXPECT_EQ(panel->imageView()->frame(), CGRect::make(190, 107, 100, 40));
    EXPECT_EQ(panel->descriptionLabel()->frame(), CGRect::make(110, 167, 260, 40));
    EXPECT_EQ(panel->buttonsContainer()->frame(), CGRect::make(110, 227, 260, 41));

    // The next load that starts takes the panel away.
    web_->webViewDidStartLoad(page());
    EXPECT_TRUE(panel->isHidden());
}
