// Groups: progress held within 0...1; the fill set at once or moved on the virtual clock;
// the fill drawn in its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/uikit/UIProgressView.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Checks a progress bar by the value it reports and by the fill it shows. The bar is 200 points
// wide, so a progress of p means a fill of 200 * p points. After an animated change the value is
// new at once, while the visible width follows on the virtual clock.
class UIProgressViewTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        bar_ = std::make_shared<UIProgressView>(CGRect::make(10, 10, 200, 4));
        window_->addSubview(bar_);
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        bar_.reset();
        ControlTest::TearDown();
    }
    // Relies on the fill being the last subview, which lies on top.
    const UIView& fill() const { return *bar_->subviews().back(); }
    std::shared_ptr<UIProgressView> bar_;
};

TEST_F(UIProgressViewTest, HoldsProgressWithinZeroAndOne) {
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {-1, 0}, {1.5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    // NaN compares false with everything, so it needs its own row: it has to end as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        bar_->setProgress(c.in);
        EXPECT_EQ(bar_->progress(), c.out);
        EXPECT_EQ(fill().frame(), CGRect::make(0, 0, 200 * c.out, 4));
    }
}

TEST_F(UIProgressViewTest, AnimatedProgressMovesTheFillOnTheClock) {
    bar_->setProgress(0.2f);
    bar_->setProgress(0.8f, true);
    EXPECT_FLOAT_EQ(bar_->progress(), 0.8f);
    clock_.advanceBy(UIProgressView::kAnimationDuration / 2);
    const CGFloat midway = fill().layer()->presentationLayer()->bounds().size.width;
    // The fill goes from 0.2 * 200 = 40 to 0.8 * 200 = 160 points.
    EXPECT_GT(midway, 40);
    EXPECT_LT(midway, 160);
    clock_.advanceBy(UIProgressView::kAnimationDuration / 2);
    EXPECT_EQ(fill().layer()->presentationLayer()->bounds().size.width, fill().frame().size.width);
    EXPECT_NEAR(fill().frame().size.width, 160, 1e-4);  // 0.8 as a float

    bar_->setProgressTintColor(UIColor::redColor());
    bar_->setTrackTintColor(UIColor::blueColor());
    auto image = window_->renderImage();
    // The bar starts at x = 10, so this is 10 points into the fill; x = 200 is 190 points in, past
    // its end at 160.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 20, 12), 0xFFFF0000));
    EXPECT_TRUE(colorsNear(pixelAt(*image, 200, 12), 0xFF0000FF));
}

}  // namespace
