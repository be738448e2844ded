// Groups: taps from the touch driver (single, double, failure requirements); continuous
// gestures on the virtual clock (long press, pan, edge pan, swipe); arbitration (delegate
// answers, simultaneous recognition, views' gestureRecognizerShouldBegin); what views
// hear (cancelled touches, delayed ends); targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UISwipeGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// A view that records the touches it hears.
class TouchLog : public UIView {
public:
    using UIView::UIView;
    // Gets one entry per call, not per touch, so two fingers delivered in one set would show as a
    // single "began". The overrides don't call UIView's versions; the log is all they do.
    std::vector<std::string> heard;
    void touchesBegan(const UITouchSet&, const UIEvent*) override { heard.push_back("began"); }
    void touchesMoved(const UITouchSet&, const UIEvent*) override { heard.push_back("moved"); }
    void touchesEnded(const UITouchSet&, const UIEvent*) override { heard.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, const UIEvent*) override {
        heard.push_back("cancelled");
    }
};

// The view spans (50, 50)-(250, 250) in a 320 by 480 window, and the driver's points are window
// points. So (100, 100) lands on the view and (10, 10) misses it. Tests read two logs: actions_
// for what recognizers report and view_->heard for the touches the view gets.
class UIGestureRecognizerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        view_ = std::make_shared<TouchLog>(CGRect::make(50, 50, 200, 200));
        window_->addSubview(view_);
    }
    // Undoes SetUp in reverse: the fixture lets go of the view and the window before the base
    // class tears down what it set up first.
    void TearDown() override {
        view_.reset();
        window_.reset();
        UIKitTest::TearDown();
    }
    // Adds a recognizer of type T to the view and records its actions as "name:state".
    template <class T>
    std::shared_ptr<T> add(const std::string& name, UIView* on = nullptr) {
        auto r = std::make_shared<T>();
        // name is captured by copy, because the parameter usually refers to a temporary made from
        // a literal that is gone when the action fires.
        r->addTarget([this, name](UIGestureRecognizer& g) {
            actions_.push_back(name + ":" + std::to_string(static_cast<int>(g.state())));
        });
        (on ? on : view_.get())->addGestureRecognizer(r);
        return r;
    }
    // 3 is the number of UIGestureRecognizerStateEnded, which a discrete gesture such as a tap
    // reports once. Continuous gestures pass through 1 (began) and 2 (changed) first.
    static std::string recognized(const std::string& name) { return name + ":3"; }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<TouchLog> view_;
    std::vector<std::string> actions_;
    TouchDriver driver_;
};

TEST_F(UIGestureRecognizerTest, TapFromTheDriverRecognizesAndCancelsTheViewsTouch) {
    auto tap = add<UITapGestureRecognizer>("tap");
    driver_.tap({100, 100});
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("tap")}));
    EXPECT_EQ(view_->heard, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);  // reset for the next one
    const CGPoint where = tap->locationInView(view_.get());
    // The window point (100, 100) less the view's origin (50, 50). The location stays readable
    // after the recognizer has gone back to the possible state.
    EXPECT_EQ(where, (CGPoint{50, 50}));
    // Outside the view nothing happens; without cancelling, the view hears the end.
    driver_.tap({10, 10});
    EXPECT_EQ(actions_.size(), 1u);
    tap->setCancelsTouchesInView(false);
    view_->heard.clear();
    driver_.tap({100, 100});
    EXPECT_EQ(view_->heard, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(UIGestureRecognizerTest, MovingTooFarIsNoTap) {
    add<UITapGestureRecognizer>("tap");
    // 30 points down in three steps, which is more than a tap tolerates. Just the last entry of
    // the view's log is checked, so the number of moves it hears is left open.
    driver_.drag({100, 100}, {100, 130}, 0.1, 3);
    EXPECT_TRUE(actions_.empty());
    EXPECT_EQ(view_->heard.back(), "ended");  // the view gets its touches as usual
}

TEST_F(UIGestureRecognizerTest, AFailureRequirementHoldsTheSingleTapBackUntilTheDoubleTapFails) {
    auto single = add<UITapGestureRecognizer>("single");
    auto twice = add<UITapGestureRecognizer>("double");
    twice->setNumberOfTapsRequired(2);
    // The single tap now waits for the outcome of the double tap. Without this line it would
    // report at the first finger up, as the next test shows.
    single->requireGestureRecognizerToFail(twice);

    const double start = clock_.now();
    driver_.tap({100, 100});
    EXPECT_TRUE(actions_.empty());                                 // held back...
    EXPECT_EQ(view_->heard, (std::vector<std::string>{"began"}));  // ...and so is the end
    // No further touch arrives; moving the clock past the waiting time is what makes the double
    // tap fail and releases the single one.
    clock_.advanceBy(UITapGestureRecognizer::kMaximumTapInterval);
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("single")}));
    // Counted from before the tap, so any clock time the tap itself takes plus the interval must
    // come to 0.35 s.
    EXPECT_NEAR(clock_.now() - start, 0.35, 1e-9);
    // The end that was held back reaches the view as a cancellation, because the single tap has
    // now recognized and takes the touch.
    EXPECT_EQ(view_->heard, (std::vector<std::string>{"began", "cancelled"}));

    actions_.clear();
    driver_.tap({100, 100}, 2);
    // Runs well past the waiting time, so a single tap that was merely late would still show up in
    // the log.
    clock_.advanceBy(1);
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("double")}));  // the single fails
}

TEST_F(UIGestureRecognizerTest, WithoutARequirementTheFirstToRecognizeWins) {
    add<UITapGestureRecognizer>("single");
    auto twice = add<UITapGestureRecognizer>("double");
    twice->setNumberOfTapsRequired(2);
    driver_.tap({100, 100}, 2);
    clock_.advanceBy(1);
    // The first tap recognizes the single tap, which makes the double tap fail.
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("single"), recognized("single")}));
}

// Gives the same answer whichever recognizer asks. The defaults let a gesture receive touches and
// begin but not share them; tests change the fields between taps, and the next question sees the
// new value.
class Referee : public UIGestureRecognizerDelegate {
public:
    bool allowBegin = true, together = false, receive = true;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return allowBegin; }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, const UITouch&) override {
        return receive;
    }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer&, UIGestureRecognizer&) override {
        return together;
    }
};

TEST_F(UIGestureRecognizerTest, DelegateDecidesWhetherToBeginReceiveAndShare) {
    auto referee = std::make_shared<Referee>();
    auto inner = add<UITapGestureRecognizer>("inner");
    auto outer = add<UITapGestureRecognizer>("outer", window_.get());
    // The outer recognizer gets no delegate. When together is true, the yes from the inner one's
    // side alone is enough for both to recognize.
    inner->setDelegate(referee);

    driver_.tap({100, 100});  // the nearest recognizer wins; the outer one is prevented
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("inner")}));

    actions_.clear();
    referee->together = true;
    driver_.tap({100, 100});
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("inner"), recognized("outer")}));

    actions_.clear();
    referee->together = false;
    referee->allowBegin = false;  // the inner one fails and leaves the tap to the outer
    driver_.tap({100, 100});
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("outer")}));

    actions_.clear();
    referee->allowBegin = true;
    referee->receive = false;  // the inner one never sees the touch
    driver_.tap({100, 100});
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("outer")}));
}

TEST_F(UIGestureRecognizerTest, TheViewMayStopItsRecognizerAndDisabledOnesSeeNothing) {
    // Refuses through the view's own method, with no delegate set. The refused tap counts as
    // failed, so the view's touch is not cancelled and it hears a normal end.
    class Picky : public TouchLog {
    public:
        using TouchLog::TouchLog;
        bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return false; }
    };
    auto picky = std::make_shared<Picky>(CGRect::make(0, 0, 40, 40));
    window_->addSubview(picky);
    add<UITapGestureRecognizer>("picky", picky.get());
    driver_.tap({20, 20});
    EXPECT_TRUE(actions_.empty());
    EXPECT_EQ(picky->heard, (std::vector<std::string>{"began", "ended"}));

    auto tap = add<UITapGestureRecognizer>("tap");
    tap->setEnabled(false);
    driver_.tap({100, 100});
    EXPECT_TRUE(actions_.empty());
}

TEST_F(UIGestureRecognizerTest, LongPressBeginsAfterItsDurationOnTheClock) {
    auto press = add<UILongPressGestureRecognizer>("press");
    driver_.touchDown({100, 100});
    // Stops a microsecond short of the default 0.5 s. The next advance reaches it, and the press
    // begins from the clock alone, with no touch event in between.
    clock_.advanceBy(0.5 - 1e-6);
    EXPECT_TRUE(actions_.empty());
    clock_.advanceBy(1e-6);
    EXPECT_EQ(actions_, (std::vector<std::string>{"press:1"}));
    driver_.touchMove({120, 100});  // once begun, it may move
    driver_.touchUp({120, 100});
    EXPECT_EQ(actions_, (std::vector<std::string>{"press:1", "press:2", "press:3"}));

    actions_.clear();
    driver_.touchDown({100, 100});
    clock_.advanceBy(0.2);
    driver_.touchUp({100, 100});  // too short
    // Carries the clock far beyond 0.5 s after the finger went down, to show that lifting it at
    // 0.2 s also dropped the pending start.
    clock_.advanceBy(1);
    EXPECT_TRUE(actions_.empty());
    driver_.longPress({100, 100}, 0.6);
    // Held still, so there is no "press:2" between beginning and end, unlike the press above that
    // moved.
    EXPECT_EQ(actions_, (std::vector<std::string>{"press:1", "press:3"}));
}

TEST_F(UIGestureRecognizerTest, PanReportsTranslationAndVelocityThroughItsStates) {
    auto pan = add<UIPanGestureRecognizer>("pan");
    std::vector<CGPoint> translations;
    CGPoint endVelocity;
    // A second action beside the recorder. It captures locals by reference, so the pan must not
    // fire after this test's body ends; it also means the recognizer does not own itself through
    // its own action.
    pan->addTarget([&](UIGestureRecognizer&) {
        translations.push_back(pan->translationInView(view_.get()));
        if (pan->state() == UIGestureRecognizerStateEnded)
            endVelocity = pan->velocityInView(view_.get());
    });
    driver_.drag({100, 100}, {100, 200}, 0.5, 10);  // 10 points each 0.05 s: 200 points a second
    // Asserts rather than expects, since the lines below index into the list and would read past
    // its end if it were shorter.
    ASSERT_GE(actions_.size(), 3u);
    EXPECT_EQ(actions_.front(), "pan:1");
    EXPECT_EQ(actions_[1], "pan:2");
    EXPECT_EQ(actions_.back(), "pan:3");
    EXPECT_EQ(translations.front(), (CGPoint{0, 10}));  // from the touch-down point
    EXPECT_EQ(translations.back(), (CGPoint{0, 100}));
    EXPECT_NEAR(endVelocity.y, 200, 0.01);
    EXPECT_EQ(view_->heard.back(), "cancelled");

    // A transformed view sees the translation in its own coordinates.
    actions_.clear();
    translations.clear();
    // The scale works about the view's centre, (150, 150), where the next drags start. 40 window
    // points across are then 40 / 2 = 20 points in the view.
    view_->setTransform(CGAffineTransform::makeScale(2, 2));
    driver_.drag({150, 150}, {190, 150}, 0.2, 4);
    EXPECT_EQ(translations.back(), (CGPoint{20, 0}));
    // setTranslation moves the origin.
    pan->addTarget([&](UIGestureRecognizer&) {
        if (pan->state() == UIGestureRecognizerStateBegan) pan->setTranslation({0, 0}, view_.get());
    });
    translations.clear();
    driver_.drag({150, 150}, {190, 150}, 0.2, 4);
    // The first of four steps moves 10 window points, or 5 in the view, and begins the pan.
    // Zeroing there drops those 5, which leaves 20 - 5 = 15 at the end.
    EXPECT_EQ(translations.back(), (CGPoint{15, 0}));
}

TEST_F(UIGestureRecognizerTest, EdgePanStartsOnlyAtItsEdgeAndAwayFromIt) {
    // Covers the whole window and lies above view_, so it takes these touches and its left side is
    // the screen's edge.
    auto full = std::make_shared<TouchLog>(CGRect::make(0, 0, 320, 480));
    window_->addSubview(full);
    auto edge = add<UIScreenEdgePanGestureRecognizer>("edge", full.get());
    edge->setEdges(UIRectEdgeLeft);
    driver_.drag({5, 200}, {150, 200}, 0.3, 6);
    EXPECT_EQ(actions_.front(), "edge:1");
    EXPECT_EQ(actions_.back(), "edge:3");
    actions_.clear();
    driver_.drag({100, 200}, {250, 200}, 0.3, 6);  // far from the edge
    driver_.drag({5, 200}, {5, 350}, 0.3, 6);      // along the edge
    EXPECT_TRUE(actions_.empty());
}

TEST_F(UIGestureRecognizerTest, SwipeNeedsDistanceInItsDirectionQuickly) {
    auto swipe = add<UISwipeGestureRecognizer>("swipe");
    swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    // 80 points to the left in 0.2 s. The rejected drags below each break one condition: the
    // reverse direction, ten times the duration, and 100 points down for 50 to the left.
    driver_.drag({200, 150}, {120, 150}, 0.2, 4);
    EXPECT_EQ(actions_, (std::vector<std::string>{recognized("swipe")}));
    actions_.clear();
    driver_.drag({120, 150}, {200, 150}, 0.2, 4);  // the wrong way
    driver_.drag({200, 150}, {120, 150}, 2.0, 4);  // too slow
    driver_.drag({200, 100}, {150, 200}, 0.2, 4);  // too steep
    EXPECT_TRUE(actions_.empty());
}

TEST_F(UIGestureRecognizerTest, APanAndATapShareNothingButRecognizeTogetherWhenAllowed) {
    auto referee = std::make_shared<Referee>();
    auto pan = add<UIPanGestureRecognizer>("pan");
    auto press = add<UILongPressGestureRecognizer>("press");
    // Each drag step takes 0.6 / 6 = 0.1 s, so a press of 0.05 s is due before the pan has much to
    // go on. The allowance of 100 points exceeds the 60 dragged, so distance cannot fail the
    // press.
    press->setMinimumPressDuration(0.05);
    press->setAllowableMovement(100);
    driver_.drag({100, 100}, {100, 160}, 0.6, 6);  // the press begins first, the pan then fails
    EXPECT_EQ(actions_.front(), "press:1");
    EXPECT_EQ(std::count_if(actions_.begin(), actions_.end(),
                            [](const auto& a) { return a.rfind("pan", 0) == 0; }),
              0);
    actions_.clear();
    // Here the delegate sits on the pan, the later of the two to begin, and its yes still counts
    // for the pair.
    pan->setDelegate(referee);
    referee->together = true;
    driver_.drag({100, 100}, {100, 160}, 0.6, 6);
    EXPECT_NE(std::find(actions_.begin(), actions_.end(), "pan:1"), actions_.end());
    EXPECT_NE(std::find(actions_.begin(), actions_.end(), "press:3"), actions_.end());
}

TEST_F(UIGestureRecognizerTest, ResponderTargetsAreNotKeptAliveAndBlocksCanBeRemoved) {
    class Handler : public UIView {
    public:
        int taps = 0;
        void onTap(UIGestureRecognizer&) { ++taps; }
    };
    auto handler = std::make_shared<Handler>();
    auto tap = add<UITapGestureRecognizer>("tap");
    tap->addTarget(handler.get(), &Handler::onTap);
    driver_.tap({100, 100});
    EXPECT_EQ(handler->taps, 1);
    handler.reset();  // gone: its action is skipped
    driver_.tap({100, 100});
    // A null target stands for all of them, so the recorder set up by add() goes too. The third
    // tap leaves no entry, and the two in the log come from the first two taps.
    tap->removeTarget(nullptr);
    driver_.tap({100, 100});
    EXPECT_EQ(actions_.size(), 2u);
}

TEST_F(UIGestureRecognizerTest,
       ViewsTakeOneFingerUnlessTheyAllowMoreAndExclusiveViewsTakeTheScreen) {
    // The second argument numbers the finger, and touchUp(n) lifts that finger. By default the
    // view ignores finger 1 entirely, so its up leaves no entry either.
    driver_.touchDown({100, 100}, 0);
    driver_.touchDown({120, 120}, 1);  // a second finger on the same view
    driver_.touchUp(1);
    driver_.touchUp(0);
    EXPECT_EQ(view_->heard, (std::vector<std::string>{"began", "ended"}));
    view_->heard.clear();
    view_->setMultipleTouchEnabled(true);
    driver_.touchDown({100, 100}, 0);
    driver_.touchDown({120, 120}, 1);
    driver_.touchUp(1);
    driver_.touchUp(0);
    EXPECT_EQ(view_->heard, (std::vector<std::string>{"began", "began", "ended", "ended"}));

    // Spans x 260 to 320, clear of view_, which ends at 250, so each finger below hits a different
    // view.
    auto other = std::make_shared<TouchLog>(CGRect::make(260, 0, 60, 60));
    window_->addSubview(other);
    view_->heard.clear();
    view_->setExclusiveTouch(true);
    driver_.touchDown({100, 100}, 0);
    driver_.touchDown({280, 20}, 1);  // held off while the exclusive view has a finger
    driver_.touchUp(1);
    driver_.touchUp(0);
    // Checked after both fingers are up: the held-off touch is dropped, not delivered later. A new
    // tap then gets through, as no finger is left on the exclusive view.
    EXPECT_TRUE(other->heard.empty());
    driver_.tap({280, 20});
    EXPECT_EQ(other->heard, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(UIGestureRecognizerTest, IgnoringInteractionEventsDropsTouches) {
    add<UITapGestureRecognizer>("tap");
    auto app = UIApplication::sharedApplication();
    // Acts on the shared application object, so it must be paired with the end call below before
    // touches arrive again. While it holds, neither the recognizer nor the view hears anything.
    app->beginIgnoringInteractionEvents();
    driver_.tap({100, 100});
    EXPECT_TRUE(actions_.empty());
    EXPECT_TRUE(view_->heard.empty());
    app->endIgnoringInteractionEvents();
    driver_.tap({100, 100});
    EXPECT_EQ(actions_.size(), 1u);
}

}  // namespace
