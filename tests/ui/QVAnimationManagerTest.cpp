// Groups: breathing (half-cycles alternate until stopped, one breathing per view, nothing
// without flags, the view's lifetime); bouncing (a new bounce replaces the running one).
#include <gtest/gtest.h>

#include <vector>

#include "anim/MOLayerTransform.h"
#include "platform/graphics/UIColor.h"
#include "tests/ui/SpringWidgetTesting.h"
#include "ui/QVAnimationManager.h"

namespace {

// Every test starts with a fresh 40 by 40 view in the window. The window and view_ both own it,
// which matters to the lifetime test, where both have to let go.
class QVAnimationManagerTest : public SpringWidgetTest {
protected:
    void SetUp() override {
        SpringWidgetTest::SetUp();
        view_ = std::make_shared<UIView>(CGRect::make(100, 100, 40, 40));
        window_->addSubview(view_);
    }
    // The end values of the next n half-cycles under key, read as each one starts.
    std::vector<double> halfCycleTargets(const std::string& key, int n) {
        // A new half-cycle is recognised by a spring object under key that differs from the last
        // one seen. Holding that last one in current keeps it alive, so a new spring cannot reuse
        // its address and pass for the old one. The result can be shorter than n if the frames run
        // out, so a caller must check the size before indexing.
        std::vector<double> targets;
        std::shared_ptr<MOPropertyAnimation> current;
        framesUntil([&] {
            auto spring = springOn(*view_, key);
            if (spring && spring != current) {
                current = spring;
                const NSValue to = spring->toValue();
                // Scale springs carry a point and opacity springs a plain number. Only x is read
                // from a point, so a wrong y would go unnoticed here.
                targets.push_back(to.type() == NSValue::Type::Point ? to.CGPointValue().x
                                                                    : to.doubleValue());
            }
            return static_cast<int>(targets.size()) >= n;
        });
        return targets;
    }
    std::shared_ptr<UIView> view_;
};

TEST_F(QVAnimationManagerTest, HalfCyclesAlternateFromTheSecondValueFirst) {
    struct Case {
        const char* name;
        bool scale, alpha;
        const char* key;
        std::vector<double> targets;
    };
    // With ends 0.7 and 1.0 the view starts from 1.0, so the first half-cycle heads for 0.7 and
    // the next one back to 1.0. Opacity follows the same pattern with 0.2 and 1.0.
    const Case cases[] = {
        {"scale", true, false, QVAnimationManager::kBreathingScaleKey, {0.7, 1.0, 0.7, 1.0}},
        {"opacity", false, true, QVAnimationManager::kBreathingAlphaKey, {0.2, 1.0, 0.2, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVAnimationManager::breathingView(view_, c.scale, 0.7, 1.0, c.alpha, 0.2, 1.0, false,
                                          nullptr, nullptr, false);
        const auto targets = halfCycleTargets(c.key, 4);
        ASSERT_EQ(targets.size(), c.targets.size());
        for (size_t i = 0; i < targets.size(); ++i) EXPECT_NEAR(targets[i], c.targets[i], 1e-6);
        // Both cases share view_. Without this stop the opacity case would call breathingView on a
        // view that still breathes, which changes nothing, and no opacity spring would appear.
        QVAnimationManager::stopBreathingView(view_);
    }
}

TEST_F(QVAnimationManagerTest, ScaleReachesEachEndBeforeTurning) {
    QVAnimationManager::breathingView(view_, true, 0.7, 1.0, false, 0, 0, false, nullptr, nullptr,
                                      false);
    auto first = springOn(*view_, QVAnimationManager::kBreathingScaleKey);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->fromValue().CGPointValue().x, 1.0, 1e-9);
    // The turn shows as a different spring under the same key. Keeping first alive makes the
    // pointer comparison reliable.
    ASSERT_TRUE(framesUntil(
        [&] { return springOn(*view_, QVAnimationManager::kBreathingScaleKey) != first; }));
    // The spring came to rest on 0.7 before the next half-cycle took over.
    EXPECT_NEAR(MOLayerGetScaleXY(view_->layer().get()).x, 0.7, 0.01);
}

TEST_F(QVAnimationManagerTest, SecondCallOnABreathingViewChangesNothing) {
    QVAnimationManager::breathingView(view_, true, 0.7, 1.0, false, 0, 0, false, nullptr, nullptr,
                                      false);
    auto spring = springOn(*view_, QVAnimationManager::kBreathingScaleKey);
    frames(3);
    // This call asks for other scale ends and also turns on opacity and colour, so anything it
    // managed to change would show below: a new spring object, a target other than 0.7, or a
    // second animation key.
    QVAnimationManager::breathingView(view_, true, 0.1, 0.3, true, 0.2, 1.0, true,
                                      UIColor::redColor(), UIColor::blueColor(), true);
    EXPECT_EQ(springOn(*view_, QVAnimationManager::kBreathingScaleKey), spring);
    EXPECT_NEAR(spring->toValue().CGPointValue().x, 0.7, 1e-9);
    EXPECT_EQ(mo_animationKeys(MOObject(view_->layer()))->size(), 1u);
}

TEST_F(QVAnimationManagerTest, NoFlagsInstallNothing) {
    // The scale and opacity ends and both colours are real values, so only the three false flags
    // can be what keeps animations off the layer.
    QVAnimationManager::breathingView(view_, false, 0.7, 1.0, false, 0.2, 1.0, false,
                                      UIColor::redColor(), UIColor::blueColor(), false);
    // A layer without animations gives an empty optional, not an empty list, so the check is on
    // has_value and not on the size.
    EXPECT_FALSE(mo_animationKeys(MOObject(view_->layer())).has_value());
}

TEST_F(QVAnimationManagerTest, ColourBreathesBetweenTheTwoColours) {
    QVAnimationManager::breathingView(view_, false, 0, 0, false, 0, 0, true, UIColor::redColor(),
                                      UIColor::blueColor(), true);
    auto spring = springOn(*view_, QVAnimationManager::kBreathingBGKey);
    ASSERT_TRUE(spring);
    // Waiting for the spring to be replaced stops the frames just as the first half-cycle hands
    // over, when the layer should still show the colour it reached.
    ASSERT_TRUE(framesUntil(
        [&] { return springOn(*view_, QVAnimationManager::kBreathingBGKey) != spring; }));
    // At the turn the layer shows the second colour; the next half-cycle heads for the first.
    CGFloat r = 0, b = 0;
    // Red is (1, 0, 0) and blue (0, 0, 1), so two components tell the ends apart. Here the first
    // half-cycle ends on the second colour given, while the scale test's first one ends on the
    // first value given.
    UIColor::colorWithCGColor(view_->layer()->backgroundColor())->getRed(&r, nullptr, &b, nullptr);
    EXPECT_NEAR(b, 1, 0.02);
    EXPECT_NEAR(r, 0, 0.02);
    auto next = springOn(*view_, QVAnimationManager::kBreathingBGKey);
    ASSERT_TRUE(next);
    CGFloat toRed = 0;
    // The target is compared within 1e-6 because it is a set value. The layer colour above gets
    // 0.02 because a spring only has to come close before it turns.
    UIColor::colorWithCGColor(next->toValue().colorValue())
        ->getRed(&toRed, nullptr, nullptr, nullptr);
    EXPECT_NEAR(toRed, 1, 1e-6);
}

TEST_F(QVAnimationManagerTest, StopEndsBreathingForGood) {
    QVAnimationManager::stopBreathingView(view_);  // not breathing: nothing happens
    QVAnimationManager::breathingView(view_, true, 0.7, 1.0, true, 0.2, 1.0, false, nullptr,
                                      nullptr, false);
    // A few frames put both springs in mid-course, so the stop has to interrupt running
    // half-cycles.
    frames(5);
    QVAnimationManager::stopBreathingView(view_);
    // This leaves time for further half-cycles. A stop that removed the current springs but let
    // their ending start new ones would be caught by the checks below.
    frames(300);
    EXPECT_FALSE(springOn(*view_, QVAnimationManager::kBreathingScaleKey));
    EXPECT_FALSE(springOn(*view_, QVAnimationManager::kBreathingAlphaKey));
}

TEST_F(QVAnimationManagerTest, ViewThatGoesAwayStopsBreathingAndIsFreed) {
    QVAnimationManager::breathingView(view_, true, 0.7, 1.0, true, 0.2, 1.0, false, nullptr,
                                      nullptr, false);
    frames(5);
    // The weak pointer watches the view without owning it. It expires only if neither the manager
    // nor a spring or its callback still holds the view after the window and the fixture have
    // released it.
    std::weak_ptr<UIView> watch = view_;
    view_->removeFromSuperview();
    view_.reset();
    frames(300);
    EXPECT_TRUE(watch.expired());
}

TEST_F(QVAnimationManagerTest, BounceSpringsUpToFullSizeAndANewOneReplacesIt) {
    QVAnimationManager::bouncingView(*view_, 0.6);
    auto first = springOn(*view_, QVAnimationManager::kBouncingKey);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->fromValue().CGPointValue().x, 0.6, 1e-9);
    frames(4);
    // The second bounce begins four frames into the first. The test still owns first, so it can
    // compare the two objects and ask the replaced one whether it is active.
    QVAnimationManager::bouncingView(*view_, 0.6);
    auto second = springOn(*view_, QVAnimationManager::kBouncingKey);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isActive());  // stopped, not left running beside the new one
    // Unlike breathing, a bounce has an end: its key becomes empty once the spring is done. The
    // scale must then be 1.0 within 1e-9, much tighter than the 0.01 allowed at a breathing turn.
    ASSERT_TRUE(framesUntil([&] { return !springOn(*view_, QVAnimationManager::kBouncingKey); }));
    EXPECT_NEAR(MOLayerGetScaleXY(view_->layer().get()).x, 1.0, 1e-9);
}

}  // namespace
