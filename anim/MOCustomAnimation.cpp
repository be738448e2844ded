#include "anim/MOCustomAnimation.h"

#include <cstdio>

std::shared_ptr<MOCustomAnimation> MOCustomAnimation::animationWithBlock(AnimateBlock block) {
    auto animation = std::make_shared<MOCustomAnimation>();
    animation->animate_ = std::move(block);
    return animation;
}

CFTimeInterval MOCustomAnimation::beginTime() const {
    return startTime_ > 0 ? startTime_ : MOAnimation::beginTime();
}

bool MOCustomAnimation::advance(const MOObject& target, CFTimeInterval currentTime,
                                CFTimeInterval elapsedTime) {
    currentTime_ = currentTime;
    elapsedTime_ = elapsedTime;
    if (!animate_) return false;  // nothing to run: done
    // The block itself, not a copy, so that state it keeps carries from frame to frame;
    // self keeps it alive should the block drop the last other reference to us.
    const auto self = std::static_pointer_cast<MOCustomAnimation>(shared_from_this());
    return animate_(target, self);
}

void MOCustomAnimation::appendDescription(std::string& text, bool /*debug*/) const {
    char times[800];  // room for two doubles in %f
    std::snprintf(times, sizeof times, "; elapsedTime = %f; currentTime = %f;", elapsedTime_,
                  currentTime_);
    text += times;
}

std::shared_ptr<MOAnimation> MOCustomAnimation::copy() const {
    auto animation = animationWithBlock(animate_);
    copySettingsTo(*animation);
    return animation;
}
