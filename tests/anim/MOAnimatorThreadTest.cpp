// Attaching and removing from another thread while the main thread renders frames: the
// animator's bookkeeping is locked, steps and call-backs stay on the main thread. Meant
// for the ThreadSanitizer run as much as for the ordinary one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "anim/MOSpringAnimation.h"
#include "platform/foundation/NSThread.h"
#include "platform/uikit/CALayer.h"
#include "tests/anim/AnimTestSupport.h"

namespace {

class MOAnimatorThreadTest : public AnimTest {};

TEST_F(MOAnimatorThreadTest, AnotherThreadAttachesAndRemovesWhileTheMainThreadRenders) {
    std::vector<std::shared_ptr<CALayer>> layers;
    for (int i = 0; i < 6; ++i) layers.push_back(CALayer::layer());
    const auto property = MOAnimatableProperty::propertyWithName("scaleXY");
    std::atomic<int> offMainCallBacks{0};
    std::atomic<int> stops{0};
    std::atomic<bool> done{false};

    std::thread other([&] {
        for (int i = 0; i < 300; ++i) {
            auto spring = MOSpringAnimation::animation();  // configured before attaching
            spring->setProperty(property);
            spring->setToValue(NSValue(CGPoint{1.5, 1.5}));
            spring->setCompletionBlock([&](const auto&, bool) {
                if (!NSThread::isMainThread()) ++offMainCallBacks;
                ++stops;
            });
            const auto& layer = layers[i % layers.size()];
            const std::string key = "k" + std::to_string(i % 3);
            mo_addAnimation(layer, spring, key);
            if (i % 2) mo_removeAnimationForKey(layer, key);
            if (i % 7 == 0) mo_removeAllAnimations(layer);
            (void)mo_animationKeys(layer);
        }
        done = true;
    });
    while (!done) frame();
    other.join();
    for (const auto& layer : layers) mo_removeAllAnimations(layer);
    frames(2);
    EXPECT_EQ(offMainCallBacks, 0);
    EXPECT_EQ(stops, 300);  // every spring stopped once: replaced, removed or finished
    EXPECT_TRUE(MOAnimator::sharedAnimator()->isDisplayLinkPaused());
}

}  // namespace
