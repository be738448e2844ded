// Groups: where the content modes put an image (probed in pixels), a resizable image
// keeping its caps; the highlighted image; animation images and animated images on the
// virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/uikit/UIImageView.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Checks which picture an image view shows and where it lands. The layout tests put the view in
// the fixture's window, render that window and compare single pixels with expected colours; white
// there means the image left the spot uncovered. The other tests compare displayedImage() by
// pointer, and the timed ones move the fixture's virtual clock by hand, so frame changes fall at
// known moments without waiting.
constexpr uint32_t kImageRed = 0xFFFF0000;
constexpr uint32_t kImageBlue = 0xFF0000FF;
constexpr uint32_t kImageWhite = 0xFFFFFFFF;

class UIImageViewTest : public ControlTest {};

// A point in the window's coordinates, not the view's own, and the 0xAARRGGBB colour expected
// there.
struct PixelProbe {
    CGPoint at;
    uint32_t color;
};

struct ModeCase {
    const char* name;
    UIViewContentMode mode;
    std::vector<PixelProbe> probes;
};

// Fit scales by min(100/20, 100/10) = 5, giving 100 x 50 at y 35 to 85, so (12, 40) is red while
// (60, 30) and (60, 90) are white. Centre keeps 20 x 10, at x 50 to 70 and y 55 to 65. Bottom
// right covers x 90 to 110 and y 100 to 110.
TEST_F(UIImageViewTest, ContentModesPlaceTheImageInTheBounds) {
    // A 20 x 10 red picture in a 100 x 100 view at (10, 10).
    const ModeCase cases[] = {
        {"fill", UIViewContentModeScaleToFill, {{{12, 12}, kImageRed}, {{108, 108}, kImageRed}}},
        {"fit",
         UIViewContentModeScaleAspectFit,
         {{{60, 60}, kImageRed},
          {{12, 40}, kImageRed},
          {{60, 30}, kImageWhite},
          {{60, 90}, kImageWhite}}},
        {"aspect fill",
         UIViewContentModeScaleAspectFill,
         {{{12, 12}, kImageRed}, {{108, 108}, kImageRed}}},
        {"centre",
         UIViewContentModeCenter,
         {{{60, 60}, kImageRed},
          {{52, 57}, kImageRed},
          {{45, 60}, kImageWhite},
          {{60, 50}, kImageWhite}}},
        {"top left", UIViewContentModeTopLeft, {{{12, 12}, kImageRed}, {{35, 12}, kImageWhite}}},
        {"bottom right",
         UIViewContentModeBottomRight,
         {{{108, 108}, kImageRed}, {{85, 108}, kImageWhite}, {{108, 95}, kImageWhite}}},
    };
    auto view = std::make_shared<UIImageView>(CGRect::make(10, 10, 100, 100));
    view->setImage(solidImage(20, 10, kImageRed));
    window_->addSubview(view);
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same view goes through every mode, so a new mode has to take effect on the next
        // render without the image being set again.
        view->setContentMode(c.mode);
        auto image = window_->renderImage();
        for (const PixelProbe& p : c.probes) {
            EXPECT_TRUE(colorsNear(pixelAt(*image, p.at.x, p.at.y), p.color))
                << p.at.x << "," << p.at.y;
        }
    }
}

TEST_F(UIImageViewTest, AResizableImageKeepsItsCapsWhenStretched) {
    // Blue | red | blue, the blue ends as caps of one pixel each.
    std::vector<uint8_t> pixels;
    // Each 0xAARRGGBB colour is stored low byte first: blue, green, red, then an opaque alpha.
    for (uint32_t c : {kImageBlue, kImageRed, kImageBlue})
        pixels.insert(pixels.end(), {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c >> 16), 0xFF});
    auto strip = UIImage::imageWithCGImage(
        CGImage::createWithPixels(3, 1, pixels, kCGImageAlphaPremultipliedFirst));
    auto view = std::make_shared<UIImageView>(CGRect::make(0, 0, 100, 20));
    // The one-point caps leave the middle pixel to stretch from x 1 to 99. Stretched evenly, each
    // pixel would be about 33 points wide and the probe at x = 2 would be blue.
    view->setImage(strip->resizableImageWithCapInsets({0, 1, 0, 1}, UIImageResizingModeStretch));
    window_->addSubview(view);
    auto image = window_->renderImage();
    EXPECT_TRUE(colorsNear(pixelAt(*image, 0.5, 10), kImageBlue));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 50, 10), kImageRed));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 2, 10), kImageRed));  // the cap stays one point wide
    EXPECT_TRUE(colorsNear(pixelAt(*image, 99.5, 10), kImageBlue));
}

TEST_F(UIImageViewTest, ShowsTheHighlightedImageWhileHighlighted) {
    // The sizes differ so that the checks can tell which image a size came from.
    auto plain = solidImage(20, 10, kImageRed), lit = solidImage(30, 30, kImageBlue);
    UIImageView view(plain, lit);
    EXPECT_EQ(view.frame(), CGRect::make(0, 0, 20, 10));
    EXPECT_EQ(view.displayedImage(), plain);
    view.setHighlighted(true);
    EXPECT_EQ(view.displayedImage(), lit);
    EXPECT_EQ(view.intrinsicContentSize(), (CGSize{30, 30}));
    view.setHighlightedImage(nullptr);  // nothing of its own: the image
    EXPECT_EQ(view.displayedImage(), plain);
    EXPECT_FALSE(view.isUserInteractionEnabled());
}

TEST_F(UIImageViewTest, AnimationImagesRunTheirCyclesOnTheClock) {
    const std::vector<std::shared_ptr<UIImage>> frames = {
        solidImage(4, 4, kImageRed), solidImage(4, 4, kImageBlue), solidImage(4, 4, kImageWhite)};
    auto still = solidImage(4, 4, 0xFF00FF00);
    auto view = std::make_shared<UIImageView>(still);
    window_->addSubview(view);
    view->setAnimationImages(frames);
    // This is the time of one whole cycle: three frames in 0.3 s get 0.1 s each, and two cycles
    // end at 0.6 s. So 0.55 s is 0.25 s into the second cycle, on the third frame.
    view->setAnimationDuration(0.3);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    const struct {
        double at;  // seconds after the start
        std::shared_ptr<UIImage> shown;
    } steps[] = {{0, frames[0]},   {0.05, frames[0]}, {0.1, frames[1]}, {0.25, frames[2]},
                 {0.3, frames[0]}, {0.55, frames[2]}, {0.6, still}};
    double now = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        // The steps hold offsets from the start, but advanceBy takes a distance, hence the running
        // now.
        clock_.advanceBy(step.at - now);
        now = step.at;
        EXPECT_EQ(view->displayedImage(), step.shown);
    }
    EXPECT_FALSE(view->isAnimating());

    // Without a repeat count it runs until stopped; stopping shows the image again.
    view->setAnimationRepeatCount(0);
    view->startAnimating();
    // 9 s is 30 whole cycles of 0.3 s, well past the earlier limit of two, and lands on the first
    // frame.
    clock_.advanceBy(9);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), frames[0]);
    view->stopAnimating();
    EXPECT_EQ(view->displayedImage(), still);
}

TEST_F(UIImageViewTest, AnAnimatedImagePlaysItsFramesWhileItIsTheImage) {
    auto a = solidImage(4, 4, kImageRed), b = solidImage(4, 4, kImageBlue);
    auto view = std::make_shared<UIImageView>(CGRect::make(0, 0, 4, 4));
    // The 1.0 s covers both frames, so b shows from 0.5 s and a again at 1.0 s, with no call to
    // startAnimating().
    view->setImage(UIImage::animatedImageWithImages({a, b}, 1.0));
    EXPECT_EQ(view->displayedImage(), a);
    clock_.advanceBy(0.5);
    EXPECT_EQ(view->displayedImage(), b);
    clock_.advanceBy(0.5);
    EXPECT_EQ(view->displayedImage(), a);
    auto plain = solidImage(4, 4, kImageWhite);
    view->setImage(plain);
    // Long enough for b's turn to come round, had the replaced animation kept running.
    clock_.advanceBy(0.5);
    EXPECT_EQ(view->displayedImage(), plain);
}

}  // namespace
