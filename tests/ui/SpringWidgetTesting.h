#pragma once

#include <memory>
#include <string>

#include "anim/MOAnimator.h"
#include "anim/MOPropertyAnimation.h"
#include "anim/NSObject+MO.h"
#include "platform/foundation/CADisplayLink.h"
#include "tests/ui/WidgetTesting.h"

// For widgets driven by the animation engine: a fresh shared animator per test, and display
// frames stepped on the virtual clock.
class SpringWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        MOAnimator::resetSharedAnimator();
        MOAnimator::sharedAnimator();
    }
    void TearDown() override {
        MOAnimator::resetSharedAnimator();
        WidgetTest::TearDown();
    }
    // Runs the next display frame (a hair past it, so the grid never falls short).
    void frame() { clock_.advanceBy(CADisplayLink::kFrameDuration * 1.0001); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    template <class Pred>
    bool framesUntil(Pred pred, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            frame();
        }
        return pred();
    }

    // The property spring under key on the view's layer, or nullptr.
    static std::shared_ptr<MOPropertyAnimation> springOn(const UIView& view,
                                                         const std::string& key) {
        return std::dynamic_pointer_cast<MOPropertyAnimation>(
            mo_animationForKey(MOObject(view.layer()), key));
    }
};
