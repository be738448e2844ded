// Groups: what the block's answer does (finish, go on, repeat, keep, removal by the caller);
// the times the block sees; copies and descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/MOCustomAnimation.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/CATransaction.h"
#include "tests/anim/AnimTestSupport.h"

namespace {

// Runs block-driven animations on a layer at hand-picked frame times and checks how often the
// block runs, what it sees and which call-backs follow. The fixture's stepper builds a block that
// plays back a list of answers and records each call in a shared vector, while a call-back log
// gathers the animation's events. A test attaches the animation, lets settle() deliver the first
// frame at the base time, then steps on with frameAt() before comparing both records. The settled
// frame therefore counts as a call in the expected totals.
constexpr CFTimeInterval kCustomStart = 2000;

// What the block saw at each call.
struct CustomCall {
    CFTimeInterval currentTime, elapsedTime, beginTime;
    // Sampled while the block runs, because the flag describes the transaction open at that moment
    // and would say nothing about the frame if read later.
    bool actionsDisabled;
};

class MOCustomAnimationTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        chooseFrameTimes(kCustomStart);
    }
    // A custom animation that moves the layer 10 points right per call and answers the
    // answers in turn (then true).
    std::shared_ptr<MOCustomAnimation> stepper(std::vector<bool> answers) {
        // The block captures this shared pointer by value instead of the fixture, so the vector
        // lives as long as any block that writes to it.
        auto calls = calls_;
        auto animation = MOCustomAnimation::animationWithBlock(
            [calls, answers, n = size_t{0}](
                const MOObject& target, const std::shared_ptr<MOCustomAnimation>& self) mutable {
                auto* layer = target.as<CALayer>();
                layer->setPosition({layer->position().x + 10, 0});
                calls->push_back({self->currentTime(), self->elapsedTime(), self->beginTime(),
                                  CATransaction::disableActions()});
                // The counter lives in the mutable lambda and moves on once per call. With {true,
                // false} the calls answer true, false, then true for good, and the bounds test
                // keeps the index inside the list.
                return n < answers.size() ? answers[n++] : true;
            });
        log_->watch(log_, *animation);
        return animation;
    }
    std::shared_ptr<CALayer> layer_ = CALayer::layer();
    std::shared_ptr<CallbackLog> log_ = std::make_shared<CallbackLog>();
    std::shared_ptr<std::vector<CustomCall>> calls_ = std::make_shared<std::vector<CustomCall>>();
};

TEST_F(MOCustomAnimationTest, ABlockAnsweringNoRunsOnceAndCompletesAsFinished) {
    auto animation = stepper({false});
    mo_addAnimation(layer_, animation, "custom");
    settle();
    // One more frame after the finish: a block still being called would raise the count to 2 and
    // the position to 20.
    frameAt(kCustomStart + 0.1);
    EXPECT_EQ(calls_->size(), 1u);
    EXPECT_EQ(layer_->position().x, 10);
    EXPECT_EQ(log_->withoutApply(),
              (std::vector<std::string>{"start", "block start", "stop YES", "completion YES"}));
    EXPECT_FALSE(mo_animationForKey(layer_, "custom"));
    EXPECT_TRUE(calls_->front().actionsDisabled);  // inside the frame, actions off
}

// Each call sees its frame's time and the time since the last call; beginTime answers the
// real start once there is one.
TEST_F(MOCustomAnimationTest, YesKeepsItRunningWithTheFramesTimes) {
    auto animation = stepper({true, true, true, false});
    // A requested begin time five seconds early, 1995, differs from the real start at 2000, so the
    // checks below can tell which of the two the block sees.
    animation->setBeginTime(kCustomStart - 5);
    EXPECT_EQ(animation->beginTime(), kCustomStart - 5);
    mo_addAnimation(layer_, animation, "custom");
    settle();
    for (const double t : {0.016, 0.05, 0.2}) frameAt(kCustomStart + t);
    // Stops the test here on a wrong count, since front() and back() below need a filled vector.
    // The four calls are the settled frame plus three chosen ones, with elapsed times of about 0,
    // 0.016, 0.034 and 0.15.
    ASSERT_EQ(calls_->size(), 4u);
    EXPECT_EQ(log_->count("completion YES"), 1);
    EXPECT_EQ(calls_->front().elapsedTime, 0);
    for (size_t i = 0; i < calls_->size(); ++i) {
        EXPECT_EQ((*calls_)[i].beginTime, kCustomStart);
        if (i > 0) {
            EXPECT_DOUBLE_EQ((*calls_)[i].elapsedTime,
                             (*calls_)[i].currentTime - (*calls_)[i - 1].currentTime);
        }
    }
    EXPECT_EQ(calls_->back().currentTime, kCustomStart + 0.2);
    // Four calls of 10 points each.
    EXPECT_EQ(layer_->position().x, 40);
}

// Repeat, keeping and removal go through the animator as for the other kinds; a missing
// block ends the animation at its first frame.
TEST_F(MOCustomAnimationTest, RepeatKeepAndRemoveAsTheOtherKinds) {
    struct Case {
        const char* name;
        std::vector<bool> answers;
        int repeatCount;
        bool removedOnCompletion, removeByCaller, noBlock;
        size_t calls;
        std::vector<std::string> completions;
        bool stillAttached;
    };
    const Case cases[] = {
        {.name = "three runs",
         .answers = {false, false, false},
         .repeatCount = 3,
         .removedOnCompletion = true,
         .removeByCaller = false,
         .noBlock = false,
         .calls = 3,
         .completions = {"completion NO", "completion NO", "completion YES"},
         .stillAttached = false},
        {.name = "kept on completion",
         .answers = {true, false},
         .repeatCount = 1,
         .removedOnCompletion = false,
         .removeByCaller = false,
         .noBlock = false,
         .calls = 2,
         .completions = {"completion YES"},
         .stillAttached = true},
        {.name = "removed by the caller",
         .answers = {true, true, true, true, true},
         .repeatCount = 1,
         .removedOnCompletion = true,
         .removeByCaller = true,
         .noBlock = false,
         .calls = 2,
         .completions = {"completion NO"},
         .stillAttached = false},
        {.name = "no block",
         .answers = {},
         .repeatCount = 1,
         .removedOnCompletion = true,
         .removeByCaller = false,
         .noBlock = true,
         .calls = 0,
         .completions = {"completion YES"},
         .stillAttached = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied in place, since every stepper block writes to this same vector.
        calls_->clear();
        log_->events.clear();
        auto animation =
            c.noBlock ? MOCustomAnimation::animationWithBlock(nullptr) : stepper(c.answers);
        // stepper() already attaches the log to its own animations; the one without a block needs
        // it here, or its completion would go unrecorded.
        if (c.noBlock) log_->watch(log_, *animation);
        animation->setRepeatCount(c.repeatCount);
        animation->setRemovedOnCompletion(c.removedOnCompletion);
        mo_addAnimation(layer_, animation, "custom");
        settle();
        for (int f = 1; f <= 4; ++f) {
            // Removal comes before the second stepped frame, so the block has run twice by then,
            // in the settled frame and at f = 1, and the animation completes with NO.
            if (f == 2 && c.removeByCaller) mo_removeAnimationForKey(layer_, "custom");
            frameAt(kCustomStart + f * 0.02);
        }
        EXPECT_EQ(calls_->size(), c.calls);
        std::vector<std::string> completions;
        // Keeps only the completions, in order: a run with repeats left reports NO and the last
        // one YES, hence NO, NO, YES for three runs.
        for (const auto& e : log_->events)
            if (e.starts_with("completion")) completions.push_back(e);
        EXPECT_EQ(completions, c.completions);
        // Compares identity, so a kept animation must be the very object that was attached.
        EXPECT_EQ(mo_animationForKey(layer_, "custom") == animation, c.stillAttached);
        // Detaches the animation kept on completion, so that the next case starts with a bare
        // layer.
        mo_removeAllAnimations(layer_);
    }
}

TEST_F(MOCustomAnimationTest, CopiesCallTheSameBlockAndDescriptionsShowTheTwoTimes) {
    auto animation = stepper({true, false});
    animation->setName("drift");
    animation->setRepeatCount(2);
    const auto copy = std::static_pointer_cast<MOCustomAnimation>(animation->copy());
    EXPECT_EQ(copy->name(), "drift");
    EXPECT_EQ(copy->repeatCount(), 2);
    mo_addAnimation(layer_, copy, "copy");
    settle();
    frameAt(kCustomStart + 0.5);
    // Only the copy is attached, so both recorded calls, at 2000 and 2000.5, come from it.
    EXPECT_EQ(calls_->size(), 2u);  // the original's block, run for the copy
    EXPECT_EQ(withoutAddress(copy->description()),
              "<MOCustomAnimation; elapsedTime = 0.500000; currentTime = 2000.500000;>");
}

}  // namespace
