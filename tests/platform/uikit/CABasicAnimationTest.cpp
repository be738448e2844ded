// Groups: values (from, to and by, additive, cumulative); timing (repeat, autoreverse,
// fill modes, speed); groups; delegates (start, stop finished or not, the layer going).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/CALayer.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// Checks what a layer shows while explicit animations run on it and what their delegates hear. The
// tests set a model value on layer_, add an animation or group under a key, advance the test clock
// by exact amounts and compare the presentation layer with hand-worked numbers. Since layer_ is in
// no layer tree, setting its properties starts no implicit animation that would disturb those
// numbers. Value and timing combinations run from two tables, while the delegate tests share a
// recorder that keeps callbacks in order with their times.
class CABasicAnimationTest : public UIKitTest {
protected:
    std::shared_ptr<CALayer> layer_ = CALayer::layer();
    // Asks for the presentation layer afresh on each call, so the result belongs to the current
    // clock time. The layer's own opacity() is the model value, which a running animation leaves
    // alone.
    double shownOpacity() { return layer_->presentationLayer()->opacity(); }
};

// Each callback appends to both vectors, so events[i] happened at times[i]. The time is read
// inside the callback, which lets a test check when it was delivered and not just that it was.
class Recorder : public CAAnimationDelegate {
public:
    std::vector<std::string> events;
    std::vector<double> times;
    void animationDidStart(const std::shared_ptr<CAAnimation>&) override {
        events.push_back("start");
        times.push_back(CACurrentMediaTime());
    }
    void animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) override {
        events.push_back(finished ? "stop:finished" : "stop:removed");
        times.push_back(CACurrentMediaTime());
    }
};

struct ValueCase {
    const char* name;
    // An empty NSValue leaves that end unset, and the animation then fills it in from the other
    // values or from the model.
    NSValue from, to, by;
    bool additive;
    double atHalf;  // opacity at half-way over a model opacity of 0.5, linear
};

// With by and to, the start is to minus by: 1.0 - 0.4 = 0.6, so half-way to 1.0 is 0.8. With by
// alone the run goes from the model 0.5 to 0.7, giving 0.6. The additive row is at 0.1 half-way,
// which is added to the model 0.5.
const ValueCase kValueCases[] = {
    {.name = "from and to", .from = 0.0, .to = 1.0, .by = {}, .additive = false, .atHalf = 0.5},
    {.name = "from and by", .from = 0.2, .to = {}, .by = 0.4, .additive = false, .atHalf = 0.4},
    {.name = "by and to", .from = {}, .to = 1.0, .by = 0.4, .additive = false, .atHalf = 0.8},
    {.name = "only from (to the model)",
     .from = 0.1,
     .to = {},
     .by = {},
     .additive = false,
     .atHalf = 0.3},
    {.name = "only to (from the model)",
     .from = {},
     .to = 0.1,
     .by = {},
     .additive = false,
     .atHalf = 0.3},
    {.name = "only by", .from = {}, .to = {}, .by = 0.2, .additive = false, .atHalf = 0.6},
    {.name = "additive", .from = 0.0, .to = 0.2, .by = {}, .additive = true, .atHalf = 0.6},
};

TEST_F(CABasicAnimationTest, ValuesCombineFromToAndByOverTheModel) {
    layer_->setOpacity(0.5);
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        auto a = CABasicAnimation::animationWithKeyPath("opacity");
        a->setFromValue(c.from);
        a->setToValue(c.to);
        a->setByValue(c.by);
        a->setAdditive(c.additive);
        a->setDuration(1);
        layer_->addAnimation(a, "fade");
        clock_.advanceBy(0.5);
        EXPECT_NEAR(shownOpacity(), c.atHalf, 1e-6);
        // Completes the one second duration, so the animation is gone before the next case reuses
        // the key "fade".
        clock_.advanceBy(0.5);
        EXPECT_NEAR(shownOpacity(), 0.5, 1e-6);  // removed at the end: the model shows
    }
}

struct TimingCase {
    const char* name;
    float repeatCount;
    bool autoreverses;
    const char* fillMode;
    double at;        // seconds after adding
    double expected;  // opacity shown (model 0.5; from 0 to 1 over 1 s, linear)
};

// A reversing pass takes two seconds, one each way, so at 1.25 it is a quarter of the way back: 1
// - 0.25 = 0.75. Once it is over, the held value is the 0 it came back to, not the 1 it reached in
// the middle.
const TimingCase kTimingCases[] = {
    {"second repeat", 3, false, kCAFillModeRemoved, 1.25, 0.25},
    {"half a repeat", 1.5, false, kCAFillModeForwards, 1.75, 0.5},  // ended at 1.5, holds 0.5
    {"reversing", 1, true, kCAFillModeRemoved, 1.25, 0.75},
    {"after the end without fill", 1, false, kCAFillModeRemoved, 1.5, 0.5},
    {"after the end with fill", 1, false, kCAFillModeForwards, 5, 1},
    {"reversed to the start with fill", 1, true, kCAFillModeBoth, 5, 0},
};

TEST_F(CABasicAnimationTest, RepeatsReversesAndFillsOnTheClock) {
    layer_->setOpacity(0.5);
    for (const TimingCase& c : kTimingCases) {
        SCOPED_TRACE(c.name);
        auto a = CABasicAnimation::animationWithKeyPath("opacity");
        a->setFromValue(0.0);
        a->setToValue(1.0);
        a->setDuration(1);
        a->setRepeatCount(c.repeatCount);
        a->setAutoreverses(c.autoreverses);
        a->setFillMode(c.fillMode);
        // Keeps the animation on the layer past its end; otherwise the rows that look after the
        // end with a forward fill would find the model value instead of the held one.
        a->setRemovedOnCompletion(false);
        layer_->addAnimation(a, "fade");
        clock_.advanceBy(c.at);
        EXPECT_NEAR(shownOpacity(), c.expected, 1e-6);
        // Nothing here is removed on completion, so each case clears its own animation before the
        // next starts.
        layer_->removeAnimationForKey("fade");
    }
}

TEST_F(CABasicAnimationTest, DelegateHearsStartAtTheBeginTimeAndStopAtTheEnd) {
    auto recorder = std::make_shared<Recorder>();
    auto a = CABasicAnimation::animationWithKeyPath("position.x");
    a->setToValue(100.0);
    a->setDuration(0.5);
    // An absolute time on the media clock, 0.25 s ahead. With the 0.5 s duration, the start is due
    // at 0.25 and the stop at 0.75 after t0.
    a->setBeginTime(CACurrentMediaTime() + 0.25);
    a->setDelegate(recorder);
    const double t0 = CACurrentMediaTime();
    layer_->addAnimation(a, "slide");
    a->setDuration(9);  // changing the original does not touch the running copy
    // One advance covers both callbacks, yet each must be delivered at its own moment on the way,
    // not at the end of the second.
    clock_.advanceBy(1);
    ASSERT_EQ(recorder->events, (std::vector<std::string>{"start", "stop:finished"}));
    EXPECT_NEAR(recorder->times[0] - t0, 0.25, 1e-9);
    EXPECT_NEAR(recorder->times[1] - t0, 0.75, 1e-9);
    EXPECT_EQ(layer_->animationForKey("slide"), nullptr);
}

TEST_F(CABasicAnimationTest, RemovalAndTheLayerGoingStopWithoutFinishing) {
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = recorder;
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    a->setToValue(0.0);
    a->setDuration(1);
    a->setDelegate(recorder);
    layer_->addAnimation(a, "fade");
    layer_->addAnimation(a, "fade");  // replaces the first before it started
    clock_.advanceBy(0.1);
    layer_.reset();  // the second goes with its layer
    clock_.advanceBy(0.1);
    // The replaced animation reports a stop with no start before it, so a delegate can't count on
    // the two coming in pairs.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"stop:removed", "start", "stop:removed"}));
    // The test's own references go first, since a and recorder would each keep the delegate alive
    // and hide one still held by a stopped copy.
    a.reset();
    recorder.reset();
    EXPECT_TRUE(watch.expired());  // the copies let their delegate go once stopped
}

TEST_F(CABasicAnimationTest, KeptAnimationStaysAfterItsEndAndHoldsItsValue) {
    auto recorder = std::make_shared<Recorder>();
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    a->setToValue(0.0);
    a->setDuration(0.5);
    a->setFillMode(kCAFillModeForwards);
    a->setRemovedOnCompletion(false);
    a->setDelegate(recorder);
    layer_->addAnimation(a, "hide");
    clock_.advanceBy(1);
    // The finished stop comes at the end of the duration even though the animation stays on the
    // layer.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "stop:finished"}));
    EXPECT_NE(layer_->animationForKey("hide"), nullptr);
    EXPECT_EQ(layer_->animationKeys(), (std::vector<std::string>{"hide"}));
    EXPECT_NEAR(shownOpacity(), 0, 1e-6);
    layer_->removeAnimationForKey("hide");
    settle();
    EXPECT_EQ(recorder->events.size(), 2u);  // stopped once only
    // The opacity was never set on the model, so removing the animation brings back the default of
    // 1.
    EXPECT_NEAR(shownOpacity(), 1, 1e-6);
}

// The count badge's pop: four corner-radius steps inside a 0.35 s group.
TEST_F(CABasicAnimationTest, GroupRunsItsAnimationsOnItsOwnTime) {
    layer_->setCornerRadius(15);
    const double h = 30;
    struct Step {
        double begin, duration, to;
    };
    // The begin times count from the start of the group, and each step begins where the one before
    // ends: 0.05, 0.25, 0.30, with the last ending at 0.35, the group's duration. In points the
    // radius goes 15, 12.75, 15.75, 14.25, 15.
    const Step steps[] = {{0, 0.05, 0.85 * h / 2},
                          {0.05, 0.2, 1.05 * h / 2},
                          {0.25, 0.05, 0.95 * h / 2},
                          {0.30, 0.05, h / 2}};
    std::vector<std::shared_ptr<CAAnimation>> parts;
    double from = h / 2;
    for (const Step& s : steps) {
        auto a = CABasicAnimation::animationWithKeyPath("cornerRadius");
        a->setBeginTime(s.begin);
        a->setDuration(s.duration);
        a->setFromValue(from);
        a->setToValue(s.to);
        a->setRemovedOnCompletion(false);
        // The next step starts from this step's target, so the radius has no jump where two steps
        // meet.
        from = s.to;
        parts.push_back(a);
    }
    auto group = CAAnimationGroup::animation();
    group->setAnimations(parts);
    group->setDuration(0.35);
    auto recorder = std::make_shared<Recorder>();
    // Only the group has a delegate, so one start and one stop are expected however many parts it
    // runs.
    group->setDelegate(recorder);
    const double t0 = CACurrentMediaTime();
    layer_->addAnimation(group, "pop");
    clock_.advanceTo(t0 + 0.05);
    EXPECT_NEAR(layer_->presentationLayer()->cornerRadius(), 0.85 * 15, 1e-6);
    clock_.advanceTo(t0 + 0.15);  // half of the second step
    EXPECT_NEAR(layer_->presentationLayer()->cornerRadius(), (0.85 + 1.05) / 2 * 15, 1e-6);
    clock_.advanceTo(t0 + 0.35);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "stop:finished"}));
    EXPECT_NEAR(recorder->times.back() - t0, 0.35, 1e-9);
    EXPECT_EQ(layer_->presentationLayer()->cornerRadius(), 15);
}

TEST_F(CABasicAnimationTest, TransformsInterpolateThroughTheirPartsAndComponentsByKeyPath) {
    auto a = CABasicAnimation::animationWithKeyPath("transform");
    a->setFromValue(CATransform3D::makeRotation(0, 0, 0, 1));
    a->setToValue(
        CATransform3D::makeScale(2, 2, 1).concat(CATransform3D::makeRotation(M_PI / 2, 0, 0, 1)));
    a->setDuration(1);
    layer_->addAnimation(a, "t");
    clock_.advanceBy(0.5);
    // Averaging the two matrices would give m11 = 0.5 and m12 = 1, a scale of about 1.12 turned by
    // about 63 degrees, so the checks below tell the two methods apart.
    const CATransform3D half = layer_->presentationLayer()->transform();
    // Half-way: a 45 degree turn at scale 1.5, not the average of the matrices.
    EXPECT_NEAR(std::hypot(half.m11, half.m12), 1.5, 1e-6);
    EXPECT_NEAR(std::atan2(half.m12, half.m11), M_PI / 4, 1e-6);

    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(0.0);
    spin->setToValue(M_PI);
    spin->setDuration(1);
    layer_->setTransform(CATransform3D::makeTranslation(10, 0, 0));
    layer_->addAnimation(spin, "spin");
    // The first animation is only half done and drives the whole transform, so it has to go before
    // the spin is measured over the new model translation.
    layer_->removeAnimationForKey("t");
    clock_.advanceBy(0.25);  // a quarter of the half turn, the translation kept
    const CATransform3D shown = layer_->presentationLayer()->transform();
    EXPECT_NEAR(std::atan2(shown.m12, shown.m11), M_PI / 4, 1e-6);
    EXPECT_NEAR(shown.m41, 10, 1e-9);
}

TEST_F(CABasicAnimationTest, CumulativeRepeatsBuildOnEachOther) {
    auto a = CABasicAnimation::animationWithKeyPath("position.x");
    a->setFromValue(0.0);
    a->setToValue(10.0);
    a->setDuration(1);
    a->setRepeatCount(3);
    a->setCumulative(true);
    layer_->addAnimation(a, "walk");
    // Two full passes add 10 each and the third is half-way at 5, giving 25. Without the
    // cumulative flag each pass would start again at 0 and show 5.
    clock_.advanceBy(2.5);
    EXPECT_NEAR(layer_->presentationLayer()->position().x, 25, 1e-6);
}

TEST_F(CABasicAnimationTest, EndlessAnimationNeverStopsOnItsOwn) {
    auto recorder = std::make_shared<Recorder>();
    auto a = CABasicAnimation::animationWithKeyPath("opacity");
    a->setToValue(0.0);
    a->setDuration(0.1);
    a->setRepeatCount(std::numeric_limits<float>::infinity());
    a->setDelegate(recorder);
    layer_->addAnimation(a, "breathe");
    // Ten seconds is a hundred passes of 0.1 s, and none of them may report a stop. Only the
    // removal below ends the animation, so it counts as not finished.
    clock_.advanceBy(10);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start"}));
    layer_->removeAllAnimations();
    settle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "stop:removed"}));
}

}  // namespace
