// Groups: completion on the kit's clock (finished, replaced, zero duration, nothing
// changed); presentation values along the curves, with delays and from the current
// state; nesting; touches during an animation.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// The tests set a property on the view, which is the model value, and compare it with what the
// presentation layer shows. Time moves only as they advance the clock, so a value in the middle of
// an animation can be checked exactly.
class UIViewAnimationTest : public UIKitTest {
protected:
    // The view's presentation opacity now.
    static double shownAlpha(UIView& view) { return view.layer()->presentationLayer()->opacity(); }
    // A layer's position is its view's centre as long as the anchor point is in the middle, so
    // this compares directly with center().
    static CGPoint shownCenter(UIView& view) {
        return view.layer()->presentationLayer()->position();
    }
};

TEST_F(UIViewAnimationTest, CompletionRunsAtTheEndOfTheDurationWithFinished) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    // Each entry holds the time since the start and the finished flag; the vector's size shows
    // that the completion ran once.
    std::vector<std::pair<double, bool>> completions;
    const double start = clock_.now();
    UIView::animateWithDuration(
        0.25, [&] { view->setAlpha(0); },
        [&](bool finished) {
            completions.push_back({clock_.now() - start, finished});
        });
    EXPECT_EQ(view->alpha(), 0);  // the model changes at once
    // The shown value has not left its start yet, although the model is already at 0.
    EXPECT_NEAR(shownAlpha(*view), 1, 1e-6);
    // Stops a microsecond short to show that the completion is not early; the next step lands on
    // 0.25 exactly.
    clock_.advanceBy(0.25 - 1e-6);
    EXPECT_TRUE(completions.empty());
    clock_.advanceBy(1e-6);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_NEAR(completions[0].first, 0.25, 1e-9);
    EXPECT_TRUE(completions[0].second);
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_EQ(shownAlpha(*view), 0);
}

TEST_F(UIViewAnimationTest, ReplacedAnimationCompletesNotFinishedOnTheNextTurn) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    std::vector<std::string> events;
    UIView::animateWithDuration(
        0.25, [&] { view->setAlpha(0); },
        [&](bool f) { events.push_back(f ? "first:yes" : "first:no"); });
    clock_.advanceBy(0.1);
    // Animates the same property while the first animation still has 0.15 s to go, so it takes
    // that animation's place and the first completion gets false.
    UIView::animateWithDuration(
        0.25, [&] { view->setAlpha(0.5); },
        [&](bool f) { events.push_back(f ? "second:yes" : "second:no"); });
    EXPECT_TRUE(events.empty());  // never inside the call that replaced it
    // Lets the next turn run. Only the replaced animation reports here, as the second has its
    // duration still ahead.
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"first:no"}));
    clock_.advanceBy(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"first:no", "second:yes"}));
}

TEST_F(UIViewAnimationTest, SettingAPropertyTwiceInOneBlockStillFinishes) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    std::vector<bool> done;
    UIView::animateWithDuration(
        0.2,
        [&] {
            view->setAlpha(0.5);
            // This replaces the animation the line before has just added. Both belong to one
            // block, so the replacement must not make its completion report false.
            view->setAlpha(0);
        },
        [&](bool f) { done.push_back(f); });
    clock_.advanceBy(0.2);
    EXPECT_EQ(done, (std::vector<bool>{true}));
    EXPECT_EQ(shownAlpha(*view), 0);
}

TEST_F(UIViewAnimationTest, CompletionWaitsForTheLastOfSeveralAnimations) {
    auto a = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    auto b = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    int calls = 0;
    bool finished = false;
    UIView::animateWithDuration(
        0.3,
        [&] {
            a->setAlpha(0);
            // The centre goes from (5, 5) to (60, 60) and the size from 10 to 20. With the opacity
            // of the other view, the one completion waits for three animations.
            b->setFrame(CGRect::make(50, 50, 20, 20));  // position and bounds: two animations
        },
        [&](bool f) { ++calls, finished = f; });
    clock_.advanceBy(0.1);
    b->layer()->removeAnimationForKey("bounds");  // one of them goes early
    clock_.advanceBy(0.1);
    // At 0.2 s one animation is gone but two still run, so the completion has to wait until 0.3 s.
    EXPECT_EQ(calls, 0);
    clock_.advanceBy(0.1);
    EXPECT_EQ(calls, 1);
    // One animation cut short is enough to make the whole block unfinished, even though the others
    // ran to their end.
    EXPECT_FALSE(finished);
}

TEST_F(UIViewAnimationTest, ZeroDurationAndEmptyBlocksApplyAtOnceAndCompleteOnTheNextTurn) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    std::vector<bool> done;
    UIView::animateWithDuration(
        0, [&] { view->setAlpha(0.5); }, [&](bool f) { done.push_back(f); });
    // With no duration nothing is added to the layer, so the shown value is the new one straight
    // away.
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_NEAR(shownAlpha(*view), 0.5, 1e-6);
    // The block changes nothing, so there is no animation to wait for and the 0.3 s do not delay
    // the completion.
    UIView::animateWithDuration(
        0.3, [] {}, [&](bool f) { done.push_back(f); });
    // Neither completion may run inside its own call; both wait for the turn that settle() gives
    // them.
    EXPECT_TRUE(done.empty());
    settle();
    EXPECT_EQ(done, (std::vector<bool>{true, true}));
}

TEST_F(UIViewAnimationTest, PresentationFollowsTheCurveOnTheClock) {
    struct Case {
        const char* name;
        unsigned options;
        double atHalf;  // fraction of the way at half the duration
    };
    // Ease in and ease out mirror each other, so their fractions add up to 1: 0.3153 + 0.6847. The
    // two symmetric curves are half-way at half time.
    const Case cases[] = {
        {"linear", UIViewAnimationOptionCurveLinear, 0.5},
        {"ease in", UIViewAnimationOptionCurveEaseIn, 0.3153},
        {"ease out", UIViewAnimationOptionCurveEaseOut, 0.6847},
        {"ease in out", UIViewAnimationOptionCurveEaseInOut, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
        UIView::animateWithDuration(1, 0, c.options, [&] { view->setCenter({105, 5}); }, {});
        clock_.advanceBy(0.5);
        // The centre travels from 5 to 105. Ease in, for example, shows it at 5 + 100 * 0.3153 =
        // 36.53 after half a second.
        EXPECT_NEAR(shownCenter(*view).x, 5 + 100 * c.atHalf, 0.05);
        EXPECT_EQ(view->center().x, 105);
        clock_.advanceBy(0.5);
        EXPECT_EQ(shownCenter(*view).x, 105);
    }
}

TEST_F(UIViewAnimationTest, DelayedAnimationShowsTheOldValueUntilItStarts) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    double doneAt = 0;
    const double start = clock_.now();
    UIView::animateWithDuration(
        0.2, 0.5, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); },
        [&](bool) { doneAt = clock_.now() - start; });
    // Still inside the delay of 0.5 s.
    clock_.advanceBy(0.4);
    EXPECT_NEAR(shownAlpha(*view), 1, 1e-6);
    clock_.advanceBy(0.2);  // 0.1 s into the move
    EXPECT_NEAR(shownAlpha(*view), 0.5, 1e-6);
    // Goes far beyond the end in one step, yet the completion reads 0.7, the delay plus the
    // duration. The clock therefore stands at the due time when the callback runs, not at the end
    // of the step.
    clock_.advanceBy(1);
    EXPECT_NEAR(doneAt, 0.7, 1e-9);
}

TEST_F(UIViewAnimationTest, BeginningFromTheCurrentStateStartsWhereTheViewIsShown) {
    for (bool fromCurrent : {false, true}) {
        SCOPED_TRACE(fromCurrent ? "from the current state" : "from the old model value");
        auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
        UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear,
                                    [&] {
                                        view->setCenter({105, 5});
                                    },
                                    {});
        clock_.advanceBy(0.5);  // shown at x 55, model at 105
        const unsigned options =
            UIViewAnimationOptionCurveLinear |
            (fromCurrent ? unsigned(UIViewAnimationOptionBeginFromCurrentState) : 0u);
        // Sends the view back while it is half-way. Without the option the new animation starts
        // from the model value, so the shown centre jumps from 55 to 105; with it, the movement
        // goes on from 55.
        UIView::animateWithDuration(1, 0, options, [&] { view->setCenter({5, 5}); }, {});
        EXPECT_NEAR(shownCenter(*view).x, fromCurrent ? 55 : 105, 1e-6);
        // Runs the second animation to its end before the next round starts with a new view.
        clock_.advanceBy(2);
    }
}

TEST_F(UIViewAnimationTest, NestedBlocksTakeTheOuterDurationUnlessTheyOverrideIt) {
    auto a = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    auto b = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    double innerDone = 0, overrideDone = 0;
    const double start = clock_.now();
    UIView::animateWithDuration(1, [&] {
        // Asks for 0.2 s but inherits the outer second, so its completion comes at 1.
        UIView::animateWithDuration(
            0.2, [&] { a->setAlpha(0); }, [&](bool) { innerDone = clock_.now() - start; });
        // The option keeps this block's own 0.2 s, though it sits in the same outer block.
        UIView::animateWithDuration(
            0.2, 0, UIViewAnimationOptionOverrideInheritedDuration, [&] { b->setAlpha(0); },
            [&](bool) { overrideDone = clock_.now() - start; });
    });
    clock_.advanceBy(2);
    EXPECT_NEAR(innerDone, 1, 1e-9);
    EXPECT_NEAR(overrideDone, 0.2, 1e-9);
}

TEST_F(UIViewAnimationTest, OnlyViewPropertiesAnimateAndNothingAnimatesWithoutABlock) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 50, 50));
    window->addSubview(view);
    settle();
    view->setAlpha(0.5);  // outside a block: no implicit animation for a view's layer
    view->layer()->setCornerRadius(3);
    EXPECT_FALSE(view->layer()->hasAnimations());
    UIView::animateWithDuration(0.3, [&] {
        view->setHidden(true);             // not animatable
        view->layer()->setBorderWidth(2);  // a layer property UIView does not animate
        view->setBackgroundColor(UIColor::redColor());
    });
    // Of the three changes in the block only the colour has left an animation. The keys are the
    // layer's property names.
    EXPECT_EQ(view->layer()->animationKeys(), (std::vector<std::string>{"backgroundColor"}));
    // The outer call wins over the animation block inside it: the opacity changes without adding a
    // key. The colour's animation is still listed because the clock has not moved.
    UIView::performWithoutAnimation(
        [&] { UIView::animateWithDuration(0.3, [&] { view->setAlpha(0); }); });
    EXPECT_EQ(view->layer()->animationKeys(), (std::vector<std::string>{"backgroundColor"}));
}

TEST_F(UIViewAnimationTest, AnimatedViewsIgnoreTouchesUnlessAllowed) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 100, 100));
    window->makeKeyAndVisible();
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    window->addSubview(view);
    UIView::animateWithDuration(0.3, [&] { view->setAlpha(0.5); });
    // The view covers the point, but while it animates the hit test passes over it and the window
    // behind answers.
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), window);
    clock_.advanceBy(0.3);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), view);
    // The same kind of change with the option set: the view is hit although its animation has only
    // just begun.
    UIView::animateWithDuration(0.3, 0, UIViewAnimationOptionAllowUserInteraction,
                                [&] { view->setAlpha(1); }, {});
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), view);
}

TEST_F(UIViewAnimationTest, BlocklessAnimationsAnimateBetweenBeginAndCommit) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    UIView::beginAnimations("turn", nullptr);
    // The duration and the curve are set after begin and before the change they are meant for,
    // since the transform's animation is made from them.
    UIView::setAnimationDuration(0.4);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    view->setTransform(CGAffineTransform::makeRotation(M_PI / 2));
    UIView::commitAnimations();
    clock_.advanceBy(0.2);
    const CATransform3D shown = view->layer()->presentationLayer()->transform();
    // In a rotation m11 is the cosine and m12 the sine, so atan2 gives back the angle. The linear
    // curve at 0.2 of 0.4 s has turned half of the quarter circle, 45 degrees.
    EXPECT_NEAR(std::atan2(shown.m12, shown.m11), M_PI / 4, 1e-6);  // half-way round
    clock_.advanceBy(0.2);
    EXPECT_FALSE(view->layer()->hasAnimations());
}

}  // namespace
