// Groups: conversions between bounciness and speed and tension, friction and mass; the
// solver's single-precision step; which
// setting wins; settings that are not numbers; ends (at rest at once, a long frame gap,
// the toolkit's bounce and breathing springs on a layer); a filmstrip of the bounce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "anim/MOSpringAnimation.h"
#include "anim/MOSpringSolver.h"
#include "platform/foundation/NSLog.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/support/PictureFiles.h"

namespace {

class MOSpringAnimationTest : public AnimTest {
protected:
    std::shared_ptr<CallbackLog> log_ = std::make_shared<CallbackLog>();
};

TEST_F(MOSpringAnimationTest, ConversionsAndTheirInverse) {
    struct Case {
        const char* name;
        double bounciness, speed, tension, friction;
    };
    const Case cases[] = {
        {.name = "defaults",
         .bounciness = 4,
         .speed = 12,
         .tension = 342.10058823529414,
         .friction = 30.486979648244255},
        {.name = "the toolkit's bounce",
         .bounciness = 20,
         .speed = 12,
         .tension = 342.10058823529414,
         .friction = 11.090783232871413},
        {.name = "zero", .bounciness = 0, .speed = 0, .tension = 87.21, .friction = 5.7770125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double tension = 0, friction = 0, mass = 0;
        MOSpringAnimation::convertBounciness(c.bounciness, c.speed, &tension, &friction, &mass);
        EXPECT_NEAR(tension, c.tension, 1e-9);
        EXPECT_NEAR(friction, c.friction, 1e-9);
        EXPECT_EQ(mass, 1);
        double bounciness = -1, speed = -1;
        MOSpringAnimation::convertTension(tension, friction, &bounciness, &speed);
        EXPECT_NEAR(bounciness, c.bounciness, 1e-9);
        EXPECT_NEAR(speed, c.speed, 1e-9);
    }
    MOSpringAnimation::convertBounciness(4, 12, nullptr, nullptr, nullptr);  // null outputs skipped

    const auto spring = MOSpringAnimation::animation();
    EXPECT_EQ(spring->dynamicsTension(), 342.10058823529414);
    EXPECT_EQ(spring->dynamicsFriction(), 30.486979648244255);
    EXPECT_EQ(spring->dynamicsMass(), 1);
}

TEST_F(MOSpringAnimationTest, TheSettingMadeLastWins) {
    const auto spring = MOSpringAnimation::animation();
    spring->setSpringBounciness(1.7);
    spring->setSpringSpeed(3.0);
    const double friction = spring->dynamicsFriction();
    spring->setDynamicsTension(120);  // as the toolkit's breathing does
    EXPECT_EQ(spring->dynamicsTension(), 120);
    EXPECT_EQ(spring->dynamicsFriction(), friction);
    EXPECT_EQ(spring->solver().tension, 120);
    EXPECT_EQ(spring->solver().friction, friction);
    spring->setSpringSpeed(3.0);  // the same speed, but tension was set directly since
    EXPECT_NE(spring->dynamicsTension(), 120);
    const double converted = spring->dynamicsTension();
    EXPECT_EQ(spring->solver().tension, converted);
    spring->setDynamicsMass(2);
    spring->setSpringSpeed(3.0);
    EXPECT_EQ(spring->dynamicsMass(), 1);
}

TEST_F(MOSpringAnimationTest, SettingsThatAreNotNumbersAreIgnoredAndLogged) {
    const auto spring = MOSpringAnimation::animation();
    LogCapture capture;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    spring->setSpringSpeed(nan);
    spring->setSpringBounciness(inf);
    spring->setDynamicsTension(nan);
    spring->setDynamicsFriction(-inf);
    spring->setDynamicsMass(nan);
    EXPECT_EQ(spring->springSpeed(), 12);
    EXPECT_EQ(spring->springBounciness(), 4);
    EXPECT_EQ(spring->dynamicsTension(), 342.10058823529414);
    EXPECT_EQ(spring->dynamicsFriction(), 30.486979648244255);
    EXPECT_EQ(spring->dynamicsMass(), 1);
    EXPECT_EQ(capture.lines().size(), 5u);
    EXPECT_TRUE(capture.contains("speed"));
    double tension = 7;
    MOSpringAnimation::convertBounciness(4, nan, &tension, nullptr, nullptr);
    EXPECT_EQ(tension, 7);
}

// Values that are no number: given ones are refused and logged like the settings, and a
// start read from a target that holds NaN ends the spring on its end value; no frame
// writes NaN, and every spring ends on 100.
TEST_F(MOSpringAnimationTest, ValuesThatAreNotNumbersNeverReachTheTarget) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double held;  // the gauge's value before the spring starts
        std::function<void(MOSpringAnimation&)> set;
        bool logged;
    };
    const Case cases[] = {
        {.name = "NaN velocity",
         .held = 0,
         .set = [&](auto& s) { s.setVelocity(NSValue(nan)); },
         .logged = true},
        {.name = "infinite velocity",
         .held = 0,
         .set = [&](auto& s) { s.setVelocity(NSValue(-inf)); },
         .logged = true},
        {.name = "NaN start",
         .held = 0,
         .set = [&](auto& s) { s.setFromValue(NSValue(nan)); },
         .logged = true},
        {.name = "NaN end",
         .held = 0,
         .set = [&](auto& s) { s.setToValue(NSValue(nan)); },
         .logged = true},
        {.name = "NaN in the target", .held = nan, .set = [](auto&) {}, .logged = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gauge = std::make_shared<Gauge>();
        gauge->value = c.held;
        auto spring = MOSpringAnimation::animation();
        spring->setProperty(gaugeProperty());
        spring->setToValue(NSValue(100.0));
        LogCapture capture;
        c.set(*spring);
        EXPECT_EQ(capture.contains("MOSpringAnimation: ignoring"), c.logged);
        EXPECT_EQ(spring->toValue().doubleValue(), 100);
        mo_addAnimation(gauge, spring, "spring");
        settle();
        ASSERT_TRUE(framesUntil([&] { return !mo_animationForKey(gauge, "spring"); }, 600));
        EXPECT_TRUE(std::ranges::all_of(gauge->written, [](double v) { return std::isfinite(v); }));
        EXPECT_EQ(gauge->value, 100);
    }
}

// The solver steps in the platform's single-precision millisecond, 0.0010000000474974513 s:
// an advance of exactly 1 ms is not yet one step (nothing is integrated, the time waits in
// the accumulator), an advance of that length is exactly one.
TEST(MOSpringSolver, StepsInSinglePrecisionMilliseconds) {
    using Vector = MO::Vector4<double>;
    for (const double dt : {0.001, 0.0010000000474974513}) {
        SCOPED_TRACE(dt);
        MO::SpringSolver<Vector> solver;
        solver.tension = 342.1;
        solver.friction = 30.5;
        MO::SolverState<Vector> state{.x = Vector{{1, 0, 0, 0}}, .v = Vector{}};
        solver.advance(state, 0, dt);
        const bool stepped = dt > 0.001;
        EXPECT_EQ(solver.lastAcceleration[0] != 0, stepped);
        EXPECT_EQ(solver.accumulator, stepped ? 0 : 0.001);
    }
}

TEST_F(MOSpringAnimationTest, ASpringAtRestOnItsEndFinishesAtItsFirstFrame) {
    auto layer = CALayer::layer();
    auto spring = MOSpringAnimation::animationWithPropertyNamed("opacity");
    spring->setToValue(NSValue(1.0));  // the layer's opacity already
    log_->watch(log_, *spring, false);
    mo_addAnimation(layer, spring, "still");
    settle();
    EXPECT_EQ(log_->events,
              (std::vector<std::string>{"start", "reach", "apply", "apply", "stop YES"}));
}

TEST_F(MOSpringAnimationTest, AFrameGapOfMoreThanThirtySecondsEndsItAtTheEnd) {
    auto layer = CALayer::layer();
    auto spring = MOSpringAnimation::animationWithPropertyNamed("positionY");
    spring->setToValue(NSValue(300.0));
    log_->watch(log_, *spring, false);
    mo_addAnimation(layer, spring, "fall");
    frames(3);
    ASSERT_LT(layer->position().y, 290);
    auto animator = MOAnimator::sharedAnimator();
    animator->setDisableDisplayLink(true);
    clock_.advanceBy(31);
    animator->setDisableDisplayLink(false);
    frame();
    EXPECT_EQ(layer->position().y, 300);
    EXPECT_EQ(log_->events.back(), "stop YES");
}

// The toolkit's springs: the check box's bounce and the breathing of the busy indicator,
// the progress view and a colour, each on a layer; each ends exactly on its target.
TEST_F(MOSpringAnimationTest, TheToolkitsSpringsEndExactlyAtTheirTargets) {
    struct Case {
        const char* name;
        const char* property;
        NSValue from, to;
        bool breathing;
    };
    const Case cases[] = {
        {.name = "bounce",
         .property = "scaleXY",
         .from = NSValue(CGPoint{0.6, 0.6}),
         .to = NSValue(CGPoint{1, 1}),
         .breathing = false},
        {.name = "breathing scale",
         .property = "scaleXY",
         .from = NSValue(CGPoint{1, 1}),
         .to = NSValue(CGPoint{0.7, 0.7}),
         .breathing = true},
        {.name = "breathing opacity",
         .property = "opacity",
         .from = NSValue::numberWithFloat(1),
         .to = NSValue::numberWithFloat(0.2f),
         .breathing = true},
        {.name = "breathing colour",
         .property = "backgroundColor",
         .from = NSValue(UIColor::colorWithRed(1, 1, 1, 1)),
         .to = NSValue(UIColor::colorWithRed(0.2, 0.4, 0.6, 1)),
         .breathing = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = CALayer::layer();
        auto spring = MOSpringAnimation::animationWithPropertyNamed(c.property);
        if (c.breathing) {
            spring->setSpringBounciness(1.7);
            spring->setSpringSpeed(3.0);
            spring->setDynamicsTension(120);
        } else {
            spring->setSpringBounciness(20);
            spring->setSpringSpeed(12);
        }
        spring->setFromValue(c.from);
        spring->setToValue(c.to);
        std::vector<bool> completions;
        spring->setCompletionBlock(
            [&](const auto&, bool finished) { completions.push_back(finished); });
        mo_addAnimation(layer, spring, "spring");
        ASSERT_TRUE(framesUntil([&] { return !completions.empty(); }, 600));
        EXPECT_EQ(completions, std::vector<bool>{true});
        CGFloat read[4] = {};
        spring->property()->readBlock()(layer, read);
        MOValueType type = kMOValueUnknown;
        size_t count = 0;
        const auto expected = MOUnboxObject(c.to, type, count, false);
        // Exact in the layer's own precision (its transform and opacity are single precision).
        for (size_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(read[i], (*expected)[i]) << i;
    }
}

// Every 4th of 40 frames of the check box's bounce, side by side: a square springing from
// 0.6 of its size past its full size and back.
TEST_F(MOSpringAnimationTest, PictureOfTheBounceAsAFilmstrip) {
    constexpr int kCells = 10;
    constexpr CGFloat kCell = 70;
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, kCells * kCell, kCell));
    window->setBackgroundColor(UIColor::whiteColor());
    std::vector<std::shared_ptr<CALayer>> stills;
    for (int i = 0; i < kCells; ++i) {
        auto frameBox = CALayer::layer();
        frameBox->setFrame(CGRect::make(i * kCell + 2, 2, kCell - 4, kCell - 4));
        frameBox->setBorderWidth(1);
        frameBox->setBorderColor(UIColor::colorWithWhite(0.8, 1)->CGColor());
        window->layer()->addSublayer(frameBox);
        auto still = CALayer::layer();
        still->setBounds(CGRect::make(0, 0, 50, 50));
        still->setPosition({i * kCell + kCell / 2, kCell / 2});
        still->setBackgroundColor(UIColor::colorWithRed(0.95, 0.45, 0.1, 1)->CGColor());
        still->setCornerRadius(8);
        window->layer()->addSublayer(still);
        stills.push_back(still);
    }
    auto box = CALayer::layer();  // the animated layer, off screen
    auto spring = MOSpringAnimation::animationWithPropertyNamed("scaleXY");
    spring->setSpringBounciness(20);
    spring->setSpringSpeed(12);
    spring->setFromValue(NSValue(CGPoint{0.6, 0.6}));
    spring->setToValue(NSValue(CGPoint{1, 1}));
    mo_addAnimation(box, spring, "BouncingAni");
    settle();
    std::vector<double> scales;
    for (int f = 0; f < 40; ++f) {
        if (f % 4 == 0) {
            stills[f / 4]->setTransform(box->transform());
            scales.push_back(box->transform().m11);
        }
        frame();
    }
    const auto image = window->renderImage();
    writePicture(*image, "SpringBounceFilmstrip.png");
    EXPECT_NEAR(scales.front(), 0.6, 1e-6);
    EXPECT_GT(*std::max_element(scales.begin(), scales.end()), 1.0);  // overshoots
    EXPECT_NEAR(scales.back(), 1.0, 0.05);
    // The first still is small: its corner area is white, the last one's is coloured.
    EXPECT_EQ(pixelAt(*image, kCell / 2 - 22, kCell / 2), 0xFFFFFFFFu);
    EXPECT_NE(pixelAt(*image, (kCells - 1) * kCell + kCell / 2 - 22, kCell / 2), 0xFFFFFFFFu);
}

}  // namespace
