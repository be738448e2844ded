#include "anim/MODecayAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "anim/MOAnimationTracer.h"
#include "platform/foundation/NSLog.h"

// How a decay moves. Over a span dt (seconds) with deceleration d, the velocity (units per
// second) is multiplied by c = d^(1000 dt) and the value grows by k x velocity / 1000,
// k = (1 - c) d / (1 - d): the sum of the geometric series of per-millisecond steps. The
// roundings to single precision are those of the platform's decay, kept so that positions
// agree with it to the last float.
//  (1) The end value is this step over the whole duration, from the current value (or the
//      start value before the run), with a copy of the velocity.
//  (2) The duration is when the fastest component's speed has fallen to 5 x threshold;
//      components of 0 never decide, and a speed already below gives 0.
//  (3) The computed duration and end value are dropped together, whenever the start
//      value, the velocity or the deceleration changes.
//  (4) Every single-precision figure of a step stays finite: the step's largest factor k is
//      d / (1 - d), below 2^25 for any deceleration whose float is below 1 (one whose float
//      is 1 gives k = 0), so a speed per millisecond of at most FLT_MAX / 2^25 (about 1e34
//      units a second) never overflows. A faster velocity is refused as a NaN one is, so
//      that no deceleration set before or after it can make a step overflow.

namespace {

using MO::Vector;
using MO::VectorRef;

// The velocity kinds a decay takes, in the order they are tried (a colour is found apart).
constexpr MOValueType kDecayVelocityTypes[] = {
    kMOValuePoint, kMOValueInteger, kMOValueFloat, kMOValueRect, kMOValueSize, kMOValueEdgeInsets,
};

// The fastest speed per millisecond, narrowed to a float, that a velocity may have (4).
constexpr float kMaxSpeedPerMillisecond = std::numeric_limits<float>::max() / 33554432.0f;  // 2^25

// Whether every step of the component stays finite (4); false for NaN and infinities too.
bool isSteppable(CGFloat velocity) {
    return std::fabs(static_cast<float>(velocity / 1000)) <= kMaxSpeedPerMillisecond;
}

void decayStep(std::span<CGFloat> values, std::span<CGFloat> velocities, double dt,
               double deceleration) {
    const float c = std::pow(static_cast<float>(deceleration), static_cast<float>(1000 * dt));
    const float k =
        static_cast<float>(static_cast<double>(1.0f - c) * deceleration / (1 - deceleration));
    const size_t n = std::min(values.size(), velocities.size());
    for (size_t i = 0; i < n; ++i) {
        const float perMillisecond = static_cast<float>(velocities[i] / 1000);
        velocities[i] = static_cast<double>(c * perMillisecond) * 1000;
        values[i] += static_cast<double>(k * perMillisecond);
    }
}

// -x as an integer, as the platform negates an integer number (truncated; out of range
// saturates rather than overflowing).
long long negatedInteger(double x) {
    constexpr double kLimit = 9.2e18;
    if (std::isnan(x)) return 0;
    if (x >= kLimit) return -std::numeric_limits<long long>::max();
    if (x <= -kLimit) return std::numeric_limits<long long>::max();
    return -static_cast<long long>(x);
}

}  // namespace

std::shared_ptr<MODecayAnimation> MODecayAnimation::animation() {
    return std::make_shared<MODecayAnimation>();
}

std::shared_ptr<MODecayAnimation> MODecayAnimation::animationWithPropertyNamed(
    std::string_view name) {
    auto animation = MODecayAnimation::animation();
    animation->setProperty(MOAnimatableProperty::propertyWithName(name));
    return animation;
}

NSValue MODecayAnimation::velocity() const {
    return MOBoxVector(velocityVector_, valueType_, false);
}

NSValue MODecayAnimation::originalVelocity() const {
    return MOBoxVector(originalVelocityVector_, valueType_, false);
}

NSValue MODecayAnimation::reversedVelocity() const {
    if (!originalVelocityVector_) return {};
    const Vector& v = *originalVelocityVector_;
    const auto negated = [&] {
        Vector copy = v;
        for (CGFloat& component : copy.values()) component = -component;
        return copy;
    };
    switch (valueType_) {
        case kMOValueInteger:
            return NSValue::numberWithInteger(negatedInteger(v[0]));
        case kMOValueFloat:
            return NSValue::numberWithDouble(-v[0]);
        case kMOValuePoint:
            return NSValue::valueWithCGPoint(negated().cgPoint());
        case kMOValueSize:
            return NSValue::valueWithCGSize(negated().cgSize());
        case kMOValueRect:
            return NSValue::valueWithCGRect(negated().cgRect());
        case kMOValueEdgeInsets:
            return NSValue::valueWithUIEdgeInsets(negated().uiEdgeInsets());
        default:
            return {};
    }
}

void MODecayAnimation::setVelocity(const NSValue& velocity) {
    if (MOValueTypeOfObject(velocity, kDecayVelocityTypes) == kMOValueUnknown) {
        NSLogString("Invalid velocity value for the decayAnimation: " + velocity.description());
        return;
    }
    // Read with the animation's kind and count, adopted only once the velocity is taken.
    MOValueType type = valueType_;
    size_t count = valueCount_;
    VectorRef vector = MOUnboxObject(velocity, type, count, true);  // may raise "Invalid value"
    if (vector && !std::ranges::all_of(vector->values(), isSteppable)) {
        // A speed that is not a finite number never slows to rest and moves to NaN; one
        // too fast for single precision moves to infinity, or never ends (4).
        NSLogString("Invalid velocity value for the decayAnimation: " + velocity.description());
        return;
    }
    valueType_ = type;
    valueCount_ = count;
    if (MO::equal(vector, velocityVector_)) return;
    originalVelocityVector_ = Vector::copy(vector);
    velocityVector_ = std::move(vector);
    if (auto* tracer = recordingTracer()) tracer->updateVelocity(velocity);
    invalidateComputedProperties();
    if (active_ && paused_) {  // finished and kept: coast again from where it stands
        fromVector_ = nullptr;
        paused_ = false;
        reset(false);
    }
}

void MODecayAnimation::setDeceleration(double deceleration) {
    if (!(deceleration > 0 && deceleration < 1)) {
        NSLog("MODecayAnimation: ignoring deceleration %f", deceleration);
        return;
    }
    if (deceleration == deceleration_) return;
    deceleration_ = deceleration;
    invalidateComputedProperties();
}

CFTimeInterval MODecayAnimation::duration() const {
    // The computed values are a cache: asking for them changes nothing a caller can see.
    const_cast<MODecayAnimation*>(this)->ensureComputedProperties();
    return duration_;
}

NSValue MODecayAnimation::toValue() const {
    const_cast<MODecayAnimation*>(this)->ensureComputedProperties();
    return MOPropertyAnimation::toValue();
}

void MODecayAnimation::setToValue(const NSValue& /*value*/) {
    NSLogString("ignoring to value on decay animation " + description());
}

void MODecayAnimation::setFromValue(const NSValue& value) {
    MOPropertyAnimation::setFromValue(value);
    invalidateComputedProperties();
}

void MODecayAnimation::ensureComputedProperties() {
    if (toVector_) return;
    computeDuration();
    computeToValue();
}

void MODecayAnimation::invalidateComputedProperties() {  // (3)
    toVector_ = nullptr;
    distanceVector_ = nullptr;  // measured towards the old end
    duration_ = 0;
}

void MODecayAnimation::computeDuration() {  // (2)
    const MO::Vector4<double> velocity = MO::vector4Of(velocityVector_);
    const double slowest = 5 * threshold_ / 1000;
    double longest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < 4; ++i) {
        const double a =
            std::log(std::fabs(slowest / (velocity[i] / 1000))) / (1000 * std::log(deceleration_));
        if (a > longest) longest = a;  // a NaN never wins
    }
    duration_ = longest > 0 ? longest : 0;
}

void MODecayAnimation::computeToValue() {  // (1)
    const VectorRef& start = currentVector_ ? currentVector_ : fromVector_;
    if (!start) return;
    if (duration_ == 0) computeDuration();
    VectorRef end = Vector::copy(start);
    MO::Vector4<double> velocity = MO::vector4Of(velocityVector_);
    decayStep(end->values(), velocity.v, duration_, deceleration_);
    toVector_ = std::move(end);
}

bool MODecayAnimation::isFinished() const {
    if (MOPropertyAnimation::isFinished()) return true;
    const double slowest = 5 * threshold_;
    for (size_t i = 0; i < valueCount_; ++i) {
        const CGFloat v =
            velocityVector_ && i < velocityVector_->count() ? (*velocityVector_)[i] : 0;
        if (!(std::fabs(v) < slowest)) return false;
    }
    return true;
}

bool MODecayAnimation::step(const MOObject& /*target*/, CFTimeInterval /*time*/,
                            CFTimeInterval dt) {
    if (!currentVector_) return false;
    if (velocityVector_)
        decayStep(currentVector_->values(), velocityVector_->values(), dt, deceleration_);
    clampCurrentValue(clampMode_ | kClampEnd);
    return true;
}

void MODecayAnimation::prepareToVector(const MOObject& /*target*/) { ensureComputedProperties(); }

// Before a repetition: the next run coasts on from where this one ended, with the velocity
// the caller gave, or, under autoreverse, back with that velocity reversed.
void MODecayAnimation::prepareToRepeat() {
    ensureComputedProperties();
    const VectorRef end = toVector_;
    fromVector_ = Vector::copy(end);
    invalidateComputedProperties();
    if (autoreverses_) {
        if (auto* tracer = recordingTracer()) tracer->autoreversed();
        setVelocity(reversedVelocity());
    } else {
        setVelocity(originalVelocity());
    }
}

void MODecayAnimation::appendDescription(std::string& text, bool debug) const {
    MOPropertyAnimation::appendDescription(text, debug);
    char settings[400];  // room for any double in %f
    if (duration_ != 0) {
        std::snprintf(settings, sizeof settings, "; duration = %f", duration_);
        text += settings;
    }
    if (deceleration_ != 0) {
        std::snprintf(settings, sizeof settings, "; deceleration = %f", deceleration_);
        text += settings;
    }
}

std::shared_ptr<MOAnimation> MODecayAnimation::copy() const {
    auto animation = MODecayAnimation::animation();
    copySettingsTo(*animation);
    return animation;
}

void MODecayAnimation::copySettingsTo(MOAnimation& copy) const {
    MOPropertyAnimation::copySettingsTo(copy);
    auto& c = static_cast<MODecayAnimation&>(copy);
    c.invalidateComputedProperties();  // the copy computes its own
    if (originalVelocityVector_) c.setVelocity(originalVelocity());
    c.setDeceleration(deceleration_);
}
