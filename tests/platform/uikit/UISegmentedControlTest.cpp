// Groups: taps choosing segments (changes reported once, disabled segments, momentary
// controls); the selection through inserts and removals; the selected segment drawn in the
// tint colour.
#include <gtest/gtest.h>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UISegmentedControl.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Taps a control of three segments, or changes it in code, and checks the selected index together
// with changes_, the count of value-changed events. SetUp gives it a frame whose segments are 100
// points wide, and tapSegment() relies on that to find their middles. The last test renders the
// window and reads single pixels.
class UISegmentedControlTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        control_ =
            std::make_shared<UISegmentedControl>(std::vector<std::string>{"IM", "Phone", "Email"});
        control_->setFrame(CGRect::make(10, 10, 300, 29));
        window_->addSubview(control_);
        control_->addTarget([this](UIControl&, const UIEvent*) { ++changes_; },
                            UIControlEventValueChanged);
    }
    void TearDown() override {
        control_.reset();
        ControlTest::TearDown();
    }
    // A tap on the middle of segment i, apart from the previous tap.
    void tapSegment(int i) {
        clock_.advanceBy(1);
        // The control starts at x = 10 and half a segment is 50, so segment 2 is tapped at x =
        // 260; y = 24 lies inside the 29-point height.
        driver_.tap({10 + 50 + 100.0 * i, 24});
    }
    std::shared_ptr<UISegmentedControl> control_;
    int changes_ = 0;
    TouchDriver driver_;
};

TEST_F(UISegmentedControlTest, TapsChooseSegmentsAndReportChangesOnce) {
    EXPECT_EQ(control_->selectedSegmentIndex(), UISegmentedControlNoSegment);
    tapSegment(2);
    EXPECT_EQ(control_->selectedSegmentIndex(), 2);
    EXPECT_EQ(changes_, 1);
    tapSegment(2);
    EXPECT_EQ(changes_, 1);  // no change, no report
    control_->setEnabledForSegmentAtIndex(false, 1);
    tapSegment(1);
    EXPECT_EQ(control_->selectedSegmentIndex(), 2);
    EXPECT_EQ(changes_, 1);
    control_->setSelectedSegmentIndex(0);  // code reports nothing
    EXPECT_EQ(changes_, 1);

    control_->setMomentary(true);
    tapSegment(0);
    tapSegment(0);
    // A momentary control reports each tap, even on the same segment, so two taps raise the count
    // from 1 to 3. The index stays at the 0 set by code.
    EXPECT_EQ(changes_, 3);
    EXPECT_EQ(control_->selectedSegmentIndex(), 0);
}

TEST_F(UISegmentedControlTest, TheSelectionFollowsInsertsAndRemovals) {
    control_->setSelectedSegmentIndex(1);
    control_->insertSegmentWithTitle("Other", 0);
    EXPECT_EQ(control_->numberOfSegments(), 4u);
    // An insert in front of the selection pushes its index from 1 to 2, so the same segment stays
    // chosen.
    EXPECT_EQ(control_->selectedSegmentIndex(), 2);
    EXPECT_EQ(control_->titleForSegmentAtIndex(2), "Phone");
    // An index past the end appends the segment, here at 4.
    control_->insertSegmentWithTitle("Last", 99);
    EXPECT_EQ(control_->titleForSegmentAtIndex(4), "Last");
    control_->removeSegmentAtIndex(2);
    // Removing the selected segment clears the selection; it does not pass to a neighbour.
    EXPECT_EQ(control_->selectedSegmentIndex(), UISegmentedControlNoSegment);
    // An index with no segment leaves nothing selected.
    control_->setSelectedSegmentIndex(7);
    EXPECT_EQ(control_->selectedSegmentIndex(), UISegmentedControlNoSegment);
    control_->removeAllSegments();
    EXPECT_EQ(control_->numberOfSegments(), 0u);
}

TEST_F(UISegmentedControlTest, DrawsTheSelectedSegmentInTheTint) {
    control_->setTintColor(UIColor::redColor());
    control_->setSelectedSegmentIndex(0);
    auto image = window_->renderImage();
    EXPECT_TRUE(colorsNear(pixelAt(*image, 15, 14), 0xFFFF0000));  // a corner of segment 0
    // x = 215 lies in segment 2, which starts at 210 and is not selected.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 215, 14), 0xFFFFFFFF));
    const CGSize fit = control_->sizeThatFits({0, 0});
    EXPECT_EQ(fit.height, UISegmentedControl::kHeight);
    EXPECT_EQ(std::fmod(fit.width, 3), 0);  // equal segments
}

}  // namespace
