// Groups: computed duration and end value (one axis, two axes, too slow to move) and when
// they are computed again; the run on a layer against the closed form, clamped at the end;
// single-precision figures of the steps; velocities (reversed, of no accepted kind, not
// finite, too fast for single precision, of another count, the end value that cannot be
// set, decelerations that cannot work); autoreverse; copies and descriptions; a filmstrip
// of an eased move and a flick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "anim/MOBasicAnimation.h"
#include "anim/MODecayAnimation.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/CATransaction.h"
#include "platform/uikit/UIWindow.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr CFTimeInterval kDecayStart = 3000;

// The closed form of a decay from rest at 0: where a component of velocity v (per second)
// stands t seconds after the start, with deceleration d per millisecond.
double coastedBy(double v, double d, double t) {
    return v / 1000 * d / (1 - d) * (1 - std::pow(d, 1000 * t));
}

// How long a component of speed v takes to slow to 5 x threshold.
double coastingTime(double v, double threshold, double d) {
    return std::log(5 * threshold / std::fabs(v)) / (1000 * std::log(d));
}

class MODecayAnimationTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        chooseFrameTimes(kDecayStart);
    }
    std::shared_ptr<CALayer> layer_ = CALayer::layer();
    std::shared_ptr<CallbackLog> log_ = std::make_shared<CallbackLog>();
};

TEST_F(MODecayAnimationTest, DurationAndEndValueFollowTheClosedForm) {
    struct Case {
        const char* name;
        const char* property;
        NSValue velocity;
        std::vector<double> speeds;  // per component
    };
    const Case cases[] = {
        {.name = "one axis",
         .property = "positionX",
         .velocity = NSValue(1000.0),
         .speeds = {1000}},
        {.name = "a point, the faster axis decides",
         .property = "position",
         .velocity = NSValue(CGPoint{-150, 1000}),
         .speeds = {-150, 1000}},
        {.name = "an integer number",
         .property = "positionX",
         .velocity = NSValue(-800),
         .speeds = {-800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decay = MODecayAnimation::animationWithPropertyNamed(c.property);
        EXPECT_EQ(decay->deceleration(), 0.998);
        EXPECT_EQ(decay->duration(), 0);  // no velocity yet
        decay->setVelocity(c.velocity);
        double longest = 0;
        for (double v : c.speeds) longest = std::max(longest, coastingTime(v, 1.0, 0.998));
        EXPECT_NEAR(decay->duration(), longest, 1e-12);
        EXPECT_TRUE(decay->toValue().isNull());  // no start value to coast from
        if (c.speeds.size() == 1) {
            decay->setFromValue(NSValue(20.0));
            EXPECT_NEAR(decay->toValue().doubleValue(), 20 + coastedBy(c.speeds[0], 0.998, longest),
                        0.01);
        } else {
            decay->setFromValue(NSValue(CGPoint{20, 30}));
            const CGPoint end = decay->toValue().CGPointValue();
            EXPECT_NEAR(end.x, 20 + coastedBy(c.speeds[0], 0.998, longest), 0.01);
            EXPECT_NEAR(end.y, 30 + coastedBy(c.speeds[1], 0.998, longest), 0.01);
        }
    }
    EXPECT_NEAR(coastingTime(1000, 1, 0.998), std::log(0.005) / (1000 * std::log(0.998)), 1e-12);
    EXPECT_NEAR(coastedBy(1000, 0.998, coastingTime(1000, 1, 0.998)), 496.505, 1e-3);
}

// The run moves as the closed form says, never passes the computed end, and ends on it.
TEST_F(MODecayAnimationTest, RunFollowsTheClosedFormAndEndsOnTheComputedEnd) {
    layer_->setPosition({0, 0});
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setVelocity(NSValue(1000.0));
    log_->watch(log_, *decay, false);
    mo_addAnimation(layer_, decay, "flick");
    settle();
    const double end = decay->toValue().doubleValue();
    double last = 0;
    for (int f = 1; log_->count("stop YES") == 0 && f < 400; ++f) {
        const double t = f / 60.0;
        frameAt(kDecayStart + t);
        const double x = layer_->position().x;
        ASSERT_LE(x, end) << f;
        ASSERT_GE(x, last) << f;
        if (log_->count("stop YES") == 0) {
            ASSERT_NEAR(x, coastedBy(1000, 0.998, t), 0.01) << f;
        }
        last = x;
    }
    EXPECT_EQ(log_->count("stop YES"), 1);
    EXPECT_EQ(layer_->position().x, end);
    EXPECT_NEAR(last, end, 1e-9);
    EXPECT_LT(std::fabs(decay->velocity().doubleValue()), 5.0);
}

// The steps keep the platform's single-precision roundings: c = d^(1000 dt) in floats, k =
// (1 - c) d / (1 - d) and the speed per millisecond narrowed to floats. The figures follow
// from those roundings (the duration is all double); any one of them taken in double moves
// the end by 1e-4 or more, and the first frame's position and speed as noted.
TEST_F(MODecayAnimationTest, StepsKeepTheSinglePrecisionRoundings) {
    layer_->setPosition({0, 0});
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setVelocity(NSValue(1234.5678));
    EXPECT_DOUBLE_EQ(decay->duration(), 2.7517637196815179);
    mo_addAnimation(layer_, decay, "flick");
    settle();
    EXPECT_EQ(decay->toValue().doubleValue(), 613.5540771484375);  // all double: 613.5543322
    frameAt(kDecayStart + 1 / 60.0);
    EXPECT_EQ(layer_->position().x, 20.216121673583984);             // all double: 20.2163874
    EXPECT_EQ(decay->velocity().doubleValue(), 1194.0544843673706);  // all double: 1194.0539977
}

TEST_F(MODecayAnimationTest, TooSlowToMoveFinishesAtTheFirstFrame) {
    layer_->setPosition({40, 0});
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setVelocity(NSValue(4.9));  // below 5 x threshold 1
    EXPECT_EQ(decay->duration(), 0);
    log_->watch(log_, *decay, false);
    mo_addAnimation(layer_, decay, "flick");
    settle();
    EXPECT_EQ(log_->count("stop YES"), 1);
    EXPECT_EQ(decay->toValue().doubleValue(), 40);
    EXPECT_EQ(layer_->position().x, 40);
}

// The computed values are kept until the start value, the velocity or the deceleration
// changes. Whether they are held shows in the description, which does not compute them.
TEST_F(MODecayAnimationTest, ComputedValuesAreKeptUntilAnInputChanges) {
    struct Case {
        const char* name;
        void (*change)(MODecayAnimation&);
        bool kept;
    };
    const Case cases[] = {
        {.name = "the same velocity",
         .change = [](MODecayAnimation& d) { d.setVelocity(NSValue(1000.0)); },
         .kept = true},
        {.name = "another velocity",
         .change = [](MODecayAnimation& d) { d.setVelocity(NSValue(900.0)); },
         .kept = false},
        {.name = "a start value",
         .change = [](MODecayAnimation& d) { d.setFromValue(NSValue(5.0)); },
         .kept = false},
        {.name = "the same deceleration",
         .change = [](MODecayAnimation& d) { d.setDeceleration(0.998); },
         .kept = true},
        {.name = "another deceleration",
         .change = [](MODecayAnimation& d) { d.setDeceleration(0.99); },
         .kept = false},
        {.name = "an end value",
         .change = [](MODecayAnimation& d) { d.setToValue(NSValue(7.0)); },
         .kept = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
        decay->setFromValue(NSValue(0.0));
        decay->setVelocity(NSValue(1000.0));
        const double end = decay->toValue().doubleValue();
        ASSERT_NE(decay->description().find("; duration = 2.64"), std::string::npos);
        LogCapture capture;
        c.change(*decay);
        EXPECT_EQ(decay->description().find("; duration = ") != std::string::npos, c.kept);
        EXPECT_EQ(decay->description().find("; to = null") == std::string::npos, c.kept);
        if (c.kept) {
            EXPECT_EQ(decay->toValue().doubleValue(), end);
        } else {
            EXPECT_NE(decay->toValue().doubleValue(), end);  // computed anew
        }
    }
}

TEST_F(MODecayAnimationTest, AnEndValueIsIgnoredAndLogged) {
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setFromValue(NSValue(0.0));
    decay->setVelocity(NSValue(1000.0));
    const NSValue end = decay->toValue();
    LogCapture capture;
    decay->setToValue(NSValue(10.0));
    EXPECT_EQ(decay->toValue(), end);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(
        capture.lines()[0].starts_with("ignoring to value on decay animation <MODecayAnimation:"));
}

TEST_F(MODecayAnimationTest, ReversedVelocitiesKeepTheirKind) {
    struct Case {
        const char* name;
        NSValue velocity, reversed;
        const char* objCType;  // of the reversed value; nullptr for none
    };
    const Case cases[] = {
        {.name = "integer",
         .velocity = NSValue(12),
         .reversed = NSValue::numberWithInteger(-12),
         .objCType = "q"},
        {.name = "double", .velocity = NSValue(2.5), .reversed = NSValue(-2.5), .objCType = "d"},
        {.name = "point",
         .velocity = NSValue(CGPoint{10, -20}),
         .reversed = NSValue(CGPoint{-10, 20}),
         .objCType = "{CGPoint=dd}"},
        {.name = "size",
         .velocity = NSValue(CGSize{3, 4}),
         .reversed = NSValue(CGSize{-3, -4}),
         .objCType = "{CGSize=dd}"},
        {.name = "rectangle, all four",
         .velocity = NSValue(CGRect::make(1, -2, 3, -4)),
         .reversed = NSValue(CGRect::make(-1, 2, -3, 4)),
         .objCType = "{CGRect={CGPoint=dd}{CGSize=dd}}"},
        {.name = "insets",
         .velocity = NSValue(UIEdgeInsets{1, 2, 3, 4}),
         .reversed = NSValue(UIEdgeInsets{-1, -2, -3, -4}),
         .objCType = "{UIEdgeInsets=dddd}"},
        {.name = "colour",
         .velocity = NSValue(UIColor::colorWithRed(0.1, 0.2, 0.3, 1)),
         .reversed = NSValue(),
         .objCType = nullptr},
        {.name = "no velocity", .velocity = NSValue(), .reversed = NSValue(), .objCType = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decay = MODecayAnimation::animation();
        LogCapture capture;  // no velocity is logged
        decay->setVelocity(c.velocity);
        const NSValue reversed = decay->reversedVelocity();
        EXPECT_EQ(reversed, c.reversed);
        if (c.objCType) {
            ASSERT_TRUE(reversed.objCType());
            EXPECT_STREQ(reversed.objCType(), c.objCType);
        } else {
            EXPECT_TRUE(reversed.isNull());
        }
    }
}

TEST_F(MODecayAnimationTest, VelocitiesOfNoAcceptedKindAreDroppedAndOfAnotherCountRaise) {
    auto decay = MODecayAnimation::animationWithPropertyNamed("position");
    decay->setVelocity(NSValue(CGPoint{100, 0}));
    for (const NSValue& odd :
         {NSValue::numberWithBool(true), NSValue(CATransform3D::makeScale(1, 1, 1)),
          NSValue(NSRange{1, 2}), NSValue()}) {
        SCOPED_TRACE(odd.description());
        LogCapture capture;
        decay->setVelocity(odd);
        EXPECT_TRUE(capture.contains("Invalid velocity value for the decayAnimation: "));
        EXPECT_EQ(decay->velocity(), NSValue(CGPoint{100, 0}));
    }
    std::string raised;
    try {
        decay->setVelocity(NSValue(CGRect::make(1, 2, 3, 4)));
    } catch (const NSException& e) {
        raised = e.name() + ": " + e.reason();
    }
    EXPECT_EQ(raised, "Invalid value: NSRect: {{1, 2}, {3, 4}} should be of type CGPoint");
    EXPECT_EQ(decay->velocity(), NSValue(CGPoint{100, 0}));
}

// A velocity with a component that is not a finite number never slows to rest and moves
// the value to NaN: it is logged and dropped like one of no accepted kind, without fixing
// the animation's kind, and the velocity before it stays.
TEST_F(MODecayAnimationTest, VelocitiesThatAreNotFiniteAreDroppedAndLogged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const NSValue& bad : {NSValue(nan), NSValue(-inf), NSValue(CGPoint{10, nan})}) {
        SCOPED_TRACE(bad.description());
        auto fresh = MODecayAnimation::animationWithPropertyNamed("positionX");
        LogCapture capture;
        fresh->setVelocity(bad);
        EXPECT_TRUE(capture.contains("Invalid velocity value for the decayAnimation: "));
        EXPECT_TRUE(fresh->velocity().isNull());
        fresh->setVelocity(NSValue(CGSize{1, 2}));  // a first good value still fixes the kind
        EXPECT_EQ(fresh->velocity(), NSValue(CGSize{1, 2}));
    }
    layer_->setPosition({0, 0});
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setVelocity(NSValue(1000.0));
    {
        LogCapture capture;
        decay->setVelocity(NSValue(nan));
    }
    EXPECT_EQ(decay->velocity(), NSValue(1000.0));
    log_->watch(log_, *decay, false);
    mo_addAnimation(layer_, decay, "flick");
    settle();
    for (int f = 1; log_->count("stop YES") == 0 && f < 400; ++f) frameAt(kDecayStart + f / 60.0);
    EXPECT_EQ(log_->count("stop YES"), 1);
    EXPECT_NEAR(layer_->position().x, 496.5, 0.1);
}

// The steps are single precision: a speed whose step passes the largest float would end on
// infinity (1e39 and 1e40 a second at the default deceleration) or, once the speed per
// millisecond itself overflows (1e42), never slow down and write NaN every frame. Such a
// velocity, in any component, is logged and dropped as a NaN one is: the run coasts on the
// velocity before it, or stops at once without one, and writes only finite values.
TEST_F(MODecayAnimationTest, VelocitiesTooFastForSinglePrecisionAreDroppedAndLogged) {
    struct Case {
        const char* name;
        const char* property;
        NSValue before;  // null: none
        NSValue velocity;
        bool kept;
    };
    const Case cases[] = {
        {"1e39", "positionX", NSValue(1000.0), NSValue(1e39), false},
        {"1e40", "positionX", NSValue(1000.0), NSValue(1e40), false},
        {"1e42", "positionX", NSValue(1000.0), NSValue(1e42), false},
        {"-1e42", "positionX", NSValue(1000.0), NSValue(-1e42), false},
        {"1e42 with none before", "positionX", NSValue(), NSValue(1e42), false},
        {"a point's y", "position", NSValue(CGPoint{300, -200}), NSValue(CGPoint{300, 1e40}),
         false},
        {"a point's x", "position", NSValue(CGPoint{300, -200}), NSValue(CGPoint{-1e42, 5}), false},
        {"a rectangle's width", "bounds", NSValue(CGRect::make(0, 0, 400, 100)),
         NSValue(CGRect::make(0, 0, 1e39, 100)), false},
        {"1e33, fast but carried", "positionX", NSValue(), NSValue(1e33), true},
    };
    const auto finite = [](const CALayer& l) {
        const CGRect b = l.bounds();
        return std::isfinite(l.position().x) && std::isfinite(l.position().y) &&
               std::isfinite(b.origin.x) && std::isfinite(b.origin.y) &&
               std::isfinite(b.size.width) && std::isfinite(b.size.height);
    };
    CFTimeInterval start = kDecayStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = CALayer::layer();
        layer->setBounds(CGRect::make(0, 0, 40, 40));
        layer->setPosition({0, 0});
        auto decay = MODecayAnimation::animationWithPropertyNamed(c.property);
        if (!c.before.isNull()) decay->setVelocity(c.before);
        {
            LogCapture capture;
            decay->setVelocity(c.velocity);
            EXPECT_EQ(capture.contains("Invalid velocity value for the decayAnimation: "), !c.kept);
        }
        EXPECT_EQ(decay->velocity(), c.kept ? c.velocity : c.before);
        auto log = std::make_shared<CallbackLog>();
        log->watch(log, *decay, false);
        MOAnimator::sharedAnimator()->setBeginTime(start);
        mo_addAnimation(layer, decay, "flick");
        settle();
        int f = 1;
        for (; log->count("stop YES") == 0 && f < 3000; ++f) {
            frameAt(start + f / 60.0);
            if (!finite(*layer)) {
                ADD_FAILURE() << "a value that is not finite at frame " << f;
                break;
            }
        }
        EXPECT_EQ(log->count("stop YES"), 1);
        start += f / 60.0 + 1;
    }
}

// A deceleration of 1 or more never stops (or runs away), 0 or less does not move and a
// NaN poisons every value: such settings keep the last good one.
TEST_F(MODecayAnimationTest, DecelerationsThatCannotWorkAreIgnoredAndLogged) {
    auto decay = MODecayAnimation::animation();
    for (const double bad : {1.0, 1.5, 0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        LogCapture capture;
        decay->setDeceleration(bad);
        EXPECT_EQ(decay->deceleration(), 0.998);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

TEST_F(MODecayAnimationTest, AnAutoreversingDecayRunsBackWithItsReversedVelocity) {
    layer_->setPosition({0, 0});
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setVelocity(NSValue(1000.0));
    decay->setAutoreverses(true);
    log_->watch(log_, *decay, false);
    mo_addAnimation(layer_, decay, "flick");
    settle();
    double furthest = 0;
    for (int f = 1; log_->count("stop YES") == 0 && f < 800; ++f) {
        frameAt(kDecayStart + f / 60.0);
        furthest = std::max(furthest, layer_->position().x);
    }
    EXPECT_NEAR(furthest, 496.5, 0.1);
    EXPECT_EQ(log_->count("stop NO"), 1);
    EXPECT_EQ(log_->count("stop YES"), 1);
    EXPECT_NEAR(layer_->position().x, 0, 0.01);
    EXPECT_EQ(decay->originalVelocity(), NSValue(-1000.0));
}

TEST_F(MODecayAnimationTest, CopiesAndDescriptions) {
    auto decay = MODecayAnimation::animationWithPropertyNamed("positionX");
    decay->setVelocity(NSValue(300.0));
    decay->setDeceleration(0.99);
    decay->setFromValue(NSValue(10.0));
    EXPECT_EQ(withoutAddress(decay->description()),
              "<MODecayAnimation; from = 10.000000; to = null; velocity = 300.000000; deceleration "
              "= 0.990000>");
    const double duration = decay->duration();
    EXPECT_NE(decay->description().find("; duration = "), std::string::npos);

    const auto copy = std::static_pointer_cast<MODecayAnimation>(decay->copy());
    EXPECT_EQ(copy->velocity(), NSValue(300.0));
    EXPECT_EQ(copy->originalVelocity(), NSValue(300.0));
    EXPECT_EQ(copy->deceleration(), 0.99);
    EXPECT_EQ(copy->fromValue(), NSValue(10.0));
    EXPECT_EQ(copy->duration(), duration);
    EXPECT_EQ(copy->toValue(), decay->toValue());
}

// Every 4th frame of an eased move (top) and of a decaying flick (bottom) of a square
// layer, one row per still: the eased squares bunch at both ends, the flicked ones at the
// far end only.
TEST_F(MODecayAnimationTest, PictureOfAnEasedMoveAndAFlickAsFilmstrips) {
    constexpr CGFloat kWidth = 375, kRow = 22, kSquare = 16, kFrom = 20;
    constexpr int kStills = 10;
    auto window =
        std::make_shared<UIWindow>(CGRect::make(0, 0, kWidth, 2 * kStills * kRow + 3 * kRow));
    window->setBackgroundColor(UIColor::whiteColor());
    auto stillsOf = [&](CGFloat top, const std::shared_ptr<UIColor>& colour) {
        std::vector<std::shared_ptr<CALayer>> stills;
        for (int i = 0; i < kStills; ++i) {
            auto track = CALayer::layer();
            track->setFrame(CGRect::make(kFrom - kSquare / 2, top + i * kRow + kRow / 2,
                                         kWidth - 2 * kFrom + kSquare, 1));
            track->setBackgroundColor(UIColor::colorWithWhite(0.85, 1)->CGColor());
            window->layer()->addSublayer(track);
            auto still = CALayer::layer();
            still->setBounds(CGRect::make(0, 0, kSquare, kSquare));
            still->setPosition({kFrom, top + i * kRow + kRow / 2});
            still->setBackgroundColor(colour->CGColor());
            still->setCornerRadius(3);
            window->layer()->addSublayer(still);
            stills.push_back(still);
        }
        return stills;
    };
    const auto eased = stillsOf(kRow, UIColor::colorWithRed(0.15, 0.45, 0.85, 1));
    const auto flicked =
        stillsOf(2 * kRow + kStills * kRow, UIColor::colorWithRed(0.9, 0.35, 0.1, 1));

    // The eased move: 36 frames at 60 Hz from 20 to 355; the flick: 3000 points per second
    // slowing by 0.989 a millisecond, about 270 points in 35 frames.
    auto moving = CALayer::layer(), flicking = CALayer::layer();
    moving->setPosition({kFrom, 0});
    flicking->setPosition({kFrom, 0});
    auto move = MOBasicAnimation::easeInEaseOutAnimation();
    move->setProperty(MOAnimatableProperty::propertyWithName("positionX"));
    move->setDuration(36 / 60.0);
    move->setToValue(NSValue(kWidth - kFrom));
    auto flick = MODecayAnimation::animationWithPropertyNamed("positionX");
    flick->setVelocity(NSValue(3000.0));
    flick->setDeceleration(0.989);
    mo_addAnimation(moving, move, "move");
    mo_addAnimation(flicking, flick, "flick");
    settle();
    for (int f = 0; f < 4 * kStills; ++f) {
        if (f > 0) frameAt(kDecayStart + f / 60.0);
        if (f % 4 != 0) continue;
        CATransaction::begin();
        CATransaction::setDisableActions(true);  // the stills jump to their places
        eased[f / 4]->setPosition({moving->position().x, eased[f / 4]->position().y});
        flicked[f / 4]->setPosition({flicking->position().x, flicked[f / 4]->position().y});
        CATransaction::commit();
    }
    const auto image = window->renderImage();
    writePicture(*image, "BasicAndDecayFilmstrip.png");

    const double flickEnd = flick->toValue().doubleValue();
    EXPECT_NEAR(flickEnd - kFrom, coastedBy(3000, 0.989, flick->duration()), 0.01);
    EXPECT_EQ(eased.back()->position().x, kWidth - kFrom);
    EXPECT_EQ(flicked.back()->position().x, flickEnd);
    // The flick's steps shrink; the eased move's grow, then shrink.
    const auto step = [](const auto& stills, int i) {
        return stills[i + 1]->position().x - stills[i]->position().x;
    };
    EXPECT_GT(step(flicked, 0), step(flicked, 3));
    EXPECT_LT(step(eased, 0), step(eased, 4));
    EXPECT_GT(step(eased, 4), step(eased, 8));
    // Squares where the first and last stills stand, none half-way along the first row
    // (probed above the tracks' lines).
    constexpr uint32_t kBlue = 0xFF2673D9, kOrange = 0xFFE65A1A;
    const CGFloat firstRow = kRow + kRow / 2 - 4, lastEased = firstRow + (kStills - 1) * kRow,
                  lastFlicked = lastEased + (kStills + 1) * kRow;
    EXPECT_TRUE(colorsNear(pixelAt(*image, kFrom, firstRow), kBlue));
    EXPECT_TRUE(colorsNear(pixelAt(*image, kWidth - kFrom, lastEased), kBlue));
    EXPECT_TRUE(colorsNear(pixelAt(*image, flickEnd, lastFlicked), kOrange));
    EXPECT_EQ(pixelAt(*image, kWidth / 2, firstRow), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*image, kWidth - kFrom, lastFlicked), 0xFFFFFFFFu);
}

}  // namespace
