// Groups: repeat and autoreverse (settings and the runs they make); the order of
// call-backs in a life and in each repetition; pause, resume and begin time; attaching and
// removing by key (same animation, replaced, nil key, remove before start, remove all);
// targets that go away; kept animations; animations attached during a frame; the display
// link and observers; descriptions, copies and extra values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "anim/MOAnimator.h"
#include "anim/MOSpringAnimation.h"
#include "anim/NSObject+MO.h"
#include "platform/uikit/CALayer.h"
#include "tests/anim/AnimTestSupport.h"

namespace {

// An animation that changes something in each frame and finishes after a number of steps
// per run: the life of an animation without any value arithmetic.
class StepAnimation : public MOAnimation {
public:
    // The steps are counted in frames and the first is made in the turn that starts the animation,
    // so the default of 2 ends a run on the following frame.
    explicit StepAnimation(int stepsPerRun = 2) : MOAnimation(kSpring), stepsPerRun_(stepsPerRun) {}
    // Not touched by reset(), so it adds up over all runs of the animation: three runs of 2 steps
    // leave 6.
    int totalSteps = 0;

    // The new object takes the run length and the base settings; both of its step counters begin
    // at 0.
    std::shared_ptr<MOAnimation> copy() const override {
        auto copy = std::make_shared<StepAnimation>(stepsPerRun_);
        copySettingsTo(*copy);
        return copy;
    }

protected:
    const char* className() const override { return "StepAnimation"; }
    // Ignores the target and the times, so progress depends on the number of frames alone. The
    // true result reports a change for each step.
    bool step(const MOObject&, CFTimeInterval, CFTimeInterval) override {
        ++steps_;
        ++totalSteps;
        return true;
    }
    bool isFinished() const override { return steps_ >= stepsPerRun_; }
    // Only a full reset brings the run back to its beginning. Without clearing steps_,
    // isFinished() would stay true and a repetition would not get its own steps; a partial reset
    // keeps the progress made.
    void reset(bool all) override {
        MOAnimation::reset(all);
        if (all) steps_ = 0;
    }

private:
    int stepsPerRun_;
    int steps_ = 0;
};

// A plain struct without a base class is enough as a target. StepAnimation does not look at the
// object it is given, so nothing here gets written.
struct Target {
    int value = 0;
};

class MOAnimatorTest : public AnimTest {
protected:
    std::shared_ptr<Target> target_ = std::make_shared<Target>();
    // Shared by the animations a test watches, so their entries interleave in one list. Tests
    // clear it to look at one phase only.
    std::shared_ptr<CallbackLog> log_ = std::make_shared<CallbackLog>();

    // The log gets two entries for a start or an apply, one plain and one with "block" in front,
    // because both the delegate and the animation's blocks are watched.
    std::shared_ptr<StepAnimation> watched(int stepsPerRun = 2) {
        auto animation = std::make_shared<StepAnimation>(stepsPerRun);
        log_->watch(log_, *animation);
        return animation;
    }
};

class FrameCounter : public MOAnimatorObserver {
public:
    int frames = 0;
    void animatorDidAnimate(MOAnimator&) override { ++frames; }
};

TEST_F(MOAnimatorTest, RepeatCountAndAutoreverseMakeTheirRuns) {
    struct Case {
        const char* name;
        std::vector<int64_t> countsBefore;  // set before autoreverse
        bool autoreverses;
        std::vector<int64_t> countsAfter;  // set after autoreverse
        int64_t readBack;
        int runs;
    };
    // The order of the two settings matters. A count set after autoreverse counts round trips, so
    // 3 gives 6 runs. A count set before it counts single runs: 3 still gives 3 runs, though it
    // reads back as 1. Autoreverse alone is one round trip, 2 runs.
    const Case cases[] = {
        {.name = "once by default",
         .countsBefore = {},
         .autoreverses = false,
         .countsAfter = {},
         .readBack = 0,
         .runs = 1},
        {.name = "count 3",
         .countsBefore = {3},
         .autoreverses = false,
         .countsAfter = {},
         .readBack = 3,
         .runs = 3},
        {.name = "3, then autoreverse",
         .countsBefore = {3},
         .autoreverses = true,
         .countsAfter = {},
         .readBack = 1,
         .runs = 3},
        {.name = "autoreverse, then 3",
         .countsBefore = {},
         .autoreverses = true,
         .countsAfter = {3},
         .readBack = 3,
         .runs = 6},
        {.name = "autoreverse alone",
         .countsBefore = {},
         .autoreverses = true,
         .countsAfter = {},
         .readBack = 1,
         .runs = 2},
        {.name = "counts below 1 ignored",
         .countsBefore = {2, 0, -4},
         .autoreverses = false,
         .countsAfter = {},
         .readBack = 2,
         .runs = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->events.clear();
        auto animation = watched();
        for (int64_t n : c.countsBefore) animation->setRepeatCount(n);
        if (c.autoreverses) animation->setAutoreverses(true);
        for (int64_t n : c.countsAfter) animation->setRepeatCount(n);
        EXPECT_EQ(animation->repeatCount(), c.readBack);
        mo_addAnimation(target_, animation, "run");
        framesUntil([&] { return !mo_animationForKey(target_, "run"); });
        EXPECT_EQ(log_->count("start"), c.runs);
        // A run that is followed by another stops with NO, and only the last one with YES. Count 3
        // thus gives 3 starts, 2 times NO, once YES and 6 steps.
        EXPECT_EQ(log_->count("stop NO"), c.runs - 1);
        EXPECT_EQ(log_->count("stop YES"), 1);
        EXPECT_EQ(animation->totalSteps, 2 * c.runs);
    }
}

TEST_F(MOAnimatorTest, RepeatForeverCompletesWithNoOncePerRunAndNeverYes) {
    auto animation = watched();
    animation->setRepeatForever(true);
    mo_addAnimation(target_, animation, "forever");
    frames(20);
    // At 2 steps a run, 20 frames make about 10 runs. The bound of 9 leaves room for the one still
    // going.
    EXPECT_GE(log_->count("completion NO"), 9);
    EXPECT_EQ(log_->count("completion NO"), log_->count("start") - 1);
    mo_removeAnimationForKey(target_, "forever");
    EXPECT_EQ(log_->count("completion YES"), 0);
    // The run still going at the removal completes with NO as well, so completions catch up with
    // starts.
    EXPECT_EQ(log_->count("completion NO"), log_->count("start"));
}

TEST_F(MOAnimatorTest, CallBacksOfOneLifeAndOfEachRepetitionComeInOrder) {
    auto animation = watched();
    animation->setRepeatCount(2);
    mo_addAnimation(target_, animation, "ordered");
    settle();  // the end of this turn starts it and makes its first step
    const std::vector<std::string> startFrame = {"start", "block start", "apply", "block apply"};
    EXPECT_EQ(log_->events, startFrame);
    // Cleared after each phase, so that the next comparison covers the entries of its own frames
    // alone.
    log_->events.clear();
    frame();  // second step finishes the first run; the second run starts in the same frame
    const std::vector<std::string> repeatFrame = {"apply",   "block apply",  // the step
                                                  "apply",   "block apply",  // the end of the run
                                                  "stop NO", "completion NO",
                                                  "start",   "block start"};
    EXPECT_EQ(log_->events, repeatFrame);
    log_->events.clear();
    frames(2);
    // The repetition started without a step of its own, so it needs two more frames. The first
    // gives one apply pair, the second gives a pair for the step and another for the end of the
    // run.
    const std::vector<std::string> lastFrames = {"apply",       "block apply",   "apply",
                                                 "block apply", "apply",         "block apply",
                                                 "stop YES",    "completion YES"};
    EXPECT_EQ(log_->events, lastFrames);
    // Once the last animation has left, the result is no list at all, not an empty one.
    EXPECT_EQ(mo_animationKeys(target_), std::nullopt);
}

TEST_F(MOAnimatorTest, ResumingRestartsWithANewStartAndBeginTimeDelaysTheStart) {
    // 100 steps are far more than the frames of this test, so the animation cannot finish by
    // itself.
    auto animation = watched(100);
    mo_addAnimation(target_, animation, "long");
    frames(3);
    animation->setPaused(true);
    const int steps = animation->totalSteps;
    frames(3);
    EXPECT_EQ(animation->totalSteps, steps);  // skipped while paused
    animation->setPaused(false);
    frame();
    EXPECT_EQ(log_->count("start"), 2);
    // The resumed run goes on from the steps already made, and the frame that reports the new
    // start also makes a step.
    EXPECT_EQ(animation->totalSteps, steps + 1);

    auto later = watched(100);
    // The first animation keeps running and logging here. Its starts came before this point, so a
    // "start" counted from now on belongs to the delayed one.
    log_->events.clear();
    later->setBeginTime(CACurrentMediaTime() + 0.1);
    mo_addAnimation(target_, later, "later");
    frames(5);  // 0.083 s
    EXPECT_EQ(log_->count("start"), 0);
    EXPECT_TRUE(later->isPaused());
    // Seven frames make 0.117 s, past the 0.1 s delay. Until then the waiting animation counts as
    // paused.
    frames(2);
    EXPECT_EQ(log_->count("start"), 1);
}

TEST_F(MOAnimatorTest, RemovingBeforeTheStartReportsStartThenStopAndASecondRemovalNothing) {
    auto animation = watched();
    mo_addAnimation(target_, animation, "gone");
    mo_removeAnimationForKey(target_, "gone");
    const std::vector<std::string> expected = {"start", "block start", "stop NO", "completion NO"};
    // No frame has run yet: the removal itself makes all four calls. The start is reported
    // although no step was made, so that each stop has its start.
    EXPECT_EQ(log_->events, expected);
    mo_removeAnimationForKey(target_, "gone");
    frames(3);
    EXPECT_EQ(log_->events, expected);
    EXPECT_EQ(animation->totalSteps, 0);
}

// A spring attached and at once removed with all the others never writes its layer.
TEST_F(MOAnimatorTest, RemovingAllRightAfterAddingNeverTouchesTheTarget) {
    auto layer = CALayer::layer();
    std::vector<std::shared_ptr<MOSpringAnimation>> springs;
    for (const char* name : {"scaleXY", "opacity"}) {
        auto spring = MOSpringAnimation::animationWithPropertyNamed(name);
        // Compares the text through string_view; == on the bare pointers would compare addresses.
        spring->setToValue(std::string_view(name) == "opacity" ? NSValue(0.5)
                                                               : NSValue(CGPoint{2, 2}));
        // With false only the plain entries are logged, so neither "block" nor "completion" lines
        // appear in the expected list.
        log_->watch(log_, *spring, false);
        mo_addAnimation(layer, spring, name);
        // Keeps both springs alive through the frames after the removal, so that a quiet log
        // cannot be due to their destruction.
        springs.push_back(spring);
    }
    mo_removeAllAnimations(layer);
    frames(5);
    // Each spring gets its start and stop together before the next one is handled, not both starts
    // first.
    const std::vector<std::string> expected = {"start", "stop NO", "start", "stop NO"};
    EXPECT_EQ(log_->events, expected);
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_TRUE(layer->transform().isIdentity());
    EXPECT_EQ(mo_animationKeys(layer), std::nullopt);
}

TEST_F(MOAnimatorTest, KeysHoldOneAnimationEach) {
    auto first = watched(100);
    mo_addAnimation(target_, first, "key");
    settle();
    log_->events.clear();
    mo_addAnimation(target_, first, "key");  // the same: nothing
    frame();
    // The animation goes on applying its steps, so those entries are filtered out. What counts is
    // that no stop and no second start appeared.
    EXPECT_EQ(log_->withoutApply(), std::vector<std::string>{});

    // Not watched, so until its own block adds "second start" the log holds only what happens to
    // the animation it replaces.
    auto second = std::make_shared<StepAnimation>(100);
    bool secondStarted = false;
    second->setAnimationDidStartBlock([&](const auto&) {
        secondStarted = true;
        log_->events.push_back("second start");
    });
    log_->events.clear();
    mo_addAnimation(target_, second, "key");
    EXPECT_FALSE(secondStarted);
    // Replacing stops the old animation inside the add call, while the new one waits for the end
    // of the turn to start.
    EXPECT_EQ(log_->events, (std::vector<std::string>{"stop NO", "completion NO"}));
    settle();
    EXPECT_EQ(log_->events.back(), "second start");
    EXPECT_EQ(mo_animationForKey(target_, "key"), second);
    EXPECT_EQ(mo_animationKeys(target_), std::vector<std::string>{"key"});

    auto unnamed = std::make_shared<StepAnimation>(100);
    mo_addAnimation(target_, unnamed, std::nullopt);
    const auto keys = mo_animationKeys(target_);
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 2u);
    // Keys come in the order of adding, so the generated one is second. Its 36 characters are 32
    // hex digits and 4 hyphens.
    EXPECT_EQ((*keys)[1].size(), 36u);  // a UUID string
    EXPECT_EQ(mo_animationForKey(target_, (*keys)[1]), unnamed);
}

TEST_F(MOAnimatorTest, ATargetThatGoesAwayStopsItsAnimationsAndANewObjectInheritsNothing) {
    auto animation = watched(100);
    mo_addAnimation(target_, animation, "doomed");
    frames(2);
    std::weak_ptr<Target> watch = target_;
    target_.reset();
    EXPECT_TRUE(watch.expired());  // the animator keeps no target alive
    // The loss of the target is noticed here: the next frame finds it gone and stops the animation
    // with NO.
    frame();
    EXPECT_EQ(log_->withoutApply().back(), "completion NO");
    EXPECT_EQ(log_->count("stop NO"), 1);

    auto another = std::make_shared<Target>();  // may well sit where the old one was
    // If the new object has the old address, a lookup by address alone would hand it the dead
    // target's animations.
    EXPECT_EQ(mo_animationKeys(another), std::nullopt);
    EXPECT_EQ(mo_animationForKey(another, "doomed"), nullptr);
    frames(3);
    EXPECT_EQ(log_->count("stop NO"), 1);
}

TEST_F(MOAnimatorTest, AnAnimationKeptOnCompletionStaysRetrievableAndKeepsTheLinkRunning) {
    auto animation = watched();
    animation->setRemovedOnCompletion(false);
    mo_addAnimation(target_, animation, "kept");
    frames(4);
    EXPECT_EQ(log_->count("stop YES"), 1);
    EXPECT_EQ(mo_animationForKey(target_, "kept"), animation);
    EXPECT_EQ(mo_animationKeys(target_), std::vector<std::string>{"kept"});
    // A finished animation that is kept remains active but paused. It still counts as attached,
    // which is why the display link keeps running.
    EXPECT_TRUE(animation->isActive());
    EXPECT_TRUE(animation->isPaused());
    EXPECT_FALSE(MOAnimator::sharedAnimator()->isDisplayLinkPaused());
    frames(3);  // visited, does nothing
    EXPECT_EQ(animation->totalSteps, 2);
    mo_removeAnimationForKey(target_, "kept");
    frame();
    // The link rests again once the removal has emptied the animator and a frame has passed.
    EXPECT_TRUE(MOAnimator::sharedAnimator()->isDisplayLinkPaused());
}

TEST_F(MOAnimatorTest, AnAnimationAddedDuringAFrameRunsAtTheEndOfThatRunLoopTurn) {
    auto first = watched(100);
    auto added = std::make_shared<StepAnimation>(100);
    added->setAnimationDidStartBlock(
        [this](const auto&) { log_->events.push_back("added start"); });
    // Did-apply comes with each step, so the flag limits the attaching to the first one.
    bool attached = false;
    first->setAnimationDidApplyBlock([&](const auto&) {
        if (attached) return;
        attached = true;
        mo_addAnimation(target_, added, "added");
    });
    mo_addAnimation(target_, first, "first");
    settle();
    const auto events = log_->events;
    // Attached in the first step's did-apply, started before that turn ended.
    EXPECT_EQ(events.back(), "added start");
    // Both have made one step within the same turn, so the added animation did not have to wait
    // for the next frame.
    EXPECT_EQ(added->totalSteps, 1);
    EXPECT_EQ(first->totalSteps, 1);
}

TEST_F(MOAnimatorTest, TheDisplayLinkRunsOnlyWithAnimationsOrObservers) {
    auto animator = MOAnimator::sharedAnimator();
    // The animator is shared by the whole process, so this relies on earlier tests leaving no
    // animation or observer behind.
    EXPECT_TRUE(animator->isDisplayLinkPaused());
    auto counter = std::make_shared<FrameCounter>();
    animator->addObserver(counter);
    // An observer alone wakes the link at once, without any animation, and its removal below
    // pauses it at once too.
    EXPECT_FALSE(animator->isDisplayLinkPaused());
    frames(3);
    EXPECT_EQ(counter->frames, 3);
    EXPECT_EQ(animator->observers().size(), 1u);
    animator->removeObserver(counter);
    EXPECT_TRUE(animator->isDisplayLinkPaused());
    frames(2);
    EXPECT_EQ(counter->frames, 3);

    mo_addAnimation(target_, watched(3), "short");
    EXPECT_FALSE(animator->isDisplayLinkPaused());
    frames(4);
    EXPECT_TRUE(animator->isDisplayLinkPaused());  // paused again by the frame that emptied it
}

TEST_F(MOAnimatorTest, DescriptionsCopiesAndExtraValues) {
    auto animation = std::make_shared<StepAnimation>();
    animation->setName("pulse");
    EXPECT_TRUE(animation->description().ends_with("; name = pulse>")) << animation->description();
    EXPECT_TRUE(animation->description().starts_with("<StepAnimation:0x"));
    animation->setRemovedOnCompletion(false);
    animation->setValueForUndefinedKey("color", Value("red"));
    animation->setValueForUndefinedKey("size", Value(int64_t{3}));
    EXPECT_EQ(animation->valueForUndefinedKey("color"), Value("red"));
    const std::string text = animation->description();
    // The extra values follow the built-in parts of the description. Here the changed removal
    // setting is listed after the name.
    EXPECT_NE(text.find("; name = pulse; removedOnCompletion = NO; color = "), std::string::npos)
        << text;
    EXPECT_NE(text.find("; size = 3"), std::string::npos) << text;
    EXPECT_NE(animation->debugDescription().find("; paused = YES"), std::string::npos);
    // Storing a null value clears the key, and reading it then gives null.
    animation->setValueForUndefinedKey("color", Value());
    EXPECT_TRUE(animation->valueForUndefinedKey("color").isNull());

    animation->setBeginTime(2);
    animation->setAutoreverses(true);
    // Set after autoreverse on purpose: a count set before it would not read back as 4, as the
    // repeat cases above show for 3.
    animation->setRepeatCount(4);
    animation->setDelegate(log_);
    const auto copy = animation->copy();
    EXPECT_EQ(copy->name(), "pulse");
    EXPECT_EQ(copy->beginTime(), 2);
    EXPECT_EQ(copy->repeatCount(), 4);
    EXPECT_TRUE(copy->autoreverses());
    EXPECT_FALSE(copy->removedOnCompletion());
    // The copy reports to the same delegate object; the delegate itself is not copied.
    EXPECT_EQ(copy->delegate(), log_);
    EXPECT_TRUE(copy->valueForUndefinedKey("size").isNull());  // extra values stay behind
    EXPECT_NE(copy->description().find("; beginTime = 2.000000"), std::string::npos);
}

}  // namespace
