#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/MOAnimation.h"
#include "anim/MOAnimator.h"
#include "anim/MOObject.h"

// Keyed animations on any object held by a shared_ptr (a layer, a view, a constraint, a
// caller's own object), through the shared animator (MOAnimator.h says how they run).

// Attaches the animation under the key; no key: a fresh UUID string.
inline void mo_addAnimation(const MOObject& object, const std::shared_ptr<MOAnimation>& animation,
                            std::optional<std::string> key) {
    MOAnimator::sharedAnimator()->addAnimation(animation, object, std::move(key));
}
inline void mo_removeAllAnimations(const MOObject& object) {
    MOAnimator::sharedAnimator()->removeAllAnimationsForObject(object);
}
inline void mo_removeAnimationForKey(const MOObject& object, const std::string& key) {
    MOAnimator::sharedAnimator()->removeAnimationForObject(object, key);
}
// The keys in order of attachment; nothing when the object has no animations.
inline std::optional<std::vector<std::string>> mo_animationKeys(const MOObject& object) {
    return MOAnimator::sharedAnimator()->animationKeysForObject(object);
}
inline std::shared_ptr<MOAnimation> mo_animationForKey(const MOObject& object,
                                                       const std::string& key) {
    return MOAnimator::sharedAnimator()->animationForObject(object, key);
}
