// Groups: counting (widening by digits, the zero rule, the dot mode); colours (only the hub
// recolours the circle); placing (the bar-button badge); animations (each ends where it
// began).
#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/BadgeCircleView.h"
#include "ui/BadgeHub.h"

namespace {

// Follows a badge attached to a host view through counting, recolouring, placing and animating. A
// hub adds a circle and a digit label to the host, and each change of the count decides whether
// they are hidden and how wide they are. The expected frames are in the host's coordinates: the
// host is 200 points wide, so a 30-point circle at (180, -10) hangs over its top right corner. The
// animation test drives the clock by hand and compares what is shown with the stored frames.
class BadgeHubTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        host_ = std::make_shared<UIView>(CGRect::make(100, 100, 200, 40));
        window_->addSubview(host_);
    }
    static bool isRed(const std::shared_ptr<UIColor>& colour) {
        CGFloat r = 0, g = 0, b = 0;
        colour->getRed(&r, &g, &b, nullptr);
        return r == 1 && g == 0 && b == 0;
    }
    std::shared_ptr<UIView> host_;
};

TEST_F(BadgeHubTest, WidensForThreeDigitsAndMore) {
    struct Case {
        uint64_t count;
        CGRect frame;
        const char* text;
    };
    // Each digit beyond the second adds 0.3 of the 30-point width, 9 points, split evenly between
    // the two sides. Three digits give 39 points starting at 180 - 4.5 = 175.5, four give 48
    // starting at 171, and the centre stays at x 195.
    const Case cases[] = {
        {1, CGRect::make(180, -10, 30, 30), "1"},
        {99, CGRect::make(180, -10, 30, 30), "99"},
        {100, CGRect::make(175.5, -10, 39, 30), "100"},
        {9999, CGRect::make(171, -10, 48, 30), "9999"},
        {5, CGRect::make(180, -10, 30, 30), "5"},  // and back
    };
    // One hub serves all the rows, so the last row checks that a badge of 48 points shrinks back
    // to 30.
    BadgeHub hub(host_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        hub.setCount(c.count);
        EXPECT_EQ(hub.redCircle()->frame(), c.frame);
        EXPECT_EQ(hub.countLabel()->frame(), c.frame);
        EXPECT_EQ(hub.baseFrame(), c.frame);
        EXPECT_EQ(hub.initialCenter(), (CGPoint{c.frame.midX(), c.frame.midY()}));
        EXPECT_EQ(hub.countLabel()->text(), c.text);
    }
    // The initial frame keeps the unwidened size, while the base frame followed the count in every
    // row.
    EXPECT_EQ(hub.initialFrame(), CGRect::make(180, -10, 30, 30));
}

TEST_F(BadgeHubTest, ZeroHidesTheBadgeAndTheDotModeHidesOnlyTheDigits) {
    BadgeHub hub(host_);
    EXPECT_TRUE(hub.redCircle()->isHidden());
    EXPECT_EQ(hub.redCircle()->superview(), host_);
    // The label is the last subview, which puts the digits in front of the circle.
    EXPECT_EQ(host_->subviews().back(), hub.countLabel());
    hub.setCount(3);
    // Taking 5 from 3 stops at zero; the count is unsigned and would otherwise wrap to a huge
    // number.
    hub.decrementBy(5);
    EXPECT_EQ(hub.count(), 0u);
    EXPECT_TRUE(hub.redCircle()->isHidden());
    EXPECT_TRUE(hub.countLabel()->isHidden());

    // Dot mode is switched on while the badge is hidden and must still hold when the next count
    // brings the circle back.
    hub.hideCount();
    hub.increment();
    EXPECT_FALSE(hub.redCircle()->isHidden());
    EXPECT_TRUE(hub.countLabel()->isHidden());
    hub.showCount();
    EXPECT_FALSE(hub.countLabel()->isHidden());
    hub.decrementBy(2147483647);
    EXPECT_TRUE(hub.redCircle()->isHidden());
}

TEST_F(BadgeHubTest, OnlyTheHubRecoloursTheCircle) {
    BadgeHub hub(host_);
    ASSERT_TRUE(isRed(hub.redCircle()->backgroundColor()));
    // A colour set directly on the circle is ignored; only the hub's own call gets through.
    hub.redCircle()->setBackgroundColor(UIColor::blueColor());
    EXPECT_TRUE(isRed(hub.redCircle()->backgroundColor()));
    hub.setCircleColor(UIColor::blueColor(), UIColor::blackColor());
    EXPECT_FALSE(isRed(hub.redCircle()->backgroundColor()));
    hub.redCircle()->setBackgroundColor(UIColor::redColor());  // the flag dropped again
    EXPECT_FALSE(isRed(hub.redCircle()->backgroundColor()));
}

TEST_F(BadgeHubTest, BarButtonBadgeIsSmallerAndMovedLeft) {
    auto button = std::make_shared<UIView>(CGRect::make(0, 0, 44, 30));
    UIBarButtonItem item(button);
    BadgeHub hub(item);
    // The 30-point circle at (24, -10) scaled by 0.7 about its centre, then 5 points left.
    EXPECT_EQ(hub.redCircle()->frame(), CGRect::make(23.5, -5.5, 21, 21));
    EXPECT_EQ(hub.redCircle()->layer()->cornerRadius(), 10.5);
    EXPECT_EQ(hub.countLabel()->font()->pointSize(), 10.5);
    EXPECT_EQ(hub.hubView(), button);
}

TEST_F(BadgeHubTest, PopBlinkAndBumpEndWhereTheyBegan) {
    BadgeHub hub(host_);
    hub.setCount(5);
    const CGRect base = hub.baseFrame();
    struct Case {
        const char* name;
        void (BadgeHub::*run)();
        double probeAt;
    };
    for (const Case& c : {Case{"pop", &BadgeHub::pop, 0.15}, Case{"blink", &BadgeHub::blink, 0.05},
                          Case{"bump", &BadgeHub::bump, 0.1}}) {
        SCOPED_TRACE(c.name);
        (hub.*c.run)();
        clock_.advanceBy(c.probeAt);
        const auto& circle = *hub.redCircle();
        // A changed frame or a lowered alpha counts as movement, so one check serves all three
        // animations.
        const bool moving = shownFrame(circle) != base || shownAlpha(circle) < 0.99;
        EXPECT_TRUE(moving);
        // One more second in steps of 0.05, so that animations that follow one another each get
        // their own ticks.
        for (int i = 0; i < 20; ++i) clock_.advanceBy(0.05);
        EXPECT_EQ(circle.frame(), base);
        // The stored frame can be right while a leftover animation still shows another, so both
        // are compared.
        EXPECT_EQ(shownFrame(circle), base);
        EXPECT_EQ(circle.center(), hub.initialCenter());
        EXPECT_EQ(hub.countLabel()->center(), hub.initialCenter());
        EXPECT_FLOAT_EQ(circle.alpha(), 1);
        EXPECT_FLOAT_EQ(hub.countLabel()->alpha(), 1);
        EXPECT_EQ(circle.layer()->presentationLayer()->cornerRadius(), 15);
    }
}

}  // namespace
