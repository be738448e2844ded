#pragma once

#include <functional>
#include <memory>

#include "anim/MOAnimation.h"

// An animation whose every frame is the caller's block: the block changes whatever it
// likes on the animated object and answers whether the animation goes on. It takes part in
// the animator like every other kind (begin time, delegate, call-backs, repeat, removal)
// but has no property, value or curve of its own.
//
// The block runs on the main thread inside the animator's frame, with the transaction's
// implicit actions off, once per frame in which the animation runs, with currentTime() and
// elapsedTime() already set for that frame. Answering false finishes the animation in that
// frame, as a finished one (completion true, then removal or the next repetition); true
// keeps it running. The block should capture the animation and its object weakly.
class MOCustomAnimation : public MOAnimation {
public:
    using AnimateBlock = std::function<bool(const MOObject& target,
                                            const std::shared_ptr<MOCustomAnimation>& animation)>;

    MOCustomAnimation() : MOAnimation(kCustom) {}
    static std::shared_ptr<MOCustomAnimation> animationWithBlock(AnimateBlock block);

    const AnimateBlock& animate() const { return animate_; }
    // The time of the frame being animated, as the animator passes it.
    CFTimeInterval currentTime() const { return currentTime_; }
    // The time since this animation's previous frame (0 in its first).
    CFTimeInterval elapsedTime() const { return elapsedTime_; }
    // The time at which the animation actually started, once it has; else the begin time set.
    CFTimeInterval beginTime() const override;

    // A new custom animation with the same settings and the same block.
    std::shared_ptr<MOAnimation> copy() const override;

protected:
    const char* className() const override { return "MOCustomAnimation"; }
    // Only the two times: "; elapsedTime = ...; currentTime = ...;".
    void appendDescription(std::string& text, bool debug) const override;
    bool advance(const MOObject& target, CFTimeInterval currentTime,
                 CFTimeInterval elapsedTime) override;

private:
    AnimateBlock animate_;
    CFTimeInterval currentTime_ = 0;
    CFTimeInterval elapsedTime_ = 0;
};
