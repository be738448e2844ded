// Groups: timing curves (the five named curves, the solver's accuracy for short and long
// durations); runs on a layer at chosen frame times (values along the curve, the end of
// the duration, durations of 0 and less or not finite, markers by the eased fraction, a repeat
// back, values the curve cannot mix); copies and descriptions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "anim/MOBasicAnimation.h"
#include "anim/MOUnitBezier.h"
#include "platform/foundation/NSLog.h"
#include "platform/uikit/CALayer.h"
#include "tests/anim/AnimTestSupport.h"

namespace {

constexpr CFTimeInterval kBasicStart = 1000;  // a large base, so that 0 is never special

// The curve's point at parameter t, from its Bernstein form (apart from the solver's
// polynomial coefficients).
double bezierAt(double t, double p1, double p2) {
    const double s = 1 - t;
    return 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t;
}

using BasicMaker = std::shared_ptr<MOBasicAnimation> (*)();

struct NamedCurve {
    const char* name;
    BasicMaker make;
    std::array<float, 4> points;
    int againstLinearAtAQuarter;  // -1 slower, 0 the same, +1 faster
};

const NamedCurve kNamedCurves[] = {
    {.name = "linear",
     .make = MOBasicAnimation::linearAnimation,
     .points = {0, 0, 1, 1},
     .againstLinearAtAQuarter = 0},
    {.name = "ease in",
     .make = MOBasicAnimation::easeInAnimation,
     .points = {0.42f, 0, 1, 1},
     .againstLinearAtAQuarter = -1},
    {.name = "ease out",
     .make = MOBasicAnimation::easeOutAnimation,
     .points = {0, 0, 0.58f, 1},
     .againstLinearAtAQuarter = 1},
    {.name = "ease in, ease out",
     .make = MOBasicAnimation::easeInEaseOutAnimation,
     .points = {0.42f, 0, 0.58f, 1},
     .againstLinearAtAQuarter = -1},
    {.name = "default",
     .make = MOBasicAnimation::defaultAnimation,
     .points = {0.25f, 0.1f, 0.25f, 1},
     .againstLinearAtAQuarter = 1},
};

TEST(MOBasicAnimationCurves, NamedCurvesGoThroughThePlatformsControlPoints) {
    for (const NamedCurve& c : kNamedCurves) {
        SCOPED_TRACE(c.name);
        const auto animation = c.make();
        const std::array<double, 4> points = animation->timingControlPoints();
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(points[i], static_cast<double>(c.points[i])) << i;
        constexpr double kEpsilon = 1 / (1000 * 0.4);
        const double eased = MOBasicAnimation::solveTimingCurve(0.25, kEpsilon, points);
        switch (c.againstLinearAtAQuarter) {
            case 0:
                EXPECT_NEAR(eased, 0.25, kEpsilon);
                break;
            case -1:
                EXPECT_LT(eased, 0.2);
                break;
            default:
                EXPECT_GT(eased, 0.3);
                break;
        }
        // The answer lies on the curve: y at the t where x is 0.25.
        const double t =
            MO::UnitBezier(points[0], points[1], points[2], points[3]).solveCurveX(0.25, kEpsilon);
        EXPECT_NEAR(bezierAt(t, points[0], points[2]), 0.25, kEpsilon);
        EXPECT_NEAR(bezierAt(t, points[1], points[3]), eased, 1e-12);
    }
}

// The solver meets 1 / (1000 x duration) in x for short and long durations, also where
// Newton's method stalls on a flat stretch of the curve (the steep S has slope 0 in x
// at its middle) and bisection has to finish; a duration of ages still ends.
TEST(MOBasicAnimationCurves, SolverMeetsItsEpsilonForShortAndLongDurations) {
    std::vector<std::array<double, 4>> curves;
    for (const NamedCurve& c : kNamedCurves)
        curves.push_back({c.points[0], c.points[1], c.points[2], c.points[3]});
    curves.push_back({1, 0, 0, 1});  // steep S
    for (const double duration : {0.001, 0.4, 1.0, 30.0, 1e6}) {
        const double epsilon = 1 / (1000 * duration);
        for (const auto& p : curves) {
            const MO::UnitBezier curve(p[0], p[1], p[2], p[3]);
            for (double x = 0.0; x <= 1.0; x += 1.0 / 64) {
                const double t = curve.solveCurveX(x, epsilon);
                ASSERT_LT(std::fabs(bezierAt(t, p[0], p[2]) - x), epsilon)
                    << "duration " << duration << " x " << x << " curve " << p[0] << "," << p[1];
            }
        }
    }
    const MO::UnitBezier steep(1, 0, 0, 1);
    const double epsilonOfAges = 1 / (1000 * 1e306);  // 0 in doubles
    const double t = steep.solveCurveX(0.3, epsilonOfAges);
    EXPECT_NEAR(bezierAt(t, 1, 0), 0.3, 1e-12);
}

class MOBasicAnimationTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        chooseFrameTimes(kBasicStart);
    }
    // Attaches an opacity animation from 0 to 1 to the layer; its first frame is at
    // kBasicStart.
    void runOpacity(const std::shared_ptr<MOBasicAnimation>& animation) {
        animation->setProperty(MOAnimatableProperty::propertyWithName("opacity"));
        animation->setFromValue(NSValue(0.0));
        animation->setToValue(NSValue(1.0));
        log_->watch(log_, *animation, false);
        mo_addAnimation(layer_, animation, "fade");
        settle();
    }

    std::shared_ptr<CALayer> layer_ = CALayer::layer();
    std::shared_ptr<CallbackLog> log_ = std::make_shared<CallbackLog>();
};

TEST_F(MOBasicAnimationTest, LinearMoveWritesTheElapsedFraction) {
    auto animation = MOBasicAnimation::linearAnimation();
    animation->setDuration(1);
    runOpacity(animation);
    EXPECT_EQ(layer_->opacity(), 0);
    frameAt(kBasicStart + 0.25);
    EXPECT_NEAR(layer_->opacity(), 0.25, 0.001);
    EXPECT_DOUBLE_EQ(animation->timeProgress(), 0.25);
    frameAt(kBasicStart + 0.75);
    EXPECT_NEAR(layer_->opacity(), 0.75, 0.001);
    EXPECT_EQ(log_->count("stop YES"), 0);
}

// A frame after the end of the duration counts as its end: the animation finishes in that
// frame at the end value. A duration of 0 or less finishes in the first frame.
TEST_F(MOBasicAnimationTest, FinishesAtTheEndValueInTheFrameAtOrPastItsDuration) {
    struct Case {
        const char* name;
        CFTimeInterval duration;
        CFTimeInterval lastFrame;  // after the start; 0: the first frame only
    };
    const Case cases[] = {
        {.name = "a frame well past the end", .duration = 0.5, .lastFrame = 0.9},
        {.name = "a frame right at the end", .duration = 0.5, .lastFrame = 0.5},
        {.name = "duration 0", .duration = 0, .lastFrame = 0},
        {.name = "negative duration", .duration = -1, .lastFrame = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->events.clear();
        layer_->setOpacity(0.5);
        auto animation = MOBasicAnimation::easeInEaseOutAnimation();
        animation->setDuration(c.duration);
        runOpacity(animation);
        if (c.lastFrame > 0) {
            EXPECT_EQ(log_->count("stop YES"), 0);
            frameAt(kBasicStart + c.lastFrame);
        }
        EXPECT_EQ(layer_->opacity(), 1);
        EXPECT_EQ(log_->count("stop YES"), 1);
        EXPECT_FALSE(mo_animationForKey(layer_, "fade"));
    }
}

// A duration that is not a finite number would never end (a NaN one writes NaN every
// frame): it is ignored and logged, and the run ends at the end value when the duration
// it kept is over.
TEST_F(MOBasicAnimationTest, DurationsThatAreNotFiniteAreIgnoredAndLogged) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        log_->events.clear();
        layer_->setOpacity(0.5);
        auto animation = MOBasicAnimation::linearAnimation();
        LogCapture capture;
        animation->setDuration(bad);
        EXPECT_EQ(animation->duration(), 0.4);
        EXPECT_EQ(capture.lines().size(), 1u);
        runOpacity(animation);
        frameAt(kBasicStart + 0.2);
        EXPECT_NEAR(layer_->opacity(), 0.5, 0.001);
        frameAt(kBasicStart + 0.4);
        EXPECT_EQ(layer_->opacity(), 1);
        EXPECT_EQ(log_->count("stop YES"), 1);
        EXPECT_FALSE(mo_animationForKey(layer_, "fade"));
    }
}

// Markers fire by the eased fraction: half-way in time an ease-in curve has not yet
// reached half its way.
TEST_F(MOBasicAnimationTest, MarkersFollowTheEasedFractionNotTime) {
    auto animation = MOBasicAnimation::easeInAnimation();
    animation->setDuration(1);
    animation->setProgressMarkers({0.5});
    runOpacity(animation);
    frameAt(kBasicStart + 0.5);
    const double eased =
        MOBasicAnimation::solveTimingCurve(0.5, 0.001, animation->timingControlPoints());
    EXPECT_DOUBLE_EQ(animation->progress(), eased);
    EXPECT_LT(eased, 0.5);
    EXPECT_EQ(log_->count("progress 0.5"), 0);
    frameAt(kBasicStart + 0.8);
    EXPECT_EQ(log_->count("progress 0.5"), 1);
}

TEST_F(MOBasicAnimationTest, AnAutoreversingRunStartsItsDurationAgainOnTheWayBack) {
    auto animation = MOBasicAnimation::linearAnimation();
    animation->setDuration(1);
    animation->setAutoreverses(true);
    runOpacity(animation);
    frameAt(kBasicStart + 1);  // the end of the way out, and the start of the way back
    EXPECT_EQ(log_->count("stop NO"), 1);
    frameAt(kBasicStart + 1.25);
    EXPECT_NEAR(layer_->opacity(), 0.75, 0.001);
    frameAt(kBasicStart + 2);
    EXPECT_EQ(layer_->opacity(), 0);
    EXPECT_EQ(log_->count("stop YES"), 1);
}

// A basic animation whose values are of a kind a curve cannot mix, as a transform's are.
class UnmixableBasicAnimation : public MOBasicAnimation {
public:
    void makeUnmixable() { valueType_ = kMOValueTransform; }
};

TEST_F(MOBasicAnimationTest, ValuesTheCurveCannotMixStayPutAndGetTheEndValueAtTheEnd) {
    auto animation = std::make_shared<UnmixableBasicAnimation>();
    animation->setDuration(1);
    runOpacity(animation);
    animation->makeUnmixable();
    frameAt(kBasicStart + 0.5);
    EXPECT_EQ(layer_->opacity(), 0);
    EXPECT_DOUBLE_EQ(animation->timeProgress(), 0.5);
    frameAt(kBasicStart + 1);
    EXPECT_EQ(layer_->opacity(), 1);
    EXPECT_EQ(log_->count("stop YES"), 1);
}

TEST_F(MOBasicAnimationTest, CopiesAndDescriptions) {
    auto animation = MOBasicAnimation::animationWithPropertyNamed("opacity");
    EXPECT_FALSE(animation->timingFunction());  // installed at the first frame
    EXPECT_EQ(animation->duration(), 0.4);
    animation->setFromValue(NSValue(0.0));
    animation->setToValue(NSValue(1.0));
    animation->setDuration(0.8);
    EXPECT_EQ(withoutAddress(animation->description()),
              "<MOBasicAnimation; from = 0.000000; to = 1.000000; duration = 0.800000>");
    animation->setDuration(0);
    EXPECT_EQ(animation->description().find("duration"), std::string::npos);
    animation->setDuration(0.8);

    animation->setTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
    const auto copy = std::static_pointer_cast<MOBasicAnimation>(animation->copy());
    EXPECT_EQ(copy->duration(), 0.8);
    EXPECT_EQ(copy->timingFunction(), animation->timingFunction());
    EXPECT_EQ(copy->timingControlPoints(), animation->timingControlPoints());
    EXPECT_EQ(copy->property()->name(), "opacity");
    EXPECT_EQ(copy->fromValue(), NSValue(0.0));
    EXPECT_EQ(copy->toValue(), NSValue(1.0));

    // The default curve goes in at the first frame of an animation without one.
    auto plain = MOBasicAnimation::animationWithPropertyNamed("opacity");
    runOpacity(plain);
    EXPECT_EQ(plain->timingFunction(),
              CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault));
}

}  // namespace
