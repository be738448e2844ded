// Groups: the pivot (middle point, anchor, the drawing kept in place, areas of no width);
// scatters (the offsets drawn, small randomness, the transform replaced); the stroke.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <set>

#include "platform/uikit/CALayer.h"
#include "tests/ui/LineArtTesting.h"
#include "ui/BarItem.h"

namespace {

// Checks the geometry of a single line segment that can be scattered and brought back. A bar gets
// an area and two end points; its set-up moves the layer's anchor to the middle of the segment, so
// that later turns and scales pivot there, without shifting what is drawn. Places are compared in
// window coordinates, which would expose a bar that moved inside its holder. The scatter tests
// replace the random source with a counter to make the offsets predictable, and the last test
// reads pixels.
class BarItemTest : public LineArtTest {
protected:
    // A bar in a holder at (50, 80) of the window, so that places can be compared in the
    // window's coordinates.
    std::shared_ptr<BarItem> barIn(CGRect area, CGPoint start, CGPoint end) {
        holder_ = std::make_shared<UIView>(CGRect::make(50, 80, area.size.width, area.size.height));
        window_->addSubview(holder_);
        auto bar = std::make_shared<BarItem>(area, start, end, UIColor::blackColor(), 2);
        holder_->addSubview(bar);
        return bar;
    }
    std::shared_ptr<UIView> holder_;
};

TEST_F(BarItemTest, PivotIsTheMiddleAndTheDrawingStaysInPlace) {
    struct Case {
        const char* name;
        CGRect area;
        CGPoint start, end, middle, anchor;
        bool scatteredFirst;
    };
    // The anchor is the middle divided by the size of the area: 20 / 60 and 30 / 60 in the first
    // case. With no width that division has no answer, so x falls back to 0.5, while y is still 15
    // / 40.
    const Case cases[] = {
        {.name = "a 60 x 60 area",
         .area = CGRect::make(0, 0, 60, 60),
         .start = {10, 20},
         .end = {30, 40},
         .middle = {20, 30},
         .anchor = {1.0 / 3, 0.5},
         .scatteredFirst = false},
        {.name = "scattered before, as the controls do",
         .area = CGRect::make(0, 0, 60, 60),
         .start = {10, 20},
         .end = {30, 40},
         .middle = {20, 30},
         .anchor = {1.0 / 3, 0.5},
         .scatteredFirst = true},
        {.name = "an area of no width",
         .area = CGRect::make(0, 0, 0, 40),
         .start = {0, 5},
         .end = {0, 25},
         .middle = {0, 15},
         .anchor = {0.5, 15.0 / 40},
         .scatteredFirst = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = barIn(c.area, c.start, c.end);
        EXPECT_EQ(bar->middlePoint(), c.middle);
        // Taken before any scatter, because the conversion includes the bar's transform.
        const CGPoint startBefore = bar->convertPointToView(c.start, window_.get());
        if (c.scatteredFirst) bar->setHorizontalRandomness(150, 65);
        bar->setupWithFrame(holder_->frame());
        EXPECT_NEAR(bar->layer()->anchorPoint().x, c.anchor.x, 1e-12);
        EXPECT_NEAR(bar->layer()->anchorPoint().y, c.anchor.y, 1e-12);
        // The scatter's offset has to go before the frame is compared, since a frame includes the
        // transform.
        bar->setTransform(CGAffineTransformIdentity);
        EXPECT_EQ(bar->frame(), c.area);
        EXPECT_EQ(bar->convertPointToView(c.start, window_.get()), startBefore);
        // Turning half a turn about the middle swaps the ends on screen.
        bar->setTransform(CGAffineTransform::makeRotation(std::numbers::pi));
        // About the middle (20, 30), the end (30, 40) turns to (10, 20), which is the start. The
        // tolerance covers rounding in the sine of pi.
        const CGPoint turned = bar->convertPointToView(c.end, window_.get());
        EXPECT_NEAR(turned.x, startBefore.x, 1e-9);
        EXPECT_NEAR(turned.y, startBefore.y, 1e-9);
    }
}

TEST_F(BarItemTest, ScattersDrawEvenOffsetsAndReplaceTheTransform) {
    auto bar = barIn(CGRect::make(0, 0, 60, 60), {10, 20}, {30, 40});
    for (int i = 0; i < 5; ++i) {
        // A randomness of 1 leaves 0 as the only draw, so the offset is -1 each time.
        bar->setHorizontalRandomness(1, 65);
        EXPECT_EQ(bar->translationX(), -1);
    }
    // 150 draws of 0, 1, 2, ... give every r below 150 once: the even offsets -150 ... 148.
    uint32_t next = 0;
    SystemRandom::setSource([&next] { return next++; });
    std::set<double> offsets;
    // The offset is -150 plus twice the draw: 0 gives -150 and 149 gives 148, so +150 is never
    // reached.
    for (int i = 0; i < 150; ++i) {
        bar->setHorizontalRandomness(150, 65);
        offsets.insert(bar->translationX());
    }
    std::set<double> evens;
    for (int x = -150; x <= 148; x += 2) evens.insert(x);
    EXPECT_EQ(offsets, evens);

    // A turn and a scale are put in first, to show that the scatter discards them instead of
    // adding to them.
    bar->setTransform(CGAffineTransform::makeRotation(1).scale(0.5, 0.5));
    bar->setHorizontalRandomness(150, 65);
    EXPECT_EQ(bar->transform(), CGAffineTransform::makeTranslation(bar->translationX(), -65));
    // With zero or less there is no range to draw from: the sideways offset is 0, but the bar
    // still moves up by 30.
    for (const int none : {0, -3}) {
        bar->setHorizontalRandomness(none, 30);
        EXPECT_EQ(bar->translationX(), 0);
        EXPECT_EQ(bar->transform(), CGAffineTransform::makeTranslation(0, -30));
    }
}

TEST_F(BarItemTest, StrokesItsSegmentOnly) {
    auto bar = barIn(CGRect::make(0, 0, 60, 60), {10, 30}, {50, 30});
    // Start and end coincide. A round cap would leave a 4-point dot here, while a butt cap draws
    // nothing.
    auto dot = std::make_shared<BarItem>(CGRect::make(0, 0, 60, 60), CGPoint{30, 10},
                                         CGPoint{30, 10}, UIColor::blackColor(), 4);
    holder_->addSubview(dot);
    const auto image = window_->renderImage();
    EXPECT_TRUE(colorsNear(pixelAt(*image, 50 + 30, 80 + 30), 0xFF000000));  // on the segment
    EXPECT_EQ(pixelAt(*image, 50 + 5, 80 + 30), 0xFFFFFFFFu);                // beyond its butt end
    EXPECT_EQ(pixelAt(*image, 50 + 30, 80 + 10), 0xFFFFFFFFu);  // the segment of no length
}

}  // namespace
