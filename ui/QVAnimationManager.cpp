/*
 * Runs spring animations on a view's layer: an endless breathing between two sets of values, and a
 * single bounce to full size. Breathing is a chain of half cycles, in which each spring's
 * completion calls breatheHalfCycle with the direction reversed. No state is held outside the
 * layer and the completion blocks, so the animation keys on the layer are the record of whether a
 * view is breathing.
 */
#include "ui/QVAnimationManager.h"

#include <string>

#include "anim/MOSpringAnimation.h"
#include "anim/NSObject+MO.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIView.h"

namespace {

// Breathing springs: bounciness and speed give the feel, then the tension is set directly
// and wins over the one they imply.
constexpr double kBreathingBounciness = 1.7;
constexpr double kBreathingSpeed = 3.0;
constexpr double kBreathingTension = 120.0;
constexpr double kBounceBounciness = 20.0;
constexpr double kBounceSpeed = 12.0;

// Copied into each completion block, so a running breath keeps the values it started with. To
// change them, stop the breathing and start it again.
struct BreathingSettings {
    bool needScaleXY;
    CGFloat minScaleFactor, maxScaleFactor;
    bool needAlphaAni;
    CGFloat minAlphaValue, maxAlphaValue;
    bool needBGColorAni;
    std::shared_ptr<UIColor> fromBGColor, toBGColor;
};

// A missing colour becomes an empty value instead of one that wraps a null pointer.
NSValue breathingColorValue(const std::shared_ptr<UIColor>& color) {
    return color ? NSValue(color) : NSValue();
}

void breatheHalfCycle(const std::shared_ptr<UIView>& view, const BreathingSettings& s,
                      bool shouldBreathin);

std::shared_ptr<MOSpringAnimation> breathingSpring(const char* property, NSValue from, NSValue to,
                                                   const std::weak_ptr<UIView>& weakView,
                                                   const BreathingSettings& s, bool shouldBreathin,
                                                   const char* key) {
    auto spring = MOSpringAnimation::animationWithPropertyNamed(property);
    spring->setSpringBounciness(kBreathingBounciness);
    spring->setSpringSpeed(kBreathingSpeed);
    // Set after bounciness and speed, because those imply a tension of their own that this one has
    // to override.
    spring->setDynamicsTension(kBreathingTension);
    spring->setFromValue(from);
    spring->setToValue(to);
    const std::string keyName = key;
    spring->setCompletionBlock(
        [weakView, s, shouldBreathin, keyName](const std::shared_ptr<MOAnimation>&, bool finished) {
            // This is also how stopBreathingView ends the chain: a spring removed early reports
            // finished as false and starts no successor.
            if (!finished) return;  // removed or replaced: breathing stops here
            // The weak reference keeps the animation from prolonging the view's life; the chain
            // ends when the view is gone.
            auto view = weakView.lock();
            if (!view) return;
            // The key must be off the layer before the next call, or breatheHalfCycle would take
            // the view as still breathing and return.
            mo_removeAnimationForKey(MOObject(view->layer()), keyName);
            breatheHalfCycle(view, s, !shouldBreathin);
        });
    return spring;
}

void breatheHalfCycle(const std::shared_ptr<UIView>& view, const BreathingSettings& s,
                      bool shouldBreathin) {
    if (!view) return;
    const MOObject layer(view->layer());
    for (const char* key :
         {QVAnimationManager::kBreathingScaleKey, QVAnimationManager::kBreathingAlphaKey,
          QVAnimationManager::kBreathingBGKey}) {
        // Besides ignoring a second start, this check keeps the springs in step. If scale settles
        // before opacity, its completion returns here because the opacity key is still present;
        // when opacity settles too, its completion finds no key and starts both again, reversed.
        if (mo_animationForKey(layer, key)) return;  // already breathing
    }
    const std::weak_ptr<UIView> weakView = view;
    std::shared_ptr<MOSpringAnimation> scale, alpha, colour;
    if (s.needScaleXY) {
        // With factors 0.9 and 1.1, breathing in runs from 0.9 to 1.1 and the next half cycle from
        // 1.1 back to 0.9. Alpha and colour swap their ends in the same way.
        const CGFloat from = shouldBreathin ? s.minScaleFactor : s.maxScaleFactor;
        const CGFloat to = shouldBreathin ? s.maxScaleFactor : s.minScaleFactor;
        scale = breathingSpring("scaleXY", NSValue::valueWithCGPoint(CGPoint{from, from}),
                                NSValue::valueWithCGPoint(CGPoint{to, to}), weakView, s,
                                shouldBreathin, QVAnimationManager::kBreathingScaleKey);
    }
    if (s.needAlphaAni) {
        const CGFloat from = shouldBreathin ? s.minAlphaValue : s.maxAlphaValue;
        const CGFloat to = shouldBreathin ? s.maxAlphaValue : s.minAlphaValue;
        alpha = breathingSpring("opacity", NSValue::numberWithFloat(static_cast<float>(from)),
                                NSValue::numberWithFloat(static_cast<float>(to)), weakView, s,
                                shouldBreathin, QVAnimationManager::kBreathingAlphaKey);
    }
    if (s.needBGColorAni) {
        const auto& from = shouldBreathin ? s.fromBGColor : s.toBGColor;
        const auto& to = shouldBreathin ? s.toBGColor : s.fromBGColor;
        colour =
            breathingSpring("backgroundColor", breathingColorValue(from), breathingColorValue(to),
                            weakView, s, shouldBreathin, QVAnimationManager::kBreathingBGKey);
    }
    // With no effect requested nothing is added, so no completion fires and the chain does not
    // begin.
    if (scale) mo_addAnimation(layer, scale, QVAnimationManager::kBreathingScaleKey);
    if (alpha) mo_addAnimation(layer, alpha, QVAnimationManager::kBreathingAlphaKey);
    if (colour) mo_addAnimation(layer, colour, QVAnimationManager::kBreathingBGKey);
}

}  // namespace

void QVAnimationManager::breathingView(const std::shared_ptr<UIView>& view, bool needScaleXY,
                                       CGFloat minScaleFactor, CGFloat maxScaleFactor,
                                       bool needAlphaAni, CGFloat minAlphaValue,
                                       CGFloat maxAlphaValue, bool needBGColorAni,
                                       const std::shared_ptr<UIColor>& fromBGColor,
                                       const std::shared_ptr<UIColor>& toBGColor,
                                       bool shouldBreathin) {
    breatheHalfCycle(
        view,
        BreathingSettings{needScaleXY, minScaleFactor, maxScaleFactor, needAlphaAni, minAlphaValue,
                          maxAlphaValue, needBGColorAni, fromBGColor, toBGColor},
        shouldBreathin);
}

void QVAnimationManager::stopBreathingView(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    const MOObject layer(view->layer());
    // All three keys are removed whatever effects were requested, since the settings are not known
    // here. The layer's scale, opacity and colour are not reset by this call.
    for (const char* key : {kBreathingScaleKey, kBreathingAlphaKey, kBreathingBGKey})
        mo_removeAnimationForKey(layer, key);
}

// Starts at minScale, for example 0.8, and springs to 1 with no completion block, so it runs once.
// It has its own key, so the breathing check does not see it and stopBreathingView does not remove
// it, though both animate scaleXY on the same layer.
void QVAnimationManager::bouncingView(UIView& view, CGFloat minScale) {
    auto spring = MOSpringAnimation::animationWithPropertyNamed("scaleXY");
    spring->setSpringBounciness(kBounceBounciness);
    spring->setSpringSpeed(kBounceSpeed);
    spring->setFromValue(NSValue::valueWithCGPoint(CGPoint{minScale, minScale}));
    spring->setToValue(NSValue::valueWithCGPoint(CGPoint{1, 1}));
    mo_addAnimation(MOObject(view.layer()), spring, kBouncingKey);
}
