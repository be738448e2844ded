#pragma once

#include <memory>
#include <string_view>

#include "anim/MOPropertyAnimation.h"

// Lets a property coast from a velocity to rest, the velocity shrinking by a constant
// factor (the deceleration) every millisecond, as a flicked view does. The caller gives a
// property, a velocity and optionally a start value; the animation works out how long the
// motion lasts (until the fastest component has slowed to 5 x the property's threshold)
// and where it ends, and each frame moves the value and lowers the velocity. The value
// never passes the computed end. The end value cannot be set: it is computed.
//
// The computed duration and end value are kept until the start value, the velocity or the
// deceleration changes. The steps keep the single-precision roundings of the platform's
// decay, so positions match it to the last float.
//
// Velocities may be numbers, points, sizes, rectangles, edge insets or colours, in value
// units per second; one of no such kind, or with a component that is not a finite number
// or is faster than the steps' single precision can carry (above about 1e34 units per
// second), is logged and dropped (the velocity before it stays), one of another component
// count than the animation's values raises NSException "Invalid value".
// Thread: main thread, or before attaching (MOAnimation.h).
class MODecayAnimation : public MOPropertyAnimation {
public:
    MODecayAnimation() : MOPropertyAnimation(kDecay) {}
    static std::shared_ptr<MODecayAnimation> animation();
    // An animation of the named property (MOAnimatableProperty::propertyWithName).
    static std::shared_ptr<MODecayAnimation> animationWithPropertyNamed(std::string_view name);

    // The velocity now (lowered as the motion runs); null while there is none.
    NSValue velocity() const;
    void setVelocity(const NSValue& velocity);
    // The velocity as the caller last gave it, kept while the motion lowers velocity().
    NSValue originalVelocity() const;
    // originalVelocity() negated, of the same kind (an int number stays an integer); null
    // for a colour or no velocity. An autoreversing decay runs back with it.
    NSValue reversedVelocity() const;

    // The factor by which the velocity shrinks per millisecond; default 0.998. A factor
    // outside 0 < d < 1 would never stop or would not move, and is ignored and logged.
    double deceleration() const { return deceleration_; }
    void setDeceleration(double deceleration);

    // Seconds until rest, computed first if needed; 0 when there is no motion.
    CFTimeInterval duration() const;
    // The computed end value, computed first if needed; null without a start value.
    NSValue toValue() const override;
    // Ignored, with a line in the log: the end value is computed.
    void setToValue(const NSValue& value) override;
    // Sets the start value and drops the computed values.
    void setFromValue(const NSValue& value) override;

    std::shared_ptr<MOAnimation> copy() const override;

protected:
    const char* className() const override { return "MODecayAnimation"; }
    void appendDescription(std::string& text, bool debug) const override;
    void copySettingsTo(MOAnimation& copy) const override;
    std::optional<NSValue> velocityForEvents() const override { return velocity(); }

    bool isFinished() const override;
    bool step(const MOObject& target, CFTimeInterval time, CFTimeInterval dt) override;
    void prepareToVector(const MOObject& target) override;
    void prepareToRepeat() override;

private:
    // Computes the duration and end value when there is no end value.
    void ensureComputedProperties();
    void invalidateComputedProperties();
    void computeDuration();
    void computeToValue();

    double deceleration_ = 0.998;
    CFTimeInterval duration_ = 0;  // 0: not computed
};
