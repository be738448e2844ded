// Groups: settings (defaults, the class appearance replayed over them); the backdrop (the
// built-in blur with the segue's settings, or the caller's processing alone; where it starts
// by transition style, and that it stays still on screen); orientation by system version.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/device/DeviceFacts.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIViewController.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/BlurredModalSegue.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

// The source page is white with one red stripe across it, so the blur has edges to spread and a
// wrong radius gives other pixels. The destination's view is clear, which lets a backdrop placed
// in it be seen.
class BlurredModalSegueTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Recorded appearance values outlive the segue and the test that made them, so the
        // registry is emptied both before and after each test. Otherwise a recorded radius of 5
        // would reach the test that expects the default of 20.
        AppearanceProxy::resetRegistry();
        source_ = std::make_shared<UIViewController>();
        window_->setRootViewController(source_);
        auto stripe = std::make_shared<UIView>(CGRect::make(0, 200, 375, 100));
        stripe->setBackgroundColor(UIColor::colorWithRed(0.8, 0.1, 0.1, 1));
        source_->view()->setBackgroundColor(UIColor::whiteColor());
        source_->view()->addSubview(stripe);
        destination_ = std::make_shared<UIViewController>();
        destination_->view()->setBackgroundColor(UIColor::clearColor());
        settle();
    }
    void TearDown() override {
        AppearanceProxy::resetRegistry();
        WidgetTest::TearDown();
    }
    // Gives the reference picture that the blur test runs through the effect itself: the whole
    // window, opaque, at scale 2. The image has to be fetched before endImageContext(), which
    // closes the context it is read from.
    std::shared_ptr<UIImage> capture() {
        const CGRect bounds = window_->bounds();
        UIGraphics::beginImageContextWithOptions(bounds.size, true, 2);
        window_->drawViewHierarchyInRect(bounds, false);
        auto image = UIGraphics::getImageFromCurrentImageContext();
        UIGraphics::endImageContext();
        return image;
    }
    // Sizes are compared first, so images of different height never reach memcmp. The row length
    // is taken from a alone, which means both images must lay out their rows alike.
    static bool samePixels(const CGImage& a, const CGImage& b) {
        return a.width() == b.width() && a.height() == b.height() &&
               std::memcmp(a.data(), b.data(), a.bytesPerRow() * a.height()) == 0;
    }
    std::shared_ptr<UIViewController> source_, destination_;
};

TEST_F(BlurredModalSegueTest, DefaultsAndTheRecordedAppearance) {
    BlurredModalSegue plain("blur", source_, destination_);
    EXPECT_EQ(plain.backingImageBlurRadius(), 20);
    // The default is a float widened to double, about 0.449999988, so an exact comparison with the
    // double 0.45 would fail.
    EXPECT_EQ(plain.backingImageSaturationDeltaFactor(), static_cast<double>(0.45f));
    EXPECT_FALSE(plain.backingImageTintColor());
    EXPECT_EQ(plain.identifier(), "blur");
    // Both calls have to give the same proxy, because a setting recorded through one call must be
    // found when a later segue is made.
    EXPECT_EQ(BlurredModalSegue::appearance(), BlurredModalSegue::appearance());

    // The proxy stores the setter with its argument and replays it on segues constructed from now
    // on; plain already exists and keeps its 20.
    BlurredModalSegue::appearance()->record(&BlurredModalSegue::setBackingImageBlurRadius, 5.0);
    BlurredModalSegue configured("blur", source_, destination_);
    EXPECT_EQ(configured.backingImageBlurRadius(), 5);
    EXPECT_EQ(plain.backingImageBlurRadius(), 20);  // made before the recording
}

TEST_F(BlurredModalSegueTest, BlursTheWindowWithTheRecordedRadiusBehindTheDestination) {
    BlurredModalSegue::appearance()->record(&BlurredModalSegue::setBackingImageBlurRadius, 5.0);
    // Computed before perform(), while the window shows the source page alone. Radius 5 is the
    // recorded one and 0.45f the untouched default saturation, so a match proves that both
    // settings reached the blur.
    const auto expected = applyBlurWithRadius(*capture(), 5, nullptr, 0.45f, nullptr);
    auto segue = std::make_shared<BlurredModalSegue>("blur", source_, destination_);
    segue->perform();
    const auto& backdrop = segue->backgroundImageView();
    ASSERT_TRUE(backdrop && backdrop->image());
    EXPECT_TRUE(samePixels(*backdrop->image()->CGImage(), *expected->CGImage()));
    EXPECT_EQ(backdrop->image()->scale(), 1.0);
    // The front of the subview list is drawn first, so the backdrop lies behind whatever else the
    // destination holds.
    EXPECT_EQ(destination_->view()->subviews().front(), backdrop);
    EXPECT_TRUE(destination_->view()->clipsToBounds());
    EXPECT_EQ(source_->presentedViewController(), destination_);
}

TEST_F(BlurredModalSegueTest, ProcessingBlockReplacesTheBlur) {
    const auto own =
        drawnImage(CGSize{10, 10}, 1, [](CGContext& c) { c.fillRect(CGRect::make(0, 0, 10, 10)); });
    int calls = 0;
    auto segue = std::make_shared<BlurredModalSegue>("blur", source_, destination_);
    segue->setBackingImageBlurRadius(-1);  // would be no blur; never read
    // The block runs during perform(), so the locals it captures by reference are still alive. It
    // is handed the capture of the whole window, 375 x 667 points, and its answer is a 10 x 10
    // picture the blur could not have produced.
    segue->setProcessBackgroundImage(
        [&](BlurredModalSegue& s, const std::shared_ptr<UIImage>& captured) {
            ++calls;
            EXPECT_EQ(&s, segue.get());
            EXPECT_EQ(captured->size(), (CGSize{375, 667}));
            return own;
        });
    segue->perform();
    EXPECT_EQ(calls, 1);
    // The same CGImage object, not merely equal pixels: the block's answer is shown without a
    // further blur.
    EXPECT_EQ(segue->backgroundImageView()->image()->CGImage(), own->CGImage());
}

// A vertically covering destination starts 667 points down, so its backdrop starts at -667 inside
// it and the two cancel out: 667 - 667 = 0 on screen. A cross dissolve moves nothing, so there the
// backdrop starts at 0.
TEST_F(BlurredModalSegueTest, BackdropStartsByTransitionStyleAndStaysStill) {
    struct Case {
        const char* name;
        UIModalTransitionStyle style;
        double startY;
    };
    for (const Case& c : {Case{"cover vertical", UIModalTransitionStyleCoverVertical, -667},
                          Case{"cross dissolve", UIModalTransitionStyleCrossDissolve, 0}}) {
        SCOPED_TRACE(c.name);
        auto destination = std::make_shared<UIViewController>();
        destination->setModalTransitionStyle(c.style);
        auto segue = std::make_shared<BlurredModalSegue>("blur", source_, destination);
        segue->perform();
        const auto& backdrop = segue->backgroundImageView();
        // The model frame is already the end one; the picture is shown where it starts.
        EXPECT_EQ(shownFrame(*backdrop), CGRect::make(0, c.startY, 375, 667));
        // 0.2 seconds falls inside the slide, so both the destination and the picture have to be
        // strictly between their start and end positions.
        clock_.advanceBy(0.2);
        if (c.style == UIModalTransitionStyleCoverVertical) {
            // Mid-slide: the destination is partly up and the picture moved down with it.
            const CGRect shown = destination->view()->layer()->presentationLayer()->frame();
            const CGRect picture = shownFrame(*backdrop);
            EXPECT_GT(shown.origin.y, 0);
            EXPECT_GT(picture.origin.y, -667);
            EXPECT_LT(picture.origin.y, 0);
        }
        clock_.advanceBy(1);
        EXPECT_EQ(backdrop->frame(), CGRect::make(0, 0, 375, 667));
        // Both cases present from the same source, so the first destination has to be gone before
        // the next perform().
        source_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(BlurredModalSegueTest, BeforeSystemEightThePictureTakesTheStatusBarOrientation) {
    struct Case {
        const char* version;
        UIInterfaceOrientation statusBar;
        UIImageOrientation picture;
    };
    // The first and last rows differ in the version alone: the same landscape status bar turns the
    // picture left on 7.1 and leaves it up on 8.1.
    const Case cases[] = {
        {"7.1", UIInterfaceOrientationLandscapeLeft, UIImageOrientationLeft},
        {"7.1", UIInterfaceOrientationPortraitUpsideDown, UIImageOrientationDown},
        {"7.1", UIInterfaceOrientationPortrait, UIImageOrientationUp},
        {"8.1", UIInterfaceOrientationLandscapeLeft, UIImageOrientationUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.statusBar));
        // Asserted, since with a refused update the row would run under the version left by the
        // one before.
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& facts) { facts.systemVersion = c.version; }));
        UIApplication::sharedApplication()->setStatusBarOrientation(c.statusBar);
        auto destination = std::make_shared<UIViewController>();
        BlurredModalSegue segue("blur", source_, destination);
        // Handing the capture back unchanged leaves the orientation chosen by the segue as the
        // only thing to look at.
        segue.setProcessBackgroundImage(
            [](BlurredModalSegue&, const std::shared_ptr<UIImage>& i) { return i; });
        segue.perform();
        EXPECT_EQ(segue.backgroundImageView()->image()->imageOrientation(), c.picture);
        clock_.advanceBy(1);  // the presentation ends before the next one
        source_->dismissViewControllerAnimated(false);
        // Back to portrait before settling, so that the next row starts from the same state and
        // the last one leaves no turned status bar behind.
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
        settle();
    }
}

}  // namespace
