// Groups: taps flip the switch and report it, code does not; the fixed size; the thumb's
// slide on the virtual clock; taps kept from an ancestor's recognizer.
#include <gtest/gtest.h>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Flips a switch with a synthetic finger and in code, and compares its state with changes_, the
// count of value-changed events. The second test reads the thumb's position twice over: the view's
// frame gives the final place, the presentation layer the one shown at the clock's current time.
class UISwitchTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Asks for 200 by 200 so that the test can show the size is ignored: the frame comes out
        // as 51 by 31.
        switch_ = std::make_shared<UISwitch>(CGRect::make(40, 40, 200, 200));
        window_->addSubview(switch_);
        switch_->addTarget([this](UIControl&, const UIEvent*) { ++changes_; },
                           UIControlEventValueChanged);
    }
    void TearDown() override {
        switch_.reset();
        ControlTest::TearDown();
    }
    std::shared_ptr<UISwitch> switch_;
    int changes_ = 0;
};

TEST_F(UISwitchTest, TapsFlipItAndReportTheChangeButCodeDoesNot) {
    EXPECT_EQ(switch_->frame(), CGRect::make(40, 40, 51, 31));
    auto tap = std::make_shared<UITapGestureRecognizer>();
    int windowTaps = 0;
    tap->addTarget([&](UIGestureRecognizer&) { ++windowTaps; });
    // This recognizer sits on an ancestor and would count the same taps; windowTaps staying 0
    // shows that the switch keeps them.
    window_->addGestureRecognizer(tap);

    TouchDriver driver;
    driver.tap({60, 55});
    EXPECT_TRUE(switch_->isOn());
    EXPECT_EQ(changes_, 1);
    clock_.advanceBy(1);
    driver.tap({60, 55});
    EXPECT_FALSE(switch_->isOn());
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(windowTaps, 0);

    switch_->setOn(true);
    EXPECT_TRUE(switch_->isOn());
    EXPECT_EQ(changes_, 2);
    // A finger lifted far away changes nothing.
    clock_.advanceBy(1);
    driver.touchDown({60, 55});
    driver.touchMove({60, 300});
    // Lifted well below the switch, which ends at 71, so the touch does not count as a tap.
    driver.touchUp({60, 300});
    EXPECT_TRUE(switch_->isOn());
}

TEST_F(UISwitchTest, TheThumbSlidesAcrossOnTheClock) {
    const UIView* thumb = switch_->subviews().front().get();
    const CGFloat off = thumb->frame().minX();
    switch_->setOn(true, true);
    const CGFloat on = thumb->frame().minX();  // the model is there at once
    EXPECT_GT(on, off);
    clock_.advanceBy(UISwitch::kAnimationDuration / 2);
    // Halfway through, the drawn position lies strictly between both ends, though the frame
    // already gives the final one.
    const CGFloat midway = thumb->layer()->presentationLayer()->frame().minX();
    EXPECT_GT(midway, off);
    EXPECT_LT(midway, on);
    clock_.advanceBy(UISwitch::kAnimationDuration / 2);
    EXPECT_EQ(thumb->layer()->presentationLayer()->frame().minX(), on);
}

}  // namespace
