#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "anim/MOAnimatableProperty.h"
#include "anim/MOAnimation.h"
#include "anim/MOValueTypes.h"
#include "anim/MOVector.h"
#include "platform/uikit/NSValue.h"

// An animation of one animatable property of its target, from a start value to an end
// value: the spring, basic and decay kinds supply only the step that moves the current
// value. Values are vectors of components (MOVector.h); a missing start or end value is
// read from the target when the animation starts. The animation tracks its current value,
// progress and velocity, tells the delegate when it passes progress markers and when it
// first reaches its end value, clamps and rounds, and writes each frame's value to the
// target, as it is or (additive) on top of what the target holds.
//
// The first value given (start, end or velocity) fixes the kind and the component count;
// a later value of another count raises NSException "Invalid value", a kind the engine
// cannot animate "Unsuported value", and a setter that raises changes nothing.
//
// Thread: main thread, or before attaching (MOAnimation.h).
class MOPropertyAnimation : public MOAnimation {
public:
    // Bits of clampMode.
    enum ClampMode : uint64_t { kClampNone = 0, kClampStart = 1, kClampEnd = 2, kClampBoth = 3 };

    // The animation comes to rest by its property's threshold. A property whose threshold is
    // 0 or less, or not a finite number, would never let a spring or a decay come to rest:
    // the animation logs it and uses kDefaultThreshold instead.
    static constexpr double kDefaultThreshold = 1.0;
    const std::shared_ptr<MOAnimatableProperty>& property() const { return property_; }
    void setProperty(std::shared_ptr<MOAnimatableProperty> property);

    // The values boxed as the kind they were given in; null while absent. A null start
    // or end is read from the target when the animation starts.
    NSValue fromValue() const;
    virtual void setFromValue(const NSValue& value);
    virtual NSValue toValue() const;
    // A new end value re-arms reach-to-value; a finished animation kept on its object runs
    // again towards it from where it stands.
    virtual void setToValue(const NSValue& value);

    // When not 0, written values are rounded to multiples of it (halves away from zero).
    double roundingFactor() const { return roundingFactor_; }
    void setRoundingFactor(double factor) { roundingFactor_ = factor; }
    // kClampStart: never beyond the start value; kClampEnd: never beyond the end value.
    uint64_t clampMode() const { return clampMode_; }
    void setClampMode(uint64_t mode) { clampMode_ = mode; }
    // Writes changes on top of the target's own value instead of absolute values.
    bool isAdditive() const { return additive_; }
    void setAdditive(bool additive) { additive_ = additive; }
    // Progress values (0..1) at which the delegate hears mo_animationDidReachProgress,
    // compared in single precision.
    const std::vector<double>& progressMarkers() const { return progressMarkers_; }
    void setProgressMarkers(std::vector<double> markers);

    // The current value, rounded, boxed; null before the start.
    NSValue currentValue() const;
    double progress() const { return progress_; }

protected:
    explicit MOPropertyAnimation(Type type) : MOAnimation(type) {}

    void appendDescription(std::string& text, bool debug) const override;
    void copySettingsTo(MOAnimation& copy) const override;

    bool isFinished() const override;
    void prepareToRun(bool started, const MOObject& target) override;
    void computeProgress() override;
    void notifyProgress() override;
    void reset(bool all) override;
    void writeCurrentValue(const MOObject& target, bool final) override;
    void finalizeProgress() override;
    void prepareToRepeat() override;
    // The property's threshold changed (a new property).
    virtual void thresholdDidChange();
    // No end value at the start of a run: read it from the target (decay computes its own).
    virtual void prepareToVector(const MOObject& target) { readObjectValue(toVector_, target); }

    // Reads the target's value through the property into slot (left alone without a read
    // block).
    void readObjectValue(MO::VectorRef& slot, const MOObject& target);
    void clampCurrentValue(uint64_t mode);
    void handleDidReachToValue();
    // Whether the value came to rest on the end value in the last two writes.
    bool hasConverged() const;
    // The components of the rounded current value into out (count max(4, valueCount_)).
    void roundedCurrentValue(std::span<CGFloat> out) const;
    // Converts a value a caller hands in, adopting the kind and count when unset; raises.
    MO::VectorRef unbox(const NSValue& value);
    size_t bufferSize() const { return valueCount_ > 4 ? valueCount_ : 4; }

    std::shared_ptr<MOAnimatableProperty> property_;
    MOValueType valueType_ = kMOValueUnknown;
    size_t valueCount_ = 0;
    MO::VectorRef fromVector_, toVector_, currentVector_;
    MO::VectorRef previousVector_, previousVector2_;  // the last two values written
    MO::VectorRef velocityVector_, originalVelocityVector_;
    MO::VectorRef distanceVector_;  // end minus the value at the start
    double roundingFactor_ = 0;
    uint64_t clampMode_ = kClampNone;
    std::vector<double> progressMarkers_;
    struct Marker {
        double progress;  // single precision, widened
        bool reached;
    };
    std::vector<Marker> markers_;
    size_t nextMarker_ = 0;
    double threshold_ = kDefaultThreshold;
    bool additive_ = false;
    bool reachedToValue_ = false;
};
