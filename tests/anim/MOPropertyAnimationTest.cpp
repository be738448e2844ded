// Groups: progress markers (in single precision) and reach-to-value; thresholds no value
// can meet; clamping and rounding of written values;
// additive and absolute writes (the final write skipped); a kept animation resumed by a
// new end value; re-attaching; values of the wrong kind or count; descriptions and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "anim/MODecayAnimation.h"
#include "anim/MOPropertyAnimation.h"
#include "anim/MOSpringAnimation.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/uikit/CALayer.h"
#include "tests/anim/AnimTestSupport.h"

namespace {

// A property animation whose current value follows a script, one value per frame; it
// finishes when the script runs out.
class ScriptedAnimation : public MOPropertyAnimation {
public:
    ScriptedAnimation() : MOPropertyAnimation(kSpring) { setProperty(gaugeProperty()); }
    // Values still to come. step() takes one from the front on each call, and an empty script
    // means the animation is finished.
    std::deque<double> script;

    // The settings are carried over but the script is not, so a copy counts as finished until it
    // is given a script of its own.
    std::shared_ptr<MOAnimation> copy() const override {
        auto copy = std::make_shared<ScriptedAnimation>();
        copySettingsTo(*copy);
        return copy;
    }

protected:
    const char* className() const override { return "ScriptedAnimation"; }
    bool step(const MOObject&, CFTimeInterval, CFTimeInterval) override {
        // Without a current vector nothing is taken from the script, so no value is lost before
        // the animation has one to write to.
        if (script.empty() || !currentVector_) return false;
        (*currentVector_)[0] = script.front();
        script.pop_front();
        // This override supplies the value itself, so it also has to apply the clamp; a scripted
        // overshoot would otherwise pass whatever clamp mode is set.
        clampCurrentValue(clampMode_);
        return true;
    }
    // True as soon as the last value has been taken, so that value is also the one the animation
    // ends on. A script of 0.5 and 0.9 towards 1 therefore ends short of its end value.
    bool isFinished() const override { return MOPropertyAnimation::isFinished() || script.empty(); }
};

class MOPropertyAnimationTest : public AnimTest {
protected:
    std::shared_ptr<Gauge> gauge_ = std::make_shared<Gauge>();
    std::shared_ptr<CallbackLog> log_ = std::make_shared<CallbackLog>();

    // Builds an animation whose callbacks land in log_. With a range of 0 to 1 each scripted value
    // is also the progress, which the marker tests build on.
    std::shared_ptr<ScriptedAnimation> scripted(double from, double to, std::deque<double> script) {
        auto animation = std::make_shared<ScriptedAnimation>();
        animation->setFromValue(NSValue(from));
        animation->setToValue(NSValue(to));
        animation->script = std::move(script);
        log_->watch(log_, *animation, false);
        return animation;
    }
    // Attaches the animation and runs it to its end. One that is kept on completion stays under
    // its key, so waiting for the key to go would not end; being paused counts as the end as well.
    void run(const std::shared_ptr<MOAnimation>& animation, const char* key = "gauge") {
        mo_addAnimation(gauge_, animation, key);
        settle();
        framesUntil([&] { return !mo_animationForKey(gauge_, key) || animation->isPaused(); });
    }
};

// Markers fire in the order of their array, each once: one not yet passed holds back those
// after it, which then follow in the frame that passes it.
TEST_F(MOPropertyAnimationTest, MarkersFireInArrayOrderOnceEach) {
    // At 0.1 nothing fires, as 0.75 heads the array and is not passed yet. At 0.8 it is, and 0.25,
    // 0.5 and 0.1 follow in that same frame. The second 0.8 and the 1.0 must add nothing.
    auto animation = scripted(0, 1, {0.1, 0.8, 0.8, 1.0});
    animation->setProgressMarkers({0.75, 0.25, 0.5, 0.1});
    run(animation);
    std::vector<std::string> markers;
    // The log also holds start, reach and stop events; only the marker events matter for the
    // order.
    for (const auto& e : log_->events)
        if (e.starts_with("progress")) markers.push_back(e);
    EXPECT_EQ(markers, (std::vector<std::string>{"progress 0.75", "progress 0.25", "progress 0.5",
                                                 "progress 0.1"}));
}

TEST_F(MOPropertyAnimationTest, MarkersAreComparedInSinglePrecision) {
    struct Case {
        const char* name;
        // All three values round to the same float, so they can be told apart only while the
        // progress stays in double and just the marker is narrowed.
        double reachedProgress;
        bool fires;
    };
    // 0.1 as a float is 0.10000000149011612: a progress of exactly 0.1 falls short of it,
    // and so does one between 0.1 and that float (which would pass a marker kept in double).
    const Case cases[] = {
        {.name = "exactly 0.1", .reachedProgress = 0.1, .fires = false},
        {.name = "past 0.1, short of the float", .reachedProgress = 0.1000000005, .fires = false},
        {.name = "just past the float", .reachedProgress = 0.1000000015, .fires = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->events.clear();
        const double p = c.reachedProgress;
        auto animation = scripted(0, 1, {p, p, p, p, p, p});  // still running after two frames
        animation->setProgressMarkers({0.1, 0.25, 0.5, 0.75});
        mo_addAnimation(gauge_, animation, "gauge");
        frames(2);
        EXPECT_EQ(log_->count("progress 0.1"), c.fires ? 1 : 0);
        // The animation still has script left after two frames, so it has to be taken off before
        // the next case uses the same key.
        mo_removeAllAnimations(gauge_);
    }
    log_->events.clear();
    // A single step from 0.1 to 0.8 jumps over three markers; each must be reported, not just the
    // last one passed.
    auto jump = scripted(0, 1, {0.1, 0.8});
    jump->setProgressMarkers({0.25, 0.5, 0.75});
    run(jump);
    std::vector<std::string> markers;
    for (const auto& e : log_->events)
        if (e.starts_with("progress")) markers.push_back(e);
    EXPECT_EQ(markers,
              (std::vector<std::string>{"progress 0.25", "progress 0.5", "progress 0.75"}));
}

// A threshold of 0 or less, or not a number, would never let a spring or a decay come to
// rest: the animation logs it and comes to rest by the default threshold instead.
TEST_F(MOPropertyAnimationTest, ThresholdsNoValueCanMeetAreReplacedByTheDefault) {
    // A plain function pointer is enough for make, since the lambdas below capture nothing.
    struct Kind {
        const char* name;
        std::shared_ptr<MOPropertyAnimation> (*make)();
    };
    const Kind kinds[] = {
        {"spring",
         []() -> std::shared_ptr<MOPropertyAnimation> {
             auto spring = MOSpringAnimation::animation();
             spring->setToValue(NSValue(10.0));
             return spring;
         }},
        {"decay",
         []() -> std::shared_ptr<MOPropertyAnimation> {
             auto decay = MODecayAnimation::animation();
             decay->setVelocity(NSValue(100.0));
             return decay;
         }},
    };
    for (const Kind& kind : kinds) {
        // NaN needs a case of its own: every ordered comparison with it is false, so a check for
        // "0 or less" alone would let it through.
        for (const double bad : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(bad));
            // A new gauge for each run, so the value checked at the end comes from this animation
            // and not from an earlier one.
            auto gauge = std::make_shared<Gauge>();
            auto animation = kind.make();
            // Has to exist before setProperty(), the call that is expected to log the rejected
            // threshold.
            LogCapture capture;
            animation->setProperty(gaugeProperty(bad));
            EXPECT_TRUE(capture.contains("ignoring threshold"));
            mo_addAnimation(gauge, animation, "gauge");
            settle();
            // The key goes away only when the animation completes, so its absence shows that the
            // animation came to rest.
            EXPECT_TRUE(framesUntil([&] { return !mo_animationForKey(gauge, "gauge"); }, 600));
            EXPECT_TRUE(std::isfinite(gauge->value));
        }
    }
}

TEST_F(MOPropertyAnimationTest, ReachToValueFiresOncePerRunAndANewEndReArmsIt) {
    // The script passes the end at 1.2, falls back to 0.9 and passes it again at 1.05. Only the
    // first pass may count as a reach.
    auto animation = scripted(0, 1, {0.5, 1.2, 0.9, 1.05, 1.0});
    // Keeps the finished animation attached, so that the new end value further down has something
    // to resume.
    animation->setRemovedOnCompletion(false);
    run(animation);
    EXPECT_EQ(log_->count("reach"), 1);
    EXPECT_EQ(log_->count("stop YES"), 1);

    // Kept: a new end value runs it again from where it stands, with a new start and reach.
    animation->script = {1.5, 2.0};
    // The script has to be refilled before this call: with an empty one isFinished() would hold
    // and end the new run at once.
    animation->setToValue(NSValue(2.0));
    frames(4);
    // The log is not cleared between the runs, so these counts are totals: one of each from the
    // first run and one from the second.
    EXPECT_EQ(log_->count("start"), 2);
    EXPECT_EQ(log_->count("reach"), 2);
    EXPECT_EQ(log_->count("stop YES"), 2);
    EXPECT_EQ(gauge_->value, 2.0);
}

// From 3 to 3 the range is 0, so progress cannot be worked out as distance covered over distance
// in all; it has to be given as 1.
TEST_F(MOPropertyAnimationTest, EqualStartAndEndReachAtOnceWithProgressOne) {
    auto animation = scripted(3, 3, {3});
    mo_addAnimation(gauge_, animation, "gauge");
    settle();
    EXPECT_EQ(log_->count("reach"), 1);
    EXPECT_EQ(animation->progress(), 1);
}

TEST_F(MOPropertyAnimationTest, RoundingWritesMultiplesOfTheFactorHalvesAwayFromZero) {
    struct Case {
        const char* name;
        double current, written;
    };
    // The value is divided by the factor, rounded and multiplied back: 2.25 / 0.5 = 4.5 becomes 5,
    // hence 2.5, and 2.2 / 0.5 = 4.4 becomes 4, hence 2. The case of -2.25 tells rounding away
    // from zero from rounding up, which would give -2.
    const Case cases[] = {
        {.name = "2.25 up", .current = 2.25, .written = 2.5},
        {.name = "-2.25 down", .current = -2.25, .written = -2.5},
        {.name = "2.2 to 2", .current = 2.2, .written = 2.0},
        {.name = "0.74 to 0.5", .current = 0.74, .written = 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gauge_->written.clear();
        // The value is given twice so that the script is not empty after the first frame. With one
        // value the animation would finish there, and the last write would be its end value of 10.
        auto animation = scripted(0, 10, {c.current, c.current});
        animation->setRoundingFactor(0.5);
        mo_addAnimation(gauge_, animation, "gauge");
        settle();
        ASSERT_FALSE(gauge_->written.empty());
        EXPECT_EQ(gauge_->written.back(), c.written);
        // The rounded value is also what the animation reports as its own, not only what the gauge
        // receives.
        EXPECT_EQ(animation->currentValue(), NSValue(c.written));
        mo_removeAllAnimations(gauge_);
    }
}

TEST_F(MOPropertyAnimationTest, ClampingToTheEndHoldsAnOvershootingSpring) {
    // The run without a clamp is the control: it proves that this spring overshoots, so that the
    // clamped run has something to hold back.
    for (uint64_t mode : {MOPropertyAnimation::kClampNone, MOPropertyAnimation::kClampEnd}) {
        SCOPED_TRACE(mode);
        gauge_->written.clear();
        auto spring = MOSpringAnimation::animation();
        spring->setProperty(gaugeProperty());
        spring->setSpringBounciness(20);
        spring->setFromValue(NSValue(0.0));
        spring->setToValue(NSValue(1.0));
        spring->setClampMode(mode);
        run(spring);
        // Looks at all writes, because both modes end on 1.0 and the final value alone could not
        // tell them apart.
        const double highest = *std::max_element(gauge_->written.begin(), gauge_->written.end());
        if (mode == MOPropertyAnimation::kClampEnd)
            EXPECT_EQ(highest, 1.0);
        else
            EXPECT_GT(highest, 1.05);  // without the clamp it does overshoot
        EXPECT_EQ(gauge_->value, 1.0);
    }
}

// Each frame adds only the change since the last one. The first gives 100 + 1 = 101, the outside
// move makes it 111, and the steps from 1 to 2 and from 2 to 3 lead to 112 and 113. An absolute
// write would have wiped out both the 100 and the 10.
TEST_F(MOPropertyAnimationTest, AdditiveWritesKeepChangesMadeBetweenFrames) {
    gauge_->value = 100;
    auto animation = scripted(0, 3, {1, 2, 3});
    animation->setAdditive(true);
    mo_addAnimation(gauge_, animation, "gauge");
    settle();
    EXPECT_EQ(gauge_->value, 101);
    gauge_->value += 10;  // someone else moves it
    frame();
    EXPECT_EQ(gauge_->value, 112);
    // One scripted value is left, so these frames also cover the end of the run; a final write of
    // the end value would leave 3 in place of 113.
    frames(3);
    EXPECT_EQ(gauge_->value, 113);
}

TEST_F(MOPropertyAnimationTest, TheFinalWriteIsSkippedWhenTheTargetHoldsTheEnd) {
    auto animation = scripted(0, 1, {0.5, 1.0});
    run(animation);
    // The list of writes is compared, since writing 1.0 a second time would not show in the
    // gauge's value.
    EXPECT_EQ(gauge_->written, (std::vector<double>{0.5, 1.0}));  // no third, final write

    gauge_->written.clear();
    auto held = scripted(0, 1, {0.5, 0.9});  // ends short: the final write puts the end
    run(held);
    EXPECT_EQ(gauge_->written, (std::vector<double>{0.5, 0.9, 1.0}));
}

// Covers a start value that was not set by hand: it is filled in from the layer on the first run
// and must not be read again on the second, when the layer stands at 200.
TEST_F(MOPropertyAnimationTest, ReattachingKeepsStartEndAndVelocity) {
    auto layer = CALayer::layer();
    auto spring = MOSpringAnimation::animationWithPropertyNamed("positionX");
    spring->setToValue(NSValue(200.0));
    spring->setVelocity(NSValue(50.0));
    mo_addAnimation(layer, spring, "move");
    framesUntil([&] { return !mo_animationForKey(layer, "move"); });
    EXPECT_EQ(layer->position().x, 200);
    EXPECT_EQ(spring->fromValue(), NSValue(0.0));  // read from the layer at the start
    // Taken after the run and compared after re-attaching, so the test does not depend on what the
    // velocity is at rest.
    const NSValue velocity = spring->velocity();

    mo_addAnimation(layer, spring, "move");
    EXPECT_EQ(spring->fromValue(), NSValue(0.0));
    EXPECT_EQ(spring->toValue(), NSValue(200.0));
    EXPECT_EQ(spring->velocity(), velocity);
    settle();
    // A start read anew from the layer would leave it close to 200 here.
    EXPECT_LT(layer->position().x, 10);  // back at its old start
}

TEST_F(MOPropertyAnimationTest, ValuesOfTheWrongKindOrCountRaiseAndChangeNothing) {
    auto spring = MOSpringAnimation::animationWithPropertyNamed("position");
    // This first value fixes the kind and the count of numbers, two for a point, that the values
    // below are measured against.
    spring->setFromValue(NSValue(CGPoint{1, 2}));
    struct Case {
        const char* name;
        NSValue value;
        const char* exception;
    };
    // A rectangle has four numbers and a plain number one, so both fail on the count. A BOOL and a
    // transform are refused under the other name. Names are compared letter by letter, so they
    // must match the thrown ones as spelled here.
    const Case cases[] = {
        {.name = "a rectangle",
         .value = NSValue(CGRect::make(0, 0, 1, 1)),
         .exception = "Invalid value"},
        {.name = "a number", .value = NSValue(3.0), .exception = "Invalid value"},
        {.name = "a BOOL", .value = NSValue::numberWithBool(true), .exception = "Unsuported value"},
        {.name = "a transform", .value = NSValue(CATransform3D{}), .exception = "Unsuported value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            spring->setToValue(c.value);
            // Reached only if setToValue() accepts the value; without this line a missing
            // exception would go unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), c.exception);
            if (e.name() == std::string("Invalid value")) {
                EXPECT_TRUE(e.reason().ends_with(" should be of type CGPoint")) << e.reason();
            }
        }
        // Checked after each refusal: the end must still be unset and the start untouched. This
        // also lets the cases share one spring without a reset.
        EXPECT_TRUE(spring->toValue().isNull());
        EXPECT_EQ(spring->fromValue(), NSValue(CGPoint{1, 2}));
    }
    spring->setToValue(NSValue(CGSize{3, 4}));  // a size after a point: the count matches
    // The size comes back as a point, because the kind fixed by the start value decides how the
    // two numbers are read back.
    EXPECT_EQ(spring->toValue(), NSValue(CGPoint{3, 4}));
    spring->setFromValue(NSValue());  // nil forgets the count: the next value fixes it anew
    spring->setFromValue(NSValue(1.0));
    EXPECT_EQ(spring->fromValue(), NSValue(1.0));
}

TEST_F(MOPropertyAnimationTest, DescriptionAndCopy) {
    auto spring = MOSpringAnimation::animationWithPropertyNamed("position");
    spring->setFromValue(NSValue(CGPoint{1, 2}));
    spring->setRemovedOnCompletion(false);
    spring->setProgressMarkers({0.5, 0.25});
    const std::string text = spring->description();
    // No end value has been set yet, hence "to = null"; that is why setToValue() comes only after
    // these checks. The match starts at the from field, so the text before it is left open.
    EXPECT_NE(text.find("; from = (1.000, 2.000); to = null; removedOnCompletion = NO; "
                        "progressMarkers = [0.5, 0.25]>"),
              std::string::npos)
        << text;
    // Neither bounciness nor speed has been set, so 4 and 12 are the defaults.
    EXPECT_NE(spring->debugDescription().find("; bounciness = 4.000000; speed = 12.000000"),
              std::string::npos);
    // Once a tension is set directly, the debug text has to list the dynamics.
    spring->setDynamicsTension(100);
    EXPECT_NE(spring->debugDescription().find("; dynamics = (tension:100.000000, friction:"),
              std::string::npos);

    spring->setToValue(NSValue(CGPoint{5, 6}));
    spring->setRoundingFactor(0.5);
    spring->setClampMode(MOPropertyAnimation::kClampBoth);
    spring->setAdditive(true);
    spring->setVelocity(NSValue(CGPoint{7, 8}));
    // copy() hands back the base type. The cast is valid because copying a spring yields a spring,
    // and it is needed to reach velocity and tension.
    const auto copy = std::static_pointer_cast<MOSpringAnimation>(spring->copy());
    EXPECT_EQ(copy->property(), spring->property());
    EXPECT_EQ(copy->fromValue(), NSValue(CGPoint{1, 2}));
    EXPECT_EQ(copy->toValue(), NSValue(CGPoint{5, 6}));
    EXPECT_EQ(copy->velocity(), NSValue(CGPoint{7, 8}));
    EXPECT_EQ(copy->roundingFactor(), 0.5);
    EXPECT_EQ(copy->clampMode(), MOPropertyAnimation::kClampBoth);
    EXPECT_TRUE(copy->isAdditive());
    EXPECT_EQ(copy->dynamicsTension(), 100);
    EXPECT_TRUE(copy->progressMarkers().empty());  // markers are not copied
}

}  // namespace
