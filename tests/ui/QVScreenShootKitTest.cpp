// Groups: a rectangle of a view at scale 1 (whatever the screen); the whole view, opaque, at
// the screen's scale; the watermark in each bottom corner and outside the picture for other
// positions; pictures of a window, directly or through a controller in it.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/QVScreenShootKit.h"

namespace {

// Paints views in flat colours, crops them through the kit and reads single pixels back, so a
// wrong origin, scale or opacity shows up as a wrong colour or size. Colours are packed as alpha,
// red, green, blue from the high byte down. Tests that don't call setScreenScale expect a scale of
// 2, so they rest on the scale the base fixture starts with. The watermark test has no fixed
// pixels to look for and works from the bounding box of everything that isn't white.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

std::shared_ptr<UIView> coloured(const CGRect& frame, std::shared_ptr<UIColor> colour) {
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(std::move(colour));
    return view;
}

// The box of the pixels that are not near white, or null.
CGRect inkBox(const UIImage& image) {
    // Coordinates are in points, so stepping by 1 / s visits each pixel once: at scale 2 a 320 x
    // 480 image is read as 640 x 960 samples, half a point apart.
    const double s = image.scale();
    const CGSize size = image.size();
    // Starting from null rather than a zero rectangle matters: a union with null gives just the
    // other rectangle, while a zero one would stretch the box to the origin. An image with no ink
    // keeps it null.
    CGRect box = CGRect::null();
    for (double y = 0; y < size.height; y += 1 / s)
        for (double x = 0; x < size.width; x += 1 / s)
            if (!colorsNear(pixelAt(image, x, y), kWhite, 60))
                box = box.unionRect(CGRect::make(x, y, 1 / s, 1 / s));
    return box;
}

class QVScreenShootKitTest : public UIKitTest {
protected:
    // Call this before building the view to be cropped. A failed update returns from this helper
    // before the restart, but the calling test carries on, since ASSERT_TRUE leaves only the
    // function it stands in.
    void setScreenScale(double scale) {
        NSError error;
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.screenScale = scale; }, &error));
        device_.restart();
    }
    // A blue 200 x 150 view with a red 100 x 50 block at (10, 20).
    std::shared_ptr<UIView> blueWithRedBlock() {
        auto view = coloured(CGRect::make(0, 0, 200, 150), UIColor::blueColor());
        view->addSubview(coloured(CGRect::make(10, 20, 100, 50), UIColor::redColor()));
        return view;
    }
};

}  // namespace

TEST_F(QVScreenShootKitTest, CropsARectangleOfTheViewAtScaleOne) {
    for (double screenScale : {2.0, 3.0}) {
        SCOPED_TRACE(screenScale);
        setScreenScale(screenScale);
        auto view = blueWithRedBlock();
        auto block = QVScreenShootKit::cropImageFrom(*view, CGRect::make(10, 20, 100, 50));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->scale(), 1);
        // If the screen's scale leaked into the crop, the width would be 200 or 300 pixels here.
        EXPECT_EQ(block->CGImage()->width(), 100u);
        EXPECT_EQ(block->CGImage()->height(), 50u);
        // These are the outermost pixels of the crop, so an origin off by a single point lets blue
        // in at one of them.
        for (CGPoint p : {CGPoint{0, 0}, CGPoint{99, 0}, CGPoint{0, 49}, CGPoint{99, 49}})
            EXPECT_EQ(pixelAt(*block, p.x, p.y), kRed) << NSStringFromCGPoint(p);

        // A rectangle across the block's corner: the view's content from its origin.
        auto corner = QVScreenShootKit::cropImageFrom(*view, CGRect::make(100, 60, 20, 20));
        ASSERT_NE(corner, nullptr);
        // The block ends at (110, 70) in the view. Crop point (5, 5) is view point (105, 65),
        // inside it; (15, 5) is (115, 65), past its right edge; (5, 15) is (105, 75), below it.
        EXPECT_EQ(pixelAt(*corner, 5, 5), kRed);
        EXPECT_EQ(pixelAt(*corner, 15, 5), kBlue);
        EXPECT_EQ(pixelAt(*corner, 5, 15), kBlue);
    }
    auto view = blueWithRedBlock();
    // A rectangle without width gives no image at all, not an empty one.
    EXPECT_EQ(QVScreenShootKit::cropImageFrom(*view, CGRect::make(0, 0, 0, 10)), nullptr);
}

TEST_F(QVScreenShootKitTest, TakesTheWholeViewOpaqueAtTheScreenScale) {
    auto view = blueWithRedBlock();
    view->addSubview(coloured(CGRect::make(150, 100, 50, 50), UIColor::clearColor()));
    // This leaves only the clear block over (180, 130), which adds no colour, so the alpha read
    // there comes from the image itself; a picture with transparency would give 0.
    view->setBackgroundColor(nullptr);  // only the blocks draw
    auto image = QVScreenShootKit::cropImageFrom(*view);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (CGSize{200, 150}));
    EXPECT_EQ(pixelAt(*image, 50, 40), kRed);
    EXPECT_EQ(pixelAt(*image, 180, 130), 0xFF000000u);  // nothing drawn: opaque black
}

TEST_F(QVScreenShootKitTest, DrawsTheWaterMarkInABottomCorner) {
    const NSAttributedString mark("Vesk 卡片",
                                  {{NSFontAttributeName, UIFont::systemFontOfSize(12)}});
    CGFloat ascent = 0, descent = 0;
    // The expected places are computed from the measured line, so they follow the font's metrics
    // instead of fixed numbers.
    const CGFloat w =
        CTLine::createWithAttributedString(mark)->getTypographicBounds(&ascent, &descent, nullptr);
    const CGFloat h = ascent + descent;
    struct Case {
        const char* name;
        int64_t position;
        bool drawn;
        CGFloat left;  // where the line starts
    };
    // The right-hand line starts its own width plus 5 points before the edge: if w were 60, left
    // would be 255.
    const Case cases[] = {
        {.name = "bottom left", .position = 0, .drawn = true, .left = 5},
        {.name = "bottom right", .position = 1, .drawn = true, .left = 320 - w - 5},
        {.name = "another position", .position = 2, .drawn = false, .left = 0},
        {.name = "negative", .position = -1, .drawn = false, .left = 0},
    };
    // White all over, so whatever inkBox finds must be the mark.
    auto view = coloured(CGRect::make(0, 0, 320, 480), UIColor::whiteColor());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = QVScreenShootKit::cropImageFrom(*view, mark, c.position);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), (CGSize{320, 480}));
        const CGRect ink = inkBox(*image);
        if (!c.drawn) {
            EXPECT_TRUE(ink.isNull());
            continue;
        }
        ASSERT_FALSE(ink.isNull());
        // Glyphs may start slightly inside their typographic box, hence the wider tolerance here;
        // the 0.5 used below is one pixel at scale 2.
        EXPECT_NEAR(ink.minX(), c.left, 2);
        EXPECT_LE(ink.maxX(), c.left + w + 0.5);
        // The line's box ends 5 points above the bottom.
        EXPECT_LE(ink.maxY(), 480 - 5 + 0.5);
        EXPECT_GE(ink.minY(), 480 - 5 - h - 0.5);
        // The bounds above would also accept ink that ends too high; this one makes the letters
        // reach the baseline, at 475 - descent, within a point.
        EXPECT_GT(ink.maxY(), 480 - 5 - descent - 1);  // the baseline sits on it
    }
}

TEST_F(QVScreenShootKitTest, TakesTheWindowOfAControllerOrAWindow) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
    window->setBackgroundColor(UIColor::redColor());
    auto controller = std::make_shared<UIViewController>();
    // Asked before this test first calls view(), so the null result also covers a controller whose
    // view hasn't been used yet.
    EXPECT_EQ(QVScreenShootKit::cropScreenImageForBlurInVC_iOS7(*controller), nullptr);
    // Clear, so that the window's red can show through wherever the blue block doesn't cover it.
    controller->view()->setBackgroundColor(UIColor::clearColor());
    controller->view()->addSubview(coloured(CGRect::make(0, 0, 100, 100), UIColor::blueColor()));
    EXPECT_EQ(QVScreenShootKit::cropScreenImageForBlurInVC_iOS7(*controller), nullptr)
        << "a view in no window";
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    settle();

    for (bool throughController : {false, true}) {
        SCOPED_TRACE(throughController ? "controller" : "window");
        auto image = throughController
                         ? QVScreenShootKit::cropScreenImageForBlurInVC_iOS7(*controller)
                         : QVScreenShootKit::cropScreenImageForBlurInWindow_iOS7(*window);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size(), (CGSize{320, 480}));
        EXPECT_EQ(pixelAt(*image, 50, 50), kBlue);
        // Red here proves that the controller route pictures the whole window, since the
        // controller's own view has no colour at this point.
        EXPECT_EQ(pixelAt(*image, 200, 300), kRed);
    }
}
