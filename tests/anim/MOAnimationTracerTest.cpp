// Groups: when records are made (never started, stopped); the kinds recorded by a traced
// spring, decay and custom run; writes and their times; the stop record; log and reset at
// the stop; descriptions of records.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "anim/MOAnimationTracer.h"
#include "anim/MOBasicAnimation.h"
#include "anim/MOCustomAnimation.h"
#include "anim/MODecayAnimation.h"
#include "anim/MOSpringAnimation.h"
#include "platform/foundation/NSLog.h"
#include "tests/anim/AnimTestSupport.h"

namespace {

// Clock time at which the runs of this file begin. Frames are placed at this value plus an offset,
// while a record holds the time since its run started: the frame at 4000.5 gives a write at 0.5. A
// block that reads currentTime() sees the clock value, so it has to be compared with this
// constant.
constexpr CFTimeInterval kTracedStart = 4000;

// The dial of these tests: a gauge whose property has threshold 1.
std::shared_ptr<MOAnimatableProperty> tracedDialProperty() { return gaugeProperty(1); }

// Order and repetition are lost in the set. A comparison with it fails for a missing kind as well
// as for an unexpected one, but says nothing about how often a kind was recorded.
std::set<unsigned> kindsOf(const std::vector<MOAnimationTracer::EventRef>& events) {
    std::set<unsigned> kinds;
    for (const auto& event : events) kinds.insert(event->type());
    return kinds;
}

class MOAnimationTracerTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        chooseFrameTimes(kTracedStart);
    }
    // Attaches the animation to the dial and runs frames 1/60 s apart until it has left.
    void runToTheEnd(const std::shared_ptr<MOAnimation>& animation) {
        mo_addAnimation(dial_, animation, "dial");
        settle();
        // The frame at offset 0 belongs to settle(), so the loop starts at 1. It ends when the key
        // no longer finds the animation; the bound, about 33 s of frame time, keeps a run that
        // does not end from hanging the test.
        for (int f = 1; mo_animationForKey(dial_, "dial") && f < 2000; ++f)
            frameAt(kTracedStart + f / 60.0);
    }
    // One gauge serves a whole test, so its list of written values spans all the runs made there.
    // A test that compares the list with one tracer's records must attach just one animation.
    std::shared_ptr<Gauge> dial_ = std::make_shared<Gauge>();
};

TEST_F(MOAnimationTracerTest, RecordsOnlyWhileStarted) {
    auto spring = MOSpringAnimation::animation();
    spring->setProperty(tracedDialProperty());
    spring->setToValue(NSValue(100.0));
    const auto tracer = spring->tracer();
    EXPECT_EQ(spring->tracer(), tracer);  // one per animation
    runToTheEnd(spring);
    // Shows that the run did write, so the empty record list below comes from the tracer not being
    // started and not from an idle run.
    EXPECT_FALSE(dial_->written.empty());
    EXPECT_TRUE(tracer->allEvents().empty());

    tracer->start();
    // The run is over by now, yet the setter alone makes a record: tracing depends on start() and
    // stop(), not on a running animation.
    spring->setToValue(NSValue(50.0));
    tracer->stop();
    spring->setToValue(NSValue(60.0));
    // Of the three to-values only 50 was set between start() and stop(). The record is still there
    // after stop(), which ends recording without clearing the list.
    EXPECT_EQ(tracer->allEvents().size(), 1u);
}

// A traced spring given every setting, started without a start value and autoreversing,
// makes all fourteen kinds; a decay the kinds of its run and its velocity; a custom
// animation only its start and stop.
TEST_F(MOAnimationTracerTest, EachKindOfEventFromTracedRuns) {
    auto spring = MOSpringAnimation::animation();
    spring->setProperty(tracedDialProperty());
    const auto springTracer = spring->tracer();
    // Started before the setters, because each setting is recorded at the moment it is made; a
    // later start would lose those kinds.
    springTracer->start();
    spring->setSpringBounciness(10);
    spring->setSpringSpeed(8);
    spring->setDynamicsTension(300);
    spring->setDynamicsFriction(20);
    spring->setDynamicsMass(1.5);
    spring->setVelocity(NSValue(50.0));
    // Set just for its update record. The null value that follows takes it back, so the run still
    // has a start value to read and the read kind appears too.
    spring->setFromValue(NSValue(5.0));
    spring->setFromValue(NSValue());  // read from the dial at the start
    spring->setToValue(NSValue(100.0));
    spring->setAutoreverses(true);
    runToTheEnd(spring);
    std::set<unsigned> all;
    for (unsigned kind = 0; kind <= 13; ++kind) all.insert(kind);
    EXPECT_EQ(kindsOf(springTracer->allEvents()), all);
    // The time is 0 because no run had started when the tension was set. As the first tension
    // record holds 300, the bounciness and speed set earlier made no tension record of their own.
    EXPECT_EQ(springTracer->eventsWithType(kMOAnimationEventTensionUpdate).front()->description(),
              "<MOAnimationEvent:0.000000; type = tension; value = 300>");  // no velocity yet
    for (const auto& event : springTracer->writeEvents())
        EXPECT_FALSE(std::static_pointer_cast<MOAnimationValueEvent>(event)->velocity().isNull());

    auto decay = MODecayAnimation::animation();
    decay->setProperty(tracedDialProperty());
    const auto decayTracer = decay->tracer();
    decayTracer->start();
    decay->setVelocity(NSValue(400.0));
    runToTheEnd(decay);
    // The decay reports reaching a to-value although the test sets none, and there is no record of
    // a to-value update.
    EXPECT_EQ(kindsOf(decayTracer->allEvents()),
              (std::set<unsigned>{kMOAnimationEventPropertyRead, kMOAnimationEventPropertyWrite,
                                  kMOAnimationEventVelocityUpdate, kMOAnimationEventDidStart,
                                  kMOAnimationEventDidStop, kMOAnimationEventDidReachToValue}));
    const auto velocity = std::static_pointer_cast<MOAnimationValueEvent>(
        decayTracer->eventsWithType(kMOAnimationEventVelocityUpdate).front());
    EXPECT_EQ(velocity->value(), NSValue(400.0));

    // Returning true keeps the run going. With frames 1/60 s apart, the time reaches 4000.05 on
    // the third frame after the start, and the block then returns false. It takes the animation as
    // its argument, since the variable being initialised here cannot be captured yet.
    auto custom = MOCustomAnimation::animationWithBlock([](const MOObject&, const auto& self) {
        return self->currentTime() < kTracedStart + 0.05;
    });
    const auto customTracer = custom->tracer();
    customTracer->start();
    runToTheEnd(custom);
    EXPECT_EQ(kindsOf(customTracer->allEvents()),
              (std::set<unsigned>{kMOAnimationEventDidStart, kMOAnimationEventDidStop}));
}

// One "write" per frame that wrote the dial, in order, each at its time since the start.
TEST_F(MOAnimationTracerTest, WriteRecordsFollowTheFramesThatWrote) {
    auto basic = MOBasicAnimation::linearAnimation();
    basic->setProperty(tracedDialProperty());
    basic->setToValue(NSValue(100.0));
    basic->setDuration(1);
    const auto tracer = basic->tracer();
    tracer->start();
    mo_addAnimation(dial_, basic, "dial");
    settle();
    frameAt(kTracedStart + 0.5);
    // This frame falls 0.2 s after the end of the one-second run. It still writes once, and its
    // record keeps the frame's time, 1.2, not the duration.
    frameAt(kTracedStart + 1.2);

    const auto writes = tracer->writeEvents();
    ASSERT_EQ(writes.size(), dial_->written.size());
    // The elements are shared pointers, so equality here means the very same record objects in the
    // same order, not equal copies.
    EXPECT_EQ(writes, tracer->eventsWithType(kMOAnimationEventPropertyWrite));
    std::vector<double> recorded, times;
    for (const auto& event : writes) {
        const auto& write = static_cast<const MOAnimationValueEvent&>(*event);
        recorded.push_back(write.value().doubleValue());
        times.push_back(write.time());
        EXPECT_TRUE(write.velocity().isNull());  // a basic animation has none
    }
    EXPECT_EQ(recorded, dial_->written);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 0.5);
    // 4001.2 has no exact binary form, so subtracting 4000 leaves a tiny error. 4000.5 is exact,
    // which is why the check of 0.5 needs no tolerance.
    EXPECT_NEAR(times[2], 1.2, 1e-9);
    EXPECT_EQ(recorded[1], 50);
    const auto starts = tracer->eventsWithType(kMOAnimationEventDidStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->time(), 0);
    EXPECT_TRUE(starts[0]->animationDescription().starts_with("<MOBasicAnimation:"));
    EXPECT_TRUE(tracer->eventsWithType(kMOAnimationEventAutoreversed).empty());
}

TEST_F(MOAnimationTracerTest, TheStopRecordSaysWhetherTheRunFinished) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "finished");
        auto basic = MOBasicAnimation::linearAnimation();
        basic->setProperty(tracedDialProperty());
        basic->setToValue(NSValue(10.0));
        const auto tracer = basic->tracer();
        tracer->start();
        mo_addAnimation(dial_, basic, "dial");
        settle();
        frameAt(kTracedStart + 0.1);
        if (removed) mo_removeAnimationForKey(dial_, "dial");
        // Carries the untouched run past its end. For the removed one it gives a second stop
        // record the chance to appear, which the count below would catch.
        frameAt(kTracedStart + 1);
        const auto stops = tracer->eventsWithType(kMOAnimationEventDidStop);
        ASSERT_EQ(stops.size(), 1u);
        const auto& stop = static_cast<const MOAnimationValueEvent&>(*stops[0]);
        // The value of a stop record is the finished flag: 1 for a run that reached its end, 0 for
        // one cut short.
        EXPECT_EQ(stop.value().doubleValue(), removed ? 0 : 1);
        EXPECT_FALSE(stop.animationDescription().empty());
    }
}

TEST_F(MOAnimationTracerTest, LogAndResetOnCompletionLeavesNoRecords) {
    auto basic = MOBasicAnimation::linearAnimation();
    basic->setProperty(tracedDialProperty());
    basic->setToValue(NSValue(10.0));
    const auto tracer = basic->tracer();
    tracer->setShouldLogAndResetOnCompletion(true);
    tracer->start();
    // Must exist before the run, because the log is written when the animation stops.
    LogCapture capture;
    runToTheEnd(basic);
    EXPECT_TRUE(tracer->allEvents().empty());
    // The whole list is logged as a single entry with line breaks inside it. It opens with the
    // read of the dial's 0 and closes with the stop record, so logging comes after that record is
    // made and before the reset.
    ASSERT_EQ(capture.lines().size(), 1u);
    const std::string line = capture.lines()[0];
    EXPECT_TRUE(
        line.starts_with("events:(\n    <MOAnimationEvent:0.000000; type = read; value = 0>"));
    EXPECT_NE(line.find("type = didStop; animation = <MOBasicAnimation:"), std::string::npos);
    EXPECT_TRUE(line.ends_with("; value = 1>\n)"));
}

TEST(MOAnimationEventDescription, ShowsWhatTheRecordHolds) {
    struct Case {
        const char* name;
        std::shared_ptr<MOAnimationEvent> event;
        const char* animation;
        NSValue velocity;
        const char* text;
    };
    const auto point = NSValue(CGPoint{1, 2});
    // An empty animation text and a null velocity or value leave their part out of the
    // description. Kind 14 is one past the last kind, 13, and prints as (null).
    const Case cases[] = {
        {.name = "plain",
         .event = std::make_shared<MOAnimationEvent>(kMOAnimationEventAutoreversed, 0.25),
         .animation = "",
         .velocity = {},
         .text = "<MOAnimationEvent:0.250000; type = autoreversed>"},
        {.name = "with the animation",
         .event = std::make_shared<MOAnimationEvent>(kMOAnimationEventDidStart, 0),
         .animation = "<MOSpringAnimation:0x1>",
         .velocity = {},
         .text =
             "<MOAnimationEvent:0.000000; type = didStart; animation = <MOSpringAnimation:0x1>>"},
        {.name = "value",
         .event =
             std::make_shared<MOAnimationValueEvent>(kMOAnimationEventPropertyWrite, 1.5, point),
         .animation = "",
         .velocity = {},
         .text = "<MOAnimationEvent:1.500000; type = write; value = NSPoint: {1, 2}>"},
        {.name = "value and velocity",
         .event = std::make_shared<MOAnimationValueEvent>(kMOAnimationEventPropertyRead, 1.5,
                                                          NSValue(0.5)),
         .animation = "",
         .velocity = NSValue(-3.0),
         .text = "<MOAnimationEvent:1.500000; type = read; value = 0.5; velocity = -3>"},
        {.name = "velocity without value",
         .event =
             std::make_shared<MOAnimationValueEvent>(kMOAnimationEventToValueUpdate, 2, NSValue()),
         .animation = "",
         .velocity = NSValue(4.0),
         .text = "<MOAnimationEvent:2.000000; type = toValue; velocity = 4>"},
        {.name = "a kind without a name",
         .event = std::make_shared<MOAnimationEvent>(14, 0),
         .animation = "",
         .velocity = {},
         .text = "<MOAnimationEvent:0.000000; type = (null)>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.event->setAnimationDescription(c.animation);
        // Only value records carry a velocity. For the plain ones the cast gives null and the
        // case's velocity is not used.
        if (auto value = std::dynamic_pointer_cast<MOAnimationValueEvent>(c.event))
            value->setVelocity(c.velocity);
        EXPECT_EQ(c.event->description(), c.text);
    }
}

}  // namespace
