// Groups: the events a finger makes on a control (taps, drags out and back, the tracking
// slop, repeated taps, cancellation by a recognizer); state while pressed and when disabled;
// taps kept from ancestors' tap recognizers; targets (responders, weak objects, blocks,
// removal, the sender's type).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

struct NamedEvent {
    unsigned event;
    const char* name;
};

constexpr NamedEvent kEvents[] = {
    {UIControlEventTouchDown, "down"},         {UIControlEventTouchDownRepeat, "repeat"},
    {UIControlEventTouchDragInside, "in"},     {UIControlEventTouchDragOutside, "out"},
    {UIControlEventTouchDragEnter, "enter"},   {UIControlEventTouchDragExit, "exit"},
    {UIControlEventTouchUpInside, "upInside"}, {UIControlEventTouchUpOutside, "upOutside"},
    {UIControlEventTouchCancel, "cancel"},
};

class UIControlTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        control_ = std::make_shared<UIControl>(CGRect::make(100, 100, 100, 40));
        window_->addSubview(control_);
        record(*control_);
    }
    void TearDown() override {
        control_.reset();
        window_.reset();
        UIKitTest::TearDown();
    }
    // Records every touch event of the control by name, in the order sent.
    void record(UIControl& control) {
        for (const NamedEvent& e : kEvents) {
            control.addTarget(
                [this, name = e.name](UIControl&, const UIEvent*) { events_.push_back(name); },
                e.event);
        }
    }
    using Names = std::vector<std::string>;

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIControl> control_;
    Names events_;
    TouchDriver driver_;
};

struct Stroke {
    const char* name;
    std::vector<CGPoint> path;  // down at the first point, moves through the rest, up at the last
    std::vector<std::string> events;
};

// The control spans (100, 100)-(200, 140); "inside" reaches 70 points beyond that.
const Stroke kStrokes[] = {
    {.name = "tap", .path = {{150, 120}}, .events = {"down", "upInside"}},
    {.name = "drag within", .path = {{150, 120}, {160, 125}}, .events = {"down", "in", "upInside"}},
    {.name = "out of the slop and up there",
     .path = {{150, 120}, {150, 300}},
     .events = {"down", "out", "exit", "upOutside"}},
    {.name = "out and back in",
     .path = {{150, 120}, {150, 300}, {150, 130}},
     .events = {"down", "out", "exit", "in", "enter", "upInside"}},
    {.name = "outside the bounds but within the slop",
     .path = {{150, 120}, {150, 200}},
     .events = {"down", "in", "upInside"}},
    {.name = "just past the slop",
     .path = {{150, 120}, {271, 120}},
     .events = {"down", "out", "exit", "upOutside"}},
};

TEST_F(UIControlTest, AFingerSendsTheTouchEventsOfItsPath) {
    for (const Stroke& s : kStrokes) {
        SCOPED_TRACE(s.name);
        events_.clear();
        driver_.touchDown(s.path.front());
        for (size_t i = 1; i < s.path.size(); ++i) driver_.touchMove(s.path[i]);
        driver_.touchUp(s.path.back());
        clock_.advanceBy(1);  // no second tap counts as a repeat
        EXPECT_EQ(events_, Names(s.events.begin(), s.events.end()));
    }
}

TEST_F(UIControlTest, HighlightsWhilePressedInsideAndRepeatsForQuickTaps) {
    driver_.touchDown({150, 120});
    EXPECT_TRUE(control_->isHighlighted());
    EXPECT_TRUE(control_->isTracking());
    EXPECT_EQ(control_->state(), UIControlStateHighlighted);
    driver_.touchMove({150, 400});
    EXPECT_FALSE(control_->isHighlighted());
    EXPECT_FALSE(control_->isTouchInside());
    driver_.touchMove({150, 120});
    EXPECT_TRUE(control_->isHighlighted());
    driver_.touchUp({150, 120});
    EXPECT_FALSE(control_->isHighlighted());
    EXPECT_FALSE(control_->isTracking());

    events_.clear();
    clock_.advanceBy(1);  // apart from the press above
    driver_.tap({150, 120}, 2);
    EXPECT_EQ(events_, (Names{"down", "upInside", "down", "repeat", "upInside"}));
}

TEST_F(UIControlTest, ADisabledControlTakesTouchesAndSendsNothing) {
    control_->setEnabled(false);
    EXPECT_EQ(control_->state(), UIControlStateDisabled);
    driver_.tap({150, 120});
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(control_->isHighlighted());

    // Disabling in the middle of a press ends it without an up event.
    control_->setEnabled(true);
    clock_.advanceBy(1);
    driver_.touchDown({150, 120});
    control_->setEnabled(false);
    driver_.touchUp({150, 120});
    EXPECT_EQ(events_, (Names{"down"}));
}

TEST_F(UIControlTest, ARecognizerThatTakesTheTouchCancelsTheTracking) {
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    window_->addGestureRecognizer(pan);
    driver_.drag({150, 120}, {150, 250});
    EXPECT_EQ(events_.front(), "down");
    EXPECT_EQ(events_.back(), "cancel");
    EXPECT_FALSE(control_->isHighlighted());
}

// A button's tap beats a single-tap recognizer of its superview; a plain control does not
// claim taps, and a double-tap recognizer is not affected.
TEST_F(UIControlTest, ButtonsKeepTheirTapsFromAncestorsSingleTapRecognizers) {
    auto button = std::make_shared<UIButton>(CGRect::make(100, 200, 100, 40));
    window_->addSubview(button);
    int buttonTaps = 0, windowTaps = 0;
    button->addTarget([&](UIControl&, const UIEvent*) { ++buttonTaps; },
                      UIControlEventTouchUpInside);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget([&](UIGestureRecognizer&) { ++windowTaps; });
    window_->addGestureRecognizer(tap);

    driver_.tap({150, 220});
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(windowTaps, 0);

    driver_.tap({150, 120});  // the plain control: the recognizer wins and cancels it
    EXPECT_EQ(windowTaps, 1);
    EXPECT_EQ(events_, (Names{"down", "cancel"}));

    driver_.tap({10, 10});  // outside any control
    EXPECT_EQ(windowTaps, 2);

    // A recognizer on the button itself still sees its taps.
    int own = 0;
    auto ownTap = std::make_shared<UITapGestureRecognizer>();
    ownTap->addTarget([&](UIGestureRecognizer&) { ++own; });
    button->addGestureRecognizer(ownTap);
    clock_.advanceBy(1);
    driver_.tap({150, 220});
    EXPECT_EQ(own, 1);
}

class Screen : public UIResponder {
public:
    std::vector<std::string> heard;
    void plain() { heard.push_back("plain"); }
    void sender(UIControl& c) { heard.push_back(c.isHighlighted() ? "sender:lit" : "sender"); }
    void button(UIButton&) { heard.push_back("button"); }
    void withEvent(UIControl&, const UIEvent* e) { heard.push_back(e ? "event" : "no event"); }
};

TEST_F(UIControlTest, TargetsAreCalledInOrderWithoutBeingKeptAlive) {
    auto screen = std::make_shared<Screen>();
    control_->addTarget(screen.get(), &Screen::plain, UIControlEventTouchUpInside);
    control_->addTarget(screen.get(), &Screen::sender, UIControlEventTouchUpInside);
    control_->addTarget(screen.get(), &Screen::button, UIControlEventTouchUpInside);
    control_->addTarget(screen, &Screen::withEvent, UIControlEventTouchUpInside);
    driver_.tap({150, 120});
    // The highlight is off before the up event is sent; a UIControl is no UIButton.
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"plain", "sender", "event"}));
    EXPECT_EQ(control_->allControlEvents() & UIControlEventTouchUpInside,
              UIControlEventTouchUpInside);

    control_->removeTarget(screen.get(), UIControlEventTouchUpInside);
    screen->heard.clear();
    driver_.tap({150, 120});
    EXPECT_TRUE(screen->heard.empty());

    control_->addTarget(screen.get(), &Screen::plain, UIControlEventValueChanged);
    screen.reset();  // gone: nothing is called, nothing crashes
    control_->sendActionsForControlEvents(UIControlEventValueChanged);
    control_->removeTarget(nullptr);
    EXPECT_EQ(control_->allControlEvents(), 0u);
}

}  // namespace
