// Groups: box sizes and element positions; showing and hiding on the virtual clock
// (fades, a second hide, a hide before show, hudDidHide once); cover options and the
// custom hit test; error and tip windows; centring and pinning; hideHUDForView;
// orientation; pictures of a display over a screen, a success message and a tip.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIDevice.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/ui/VZSDKProgressHUD.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// The opacity on screen now, mid-animation included.
double vzsdkShownAlpha(UIView& view) { return view.layer()->presentationLayer()->opacity(); }

// Lets code that asks the application delegate for its window find the test's own. The member is
// public so that the fixture can fill it and clear it again.
class VZSDKHUDAppDelegate : public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    std::shared_ptr<UIWindow> window_;
};

// Puts one white portrait window of 375 by 667 points on screen, and the expected positions follow
// from that size: a box 152 wide centred in it starts at (375 - 152) / 2 = 111.5, and the middle
// of the screen is at y = 333.5. Fades and delays run on clock_, so a test moves time forward
// itself.
class VZSDKProgressHUDTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        delegate_ = std::make_shared<VZSDKHUDAppDelegate>();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        delegate_->window_ = window_;
        UIApplication::sharedApplication()->setDelegate(delegate_);
    }
    void TearDown() override {
        // A shown display and its target hold each other until it is hidden: end them all.
        hideDisplaysUnder(window_);
        // Gives the hides time to finish while the window still exists.
        clock_.advanceBy(0.5);
        // The delegate holds the window too, so both references have to go for the window to end
        // before the base class cleans up.
        delegate_->window_.reset();
        window_.reset();
        UIKitTest::TearDown();
    }
    // The text height of a one-line text in the box's font.
    static CGFloat oneLine() {
        // Measured in a real box and not written as a number, so the expected heights follow
        // whatever line height the font gives.
        VZSDKProgressHUDView box(CGRect::make(0, 0, 152, 112));
        box.textLabel()->setText("发送中");
        return box.textHeight();
    }
    // Walks the view tree downwards. A display that is found is hidden and not searched further;
    // other views are searched in turn. Displays on views outside the given tree are not reached.
    static void hideDisplaysUnder(const std::shared_ptr<UIView>& view) {
        // Works on its own copy of the list, since hiding a display may take it out of the view
        // being walked.
        const auto subviews = view->subviews();
        for (const auto& sub : subviews) {
            if (auto hud = std::dynamic_pointer_cast<VZSDKProgressHUD>(sub)) {
                hud->hide(false);
            } else {
                hideDisplaysUnder(sub);
            }
        }
    }
    // Finds the window of an error or tip message by its tag, or gives nullptr when there is none.
    // The result shares ownership, so a test must drop it before checking that the window has
    // gone.
    std::shared_ptr<UIWindow> messageWindow() const {
        for (const auto& w : UIApplication::sharedApplication()->windows()) {
            if (w->tag() == VZSDKProgressHUD::kMessageWindowTag) return w;
        }
        return nullptr;
    }
    // Content for the pictures to lie over. It ends at y = 160, which leaves the middle of the
    // screen free for the box and the pixel at (5, 300) white.
    void addPlainScreen() {
        auto bar = std::make_shared<UIView>(CGRect::make(0, 0, 375, 64));
        bar->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
        window_->addSubview(bar);
        auto title = std::make_shared<UILabel>(CGRect::make(0, 20, 375, 44));
        title->setText("手机号登录");
        title->setFont(UIFont::systemFontOfSize(17));
        title->setTextAlignment(NSTextAlignment::Center);
        window_->addSubview(title);
        auto body = std::make_shared<UILabel>(CGRect::make(20, 100, 335, 60));
        body->setText("请输入验证码，我们已向你的手机发送了一条短信。");
        body->setNumberOfLines(0);
        body->setFont(UIFont::systemFontOfSize(15));
        body->setTextColor(UIColor::darkGrayColor());
        window_->addSubview(body);
    }

    std::shared_ptr<VZSDKHUDAppDelegate> delegate_;
    std::shared_ptr<UIWindow> window_;
};

}  // namespace

TEST_F(VZSDKProgressHUDTest, BoxSizesAndPositions) {
    const CGFloat line = oneLine();
    // Guards the checks below: with a line height near zero, the test for several lines would mean
    // nothing.
    ASSERT_GT(line, 10);
    struct Case {
        const char* name;
        std::string text;
        bool indicator;
        bool multiLine;
    };
    const Case cases[] = {
        {.name = "one line with indicator",
         .text = "发送中",
         .indicator = true,
         .multiLine = false},
        {.name = "one line, no indicator",
         .text = "发送中",
         .indicator = false,
         .multiLine = false},
        {.name = "several lines",
         .text = "验证码已经发送到你的手机，请注意查收短信，稍后再试",
         .indicator = true,
         .multiLine = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hud = VZSDKProgressHUD::initWithView(window_);
        hud->setText(c.text);
        hud->setNeedsActivityIndicator(c.indicator);
        hud->show(false);
        // Two passes are needed: the display first sizes and places its box, and only then can the
        // box place its label and indicator within that size.
        hud->layoutIfNeeded();
        hud->HUDView()->layoutIfNeeded();
        const auto& box = *hud->HUDView();
        const CGFloat text = box.textHeight();
        EXPECT_EQ(c.multiLine, text > line * 1.5);
        // The base height, 112 with an indicator and 72 without, holds for a text of 18 points,
        // and taller text adds the difference: 36 points give 130 and 90. The empty size passed in
        // shows that the width of 152 does not depend on the space offered.
        EXPECT_EQ(box.sizeThatFits({}), (CGSize{152, (c.indicator ? 112 : 72) + text - 18}));
        // Centring puts the edges at 111.5 and 263.5, and rounding them outwards gives 111 and
        // 264, a width of 153. That is why the label's width is checked against the actual bounds
        // and not against 132.
        EXPECT_LE(box.frame().size.width, 153);  // never wider than the box (integral edges)
        const CGRect label = box.textLabel()->frame();
        EXPECT_EQ(label.origin.x, 10);
        EXPECT_EQ(label.size.width, box.bounds().size.width - 20);
        if (c.indicator) {
            EXPECT_FALSE(box.indicatorView()->isHidden());
            EXPECT_EQ(box.indicatorView()->center().y, 42);
            // The text ends 22 points above the bottom edge: in a box 112 high, an 18-point line
            // starts at 72, below the indicator centred at 42.
            EXPECT_EQ(label.origin.y, box.bounds().size.height - text - 22);
        } else {
            EXPECT_TRUE(box.indicatorView()->isHidden());
            // Without an indicator the text is centred: 18 points in a box 72 high start at 27.
            EXPECT_EQ(label.origin.y, (box.bounds().size.height - text) * 0.5);
        }
        hud->hide(false);
        clock_.advanceBy(0.01);
    }
    // An icon takes the indicator's place, in a 40-point frame.
    auto hud = VZSDKProgressHUD::showHUDAddedTo(window_, false);
    // The image comes after the display is shown, so a box already on screen has to rearrange
    // itself.
    hud->setImage(UIImage::imageNamed("VozovAVA.bundle/images/alert_success_icon.png"));
    hud->HUDView()->layoutIfNeeded();
    EXPECT_TRUE(hud->HUDView()->indicatorView()->isHidden());
    EXPECT_EQ(hud->HUDView()->imageView()->frame().size, (CGSize{40, 40}));
    EXPECT_EQ(hud->HUDView()->imageView()->center().y, 42);
}

TEST_F(VZSDKProgressHUDTest, ShowsAndHidesOnTheClock) {
    int hidden = 0;
    auto hud = VZSDKProgressHUD::initWithView(window_);
    hud->setDidHideBlock([&](VZSDKProgressHUD&) { ++hidden; });
    hud->hide(true);  // before show: ignored
    clock_.advanceBy(1);
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(hud->isHidden());

    hud->show(true);
    EXPECT_FALSE(hud->isHidden());
    EXPECT_EQ(hud->superview(), window_);
    clock_.advanceBy(0.2);
    EXPECT_GT(vzsdkShownAlpha(*hud), 0.2);  // half way through the 0.4 s fade in
    EXPECT_LT(vzsdkShownAlpha(*hud), 0.8);
    clock_.advanceBy(0.2);
    // The two steps of 0.2 s add up to the whole fade, so the opacity must be exactly 1.
    EXPECT_EQ(vzsdkShownAlpha(*hud), 1);

    hud->hide(true, 1.0);
    // isHidden is true as soon as hiding has been asked for, although the display stays in its
    // window until the delay and the fade are over.
    EXPECT_TRUE(hud->isHidden());
    // This call carries no delay. If it counted, the box would already be fading now and would not
    // be half visible 1.2 s later.
    hud->hide(true);  // a second hide does nothing
    clock_.advanceBy(1.2);
    EXPECT_GT(vzsdkShownAlpha(*hud->HUDView()), 0.2);  // the fade starts after the delay
    EXPECT_LT(vzsdkShownAlpha(*hud->HUDView()), 0.8);
    EXPECT_EQ(hud->superview(), window_);
    EXPECT_EQ(hud->alpha(), 1);  // hiding fades the box, not the container
    // This makes 1.5 s since the hide, past the 1 s delay and the fade, so the display has left
    // its window and the block has run.
    clock_.advanceBy(0.3);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(hidden, 1);
    // Leaves time for a late second call of the block, which the ignored hide could have caused.
    clock_.advanceBy(2);
    EXPECT_EQ(hidden, 1);
}

TEST_F(VZSDKProgressHUDTest, CoverOptionsDecideWhoTakesTouches) {
    auto hud = VZSDKProgressHUD::showHUDAddedTo(window_, false);
    hud->layoutIfNeeded();
    const CGRect box = hud->HUDView()->frame();
    // The second point lies inside the window but far from the centred box, so together the two
    // points tell the cover options apart.
    const CGPoint inBox{box.midX(), box.midY()}, outside{10, 10};
    struct Case {
        const char* name;
        int option;
        bool inBoxTaken, outsideTaken;
    };
    const Case cases[] = {
        {.name = "whole target", .option = 0, .inBoxTaken = true, .outsideTaken = true},
        {.name = "none", .option = 1, .inBoxTaken = false, .outsideTaken = false},
        {.name = "box", .option = 2, .inBoxTaken = true, .outsideTaken = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hud->setCoverOption(c.option);
        hud->layoutIfNeeded();
        // A touch counts as taken when the hit test answers with the touch button.
        EXPECT_EQ(hud->hitTest(inBox, nullptr) == hud->touchButton(), c.inBoxTaken);
        EXPECT_EQ(hud->hitTest(outside, nullptr) == hud->touchButton(), c.outsideTaken);
        // A modal view keeps assistive technology away from its sibling views, so this may hold
        // only while the whole target is covered.
        EXPECT_EQ(hud->accessibilityViewIsModal(), c.option == 0);
    }
    // Setting a frame switches the option to 3 by itself. The frame holds (10, 10) but not the
    // box, so the answers for the two points are now the reverse of option 2.
    hud->setCoverFrame(CGRect::make(0, 0, 20, 20));
    EXPECT_EQ(hud->coverOption(), 3);
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->hitTest(outside, nullptr), hud->touchButton());
    EXPECT_EQ(hud->hitTest(inBox, nullptr), nullptr);

    // The custom test overrules the cover frame: (10, 10) lies in the frame but fails x > 300,
    // while (350, 600) lies outside it and passes.
    hud->setCoverHitTest([](VZSDKProgressHUD&, CGPoint p) { return p.x > 300; });
    EXPECT_EQ(hud->hitTest({350, 600}, nullptr), hud->touchButton());
    EXPECT_EQ(hud->hitTest(outside, nullptr), nullptr);
    hud->hide(false);
    // The custom test would still accept this point, so the refusal comes from the hide.
    EXPECT_EQ(hud->hitTest({350, 600}, nullptr), nullptr);  // hiding: no longer
}

TEST_F(VZSDKProgressHUDTest, ErrorAndTipWindows) {
    for (bool tip : {false, true}) {
        SCOPED_TRACE(tip ? "tip" : "error");
        auto hud = tip ? VZSDKProgressHUD::showTipWithText("网络不给力", 1)
                       : VZSDKProgressHUD::showErrorWithText("网络不给力", 1);
        int ran = 0;
        hud->setDidHideBlock([&](VZSDKProgressHUD&) { ++ran; });
        auto window = messageWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowLevel(), UIWindowLevelAlert);
        // With interaction off, touches go through to the windows below while the message is up.
        EXPECT_FALSE(window->isUserInteractionEnabled());
        EXPECT_TRUE(window_->isKeyWindow());  // the key window is given back
        hud->layoutIfNeeded();
        // The error's icon calls for the taller base height of 112, while a tip has text alone and
        // uses 72.
        EXPECT_EQ(hud->HUDView()->frame().size.height, (tip ? 72 : 112) + oneLine() - 18);
        EXPECT_EQ(hud->image() == nullptr, tip);
        // Drops the test's own reference, which would otherwise keep the window alive past the
        // message.
        window.reset();
        // Covers the 1 s of display and the fade after it.
        clock_.advanceBy(1.5);
        EXPECT_EQ(messageWindow(), nullptr);
        EXPECT_EQ(ran, 0);  // never for a message window
    }
}

TEST_F(VZSDKProgressHUDTest, CentredOnScreenAndPinned) {
    auto low = std::make_shared<UIView>(CGRect::make(0, 400, 375, 200));
    window_->addSubview(low);
    auto hud = VZSDKProgressHUD::showHUDAddedTo(low, false);
    hud->layoutIfNeeded();
    // The screen's middle, 333.5, is -66.5 in this view, which starts at 400. The top of a box
    // centred there is further up still, so y is held at 0, while x is 111.5 rounded down.
    EXPECT_EQ(hud->HUDView()->frame().origin, (CGPoint{111, 0}));  // above the view: pinned to 0
    auto top = VZSDKProgressHUD::showHUDAddedTo(window_, false);
    top->setText("发送中");
    top->setViewOffset({0, 10});
    top->layoutIfNeeded();
    const CGRect box = top->HUDView()->frame();
    // The tolerance of 1 allows for the box's edges being rounded to whole points.
    EXPECT_NEAR(box.midY(), 667.0 / 2 + 10, 1);
    top->setCenterOnScreen(false);
    top->setViewOffset({0, 0});
    top->layoutIfNeeded();
    // With centring off and no offset, the box sits at the target's origin.
    EXPECT_EQ(top->HUDView()->frame().origin, CGPointZero);
}

TEST_F(VZSDKProgressHUDTest, HideHUDForView) {
    auto bare = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    EXPECT_FALSE(VZSDKProgressHUD::hideHUDForView(bare, false));
    auto first = VZSDKProgressHUD::showHUDAddedTo(window_, false);
    auto second = VZSDKProgressHUD::showHUDAddedTo(window_, false);
    // One call ends one display, the last one added; the first stays on the window.
    EXPECT_TRUE(VZSDKProgressHUD::hideHUDForView(window_, false));
    clock_.advanceBy(0.1);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(first->superview(), window_);
}

TEST_F(VZSDKProgressHUDTest, TurnsWithTheStatusBarUpToSystemSeven) {
    for (const char* version : {"7.1", "8.1"}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = version; }));
        // The version and the orientation are both set before the display is made, because its
        // transform is checked right after initWithView.
        UIApplication::sharedApplication()->setStatusBarOrientation(
            UIInterfaceOrientationLandscapeRight);
        auto hud = VZSDKProgressHUD::initWithView(window_);
        // Comparing text is enough for these two values: "7.1" sorts before "8" and "8.1" after
        // it.
        const bool turned = std::string(version) < "8";
        // The b entry of a rotation is the sine of its angle: 0 when nothing is turned and 1 for a
        // quarter turn.
        EXPECT_EQ(hud->transform().b != 0, turned);
        if (turned) {
            EXPECT_NEAR(hud->transform().b, 1, 1e-9);  // a quarter turn clockwise
        }
        // Back to portrait, so the next round and the part below start upright.
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }
    // Turning the phone lays a display on a plain view out over that view again.
    auto holder = std::make_shared<UIView>(CGRect::make(0, 0, 200, 300));
    auto hud = VZSDKProgressHUD::showHUDAddedTo(holder, false);
    // The holder changes size first and the turn is reported next; the display must then take its
    // 300 by 200 from the holder.
    holder->setBounds(CGRect::make(0, 0, 300, 200));
    UIDevice::currentDevice()->setOrientation(UIDevice::UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(hud->bounds().size, (CGSize{300, 200}));
    UIDevice::currentDevice()->setOrientation(UIDevice::UIDeviceOrientationPortrait);
    // The holder is not in window_, so the clean-up in TearDown would not find this display.
    hud->hide(false);
}

TEST_F(VZSDKProgressHUDTest, Pictures) {
    addPlainScreen();
    auto sending = VZSDKProgressHUD::initWithView(window_);
    sending->setText("发送中");
    sending->show(false);
    clock_.advanceBy(0.5);
    auto image = window_->renderImage();
    ASSERT_TRUE(image);
    writePicture(*image, "vozo_progress_hud_sending.png");
    const CGRect box = sending->HUDView()->frame();
    const uint32_t inside = pixelAt(*image, box.minX() + 12, box.midY());
    EXPECT_LT(inside & 0xFF, 0x60u);  // the dark box, beside the indicator and text
    // The box is centred on the screen, dark at its centre (between indicator and text).
    EXPECT_NEAR(box.midX(), 187.5, 0.5);
    EXPECT_NEAR(box.midY(), 333.5, 1);
    EXPECT_LT(pixelAt(*image, box.midX(), box.midY()) & 0xFF, 0x60u);
    // The point lies left of the box and below the body text, so it would be darker only if the
    // display shaded its surroundings.
    EXPECT_GT(pixelAt(*image, 5, 300) & 0xFF, 0xF0u);  // the screen around it stays white
    sending->hide(false);
    clock_.advanceBy(0.1);

    VZSDKProgressHUD::showSuccessWithText("登录成功", 3);
    clock_.advanceBy(0.5);
    writePicture(*window_->renderImage(), "vozo_progress_hud_success.png");
    // With the 0.5 s before it, this outlasts the 3 s of the success message, so that is gone
    // before the tip appears.
    clock_.advanceBy(4);

    VZSDKProgressHUD::showTipWithText("请输入正确的手机号码", 3);
    clock_.advanceBy(0.5);
    auto tipWindow = messageWindow();
    ASSERT_TRUE(tipWindow);
    // The tip has a window of its own, so a picture of window_ alone would not contain it. Both
    // are drawn into one context, the tip last so that it lies on top. At scale 2 the picture is
    // 750 by 1334 pixels.
    UIGraphics::beginImageContextWithOptions({375, 667}, true, 2);
    window_->renderInContext(*UIGraphics::getCurrentContext());
    tipWindow->renderInContext(*UIGraphics::getCurrentContext());
    // The image has to be taken before the context ends below.
    writePicture(*UIGraphics::getImageFromCurrentImageContext(), "vozo_progress_hud_tip.png");
    UIGraphics::endImageContext();
    // Released before the clock moves on, so that the window can go away with its message.
    tipWindow.reset();
    clock_.advanceBy(4);
}
