#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/CAMediaTimingFunction.h"
#include "platform/uikit/NSValue.h"

class CALayer;
class CAAnimation;

// What an animation does outside its active time.
inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

// Hears an animation start and stop. Optional methods with empty defaults.
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    // When the animation's begin time is reached.
    virtual void animationDidStart(const std::shared_ptr<CAAnimation>& /*animation*/) {}
    // Once: finished is true when it ran to its end, false when it was removed first (by
    // removeAnimationForKey, by another animation added under its key, or because its layer
    // went away).
    virtual void animationDidStop(const std::shared_ptr<CAAnimation>& /*animation*/,
                                  bool /*finished*/) {}
};

// An animation of layer properties over time (the platform's CAAnimation with its
// CAMediaTiming properties). Animations are values until they are added to a layer:
// CALayer::addAnimation adds a copy, so changing an animation after adding it has no
// effect on the running one.
//
// Time: an animation's times are seconds on the kit's clock (CACurrentMediaTime). A begin
// time of 0 when added means "now". A duration of 0 means the platform's default, 0.25 s.
// Lifetime: as on the platform, an animation holds its delegate strongly, and lets go of it
// once it has stopped.
// Thread: main thread.
class CAAnimation : public std::enable_shared_from_this<CAAnimation> {
public:
    static constexpr double kDefaultDuration = 0.25;

    virtual ~CAAnimation() = default;
    // A new animation with the same settings (the delegate is shared).
    virtual std::shared_ptr<CAAnimation> copy() const = 0;

    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }
    float speed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double offset) { timeOffset_ = offset; }
    // How many times the animation runs (fractions allowed; infinity: for ever; 0: once).
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count) { repeatCount_ = count; }
    // How long it repeats, in seconds; overrides repeatCount when above 0.
    double repeatDuration() const { return repeatDuration_; }
    void setRepeatDuration(double duration) { repeatDuration_ = duration; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
    const std::string& fillMode() const { return fillMode_; }
    void setFillMode(std::string mode) { fillMode_ = std::move(mode); }
    // Null: linear.
    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timing_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) { timing_ = std::move(f); }
    const std::shared_ptr<CAAnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<CAAnimationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Whether the layer drops the animation when it has run to its end (default true);
    // with false it stays, and with a forwards fill its end value keeps showing.
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }

    // The duration used: duration(), or 0.25 s when that is 0 or less.
    double effectiveDuration() const { return duration_ > 0 ? duration_ : kDefaultDuration; }
    // Seconds from begin to end, in the time of whatever holds the animation (a layer or a
    // group): infinity for an endless one or a speed of 0 or less.
    double activeDurationInParent() const;
    // Where the animation stands at parentTime (a layer's time or a group's local time):
    // false when it has no effect then (before its begin without a backwards fill, after
    // its end without a forwards fill). progress is the curve's output (0...1, outside it
    // for an overshooting curve), iteration the number of completed repeats.
    bool progressAt(double parentTime, double* progress, double* iteration) const;

    // Sets the animated values onto a presentation layer at parentTime, over what earlier
    // animations left there.
    virtual void applyTo(CALayer& presentation, double parentTime) const = 0;

    // For the toolkit's view animations: whether the views it animates ignore touches
    // while it runs (true unless the animation allowed user interaction).
    bool blocksUserInteraction() const { return blocksInteraction_; }
    void setBlocksUserInteraction(bool blocks) { blocksInteraction_ = blocks; }
    // For the kit's actions: when a basic animation run as an action has no values, it
    // starts from the presentation value before the change (true, implicit animations and
    // views animating from the current state) or from the model value before it.
    bool beginsFromCurrentState() const { return fromCurrentState_; }
    void setBeginsFromCurrentState(bool current) { fromCurrentState_ = current; }

protected:
    CAAnimation() = default;
    CAAnimation(const CAAnimation&) = default;
    CAAnimation& operator=(const CAAnimation&) = default;

private:
    double beginTime_ = 0;
    double duration_ = 0;
    float speed_ = 1;
    double timeOffset_ = 0;
    float repeatCount_ = 0;
    double repeatDuration_ = 0;
    bool autoreverses_ = false;
    std::string fillMode_ = kCAFillModeRemoved;
    std::shared_ptr<CAMediaTimingFunction> timing_;
    std::shared_ptr<CAAnimationDelegate> delegate_;
    bool removedOnCompletion_ = true;
    bool blocksInteraction_ = false;
    bool fromCurrentState_ = true;
};

// An animation of one layer property named by a key path ("opacity", "position.x",
// "transform.rotation.z", "strokeEnd"...; CALayer::valueForKeyPath lists them).
class CAPropertyAnimation : public CAAnimation {
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    // Values are added to the property's underlying value rather than replacing it.
    bool isAdditive() const { return additive_; }
    void setAdditive(bool additive) { additive_ = additive; }
    // Each repeat starts where the previous one ended.
    bool isCumulative() const { return cumulative_; }
    void setCumulative(bool cumulative) { cumulative_ = cumulative; }

protected:
    CAPropertyAnimation() = default;
    CAPropertyAnimation(const CAPropertyAnimation&) = default;

private:
    std::string keyPath_;
    bool additive_ = false;
    bool cumulative_ = false;
};

// Moves a property between two values. Of fromValue, toValue and byValue, set at most two:
// from and to, from and by (to = from + by), by and to (from = to - by), only from (to the
// underlying value), only to (from the underlying value), only by (underlying value to
// underlying + by). The underlying value is the layer's model value with the earlier
// animations applied.
class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    static std::shared_ptr<CABasicAnimation> animation() { return animationWithKeyPath({}); }

    const NSValue& fromValue() const { return from_; }
    void setFromValue(NSValue value) { from_ = std::move(value); }
    const NSValue& toValue() const { return to_; }
    void setToValue(NSValue value) { to_ = std::move(value); }
    const NSValue& byValue() const { return by_; }
    void setByValue(NSValue value) { by_ = std::move(value); }

    std::shared_ptr<CAAnimation> copy() const override;
    void applyTo(CALayer& presentation, double parentTime) const override;

    // The value at a progress over the given underlying value.
    NSValue valueAt(double progress, double iteration, const NSValue& underlying) const;

    CABasicAnimation() = default;
    CABasicAnimation(const CABasicAnimation&) = default;

private:
    NSValue from_, to_, by_;
};

// Runs several animations together on the same layer; their times are relative to the
// group's begin, and the group's duration cuts them off.
class CAAnimationGroup : public CAAnimation {
public:
    static std::shared_ptr<CAAnimationGroup> animation() {
        return std::make_shared<CAAnimationGroup>();
    }
    const std::vector<std::shared_ptr<CAAnimation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<CAAnimation>> animations) {
        animations_ = std::move(animations);
    }

    std::shared_ptr<CAAnimation> copy() const override;
    void applyTo(CALayer& presentation, double parentTime) const override;

    CAAnimationGroup() = default;
    CAAnimationGroup(const CAAnimationGroup&) = default;

private:
    std::vector<std::shared_ptr<CAAnimation>> animations_;
};
