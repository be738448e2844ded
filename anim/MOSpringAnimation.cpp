/*
 * Moves the value as a damped spring: each step turns the distance to the end value and the
 * velocity into a solver state, advances it and turns the result back. The spring is set either by
 * bounciness and speed, which are converted, or by tension, friction and mass directly;
 * dynamicsSetDirectly_ remembers which. Both ways end in updateSolverDynamics, because the solver
 * holds its own copy of the numbers. Settings and values that are not finite are refused before
 * anything changes, and step deals with those that come in from the target.
 */
#include "anim/MOSpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/MOAnimationTracer.h"
#include "anim/MOMath.h"
#include "platform/foundation/NSLog.h"

namespace {

// Settings the spring cannot run with are refused with a line in the log.
bool acceptedSpringSetting(double value, const char* name) {
    // Only finiteness is asked for: zero and negative settings pass.
    if (std::isfinite(value)) return true;
    NSLog("MOSpringAnimation: ignoring %s %f", name, value);
    return false;
}

// A value with a component that is not a finite number would move the spring to NaN and
// keep it there, never at rest: start, end and velocity values are refused alike.
bool acceptedSpringValue(const MO::VectorRef& vector, const NSValue& value, const char* name) {
    // An absent vector passes, since it holds no component that could be wrong.
    if (!vector ||
        std::ranges::all_of(vector->values(), [](CGFloat v) { return std::isfinite(v); }))
        return true;
    NSLogString(std::string("MOSpringAnimation: ignoring ") + name + " " + value.description());
    return false;
}

bool finite(const MO::Vector4<double>& vector) {
    for (size_t i = 0; i < 4; ++i)
        if (!std::isfinite(vector[i])) return false;
    return true;
}

}  // namespace

MOSpringAnimation::MOSpringAnimation() : MOPropertyAnimation(kSpring) {
    // Inside the constructor this calls the spring's own version, which gives the solver the
    // default threshold while there is no property yet; the next line gives it the default
    // dynamics.
    thresholdDidChange();
    updatedBouncinessAndSpeed();
}

std::shared_ptr<MOSpringAnimation> MOSpringAnimation::animation() {
    return std::make_shared<MOSpringAnimation>();
}

std::shared_ptr<MOSpringAnimation> MOSpringAnimation::animationWithPropertyNamed(
    std::string_view name) {
    auto animation = MOSpringAnimation::animation();
    animation->setProperty(MOAnimatableProperty::propertyWithName(name));
    return animation;
}

NSValue MOSpringAnimation::velocity() const {
    return MOBoxVector(velocityVector_, valueType_, false);
}

// Read with the animation's kind and count, adopted only once the value is taken.
bool MOSpringAnimation::acceptsValue(const NSValue& value, const char* name) const {
    // Works on copies of the kind and count, so a refused first value does not fix them for the
    // values that follow.
    MOValueType type = valueType_;
    size_t count = valueCount_;
    const MO::VectorRef vector = MOUnboxObject(value, type, count, true);  // may raise
    return acceptedSpringValue(vector, value, name);
}

void MOSpringAnimation::setFromValue(const NSValue& value) {
    if (acceptsValue(value, "from value")) MOPropertyAnimation::setFromValue(value);
}

void MOSpringAnimation::setToValue(const NSValue& value) {
    if (acceptsValue(value, "to value")) MOPropertyAnimation::setToValue(value);
}

void MOSpringAnimation::setVelocity(const NSValue& velocity) {
    if (!acceptsValue(velocity, "velocity")) return;
    MO::VectorRef vector = unbox(velocity);
    // Compared with the velocity as the last step left it, not with the one first given.
    if (MO::equal(vector, velocityVector_)) return;
    // A separate copy, because step overwrites velocityVector_ in place and would change the
    // original with it.
    originalVelocityVector_ = MO::Vector::copy(vector);
    velocityVector_ = std::move(vector);
    if (auto* tracer = recordingTracer()) tracer->updateVelocity(velocity);
}

void MOSpringAnimation::setSpringBounciness(double bounciness) {
    if (!acceptedSpringSetting(bounciness, "bounciness")) return;
    // The same number still counts after tension, friction or mass was set directly, because the
    // dynamics no longer follow from it. The conversion then replaces all three, with mass going
    // back to 1.
    if (bounciness == springBounciness_ && !dynamicsSetDirectly_) return;
    springBounciness_ = bounciness;
    dynamicsSetDirectly_ = false;
    updatedBouncinessAndSpeed();
    if (auto* tracer = recordingTracer()) tracer->updateBounciness(static_cast<float>(bounciness));
}

void MOSpringAnimation::setSpringSpeed(double speed) {
    if (!acceptedSpringSetting(speed, "speed")) return;
    if (speed == springSpeed_ && !dynamicsSetDirectly_) return;
    springSpeed_ = speed;
    dynamicsSetDirectly_ = false;
    updatedBouncinessAndSpeed();
    if (auto* tracer = recordingTracer()) tracer->updateSpeed(static_cast<float>(speed));
}

void MOSpringAnimation::setDynamicsTension(double tension) {
    // Setting the present tension again leaves the animation in its bounciness and speed mode.
    if (!acceptedSpringSetting(tension, "tension") || tension == dynamicsTension_) return;
    dynamicsTension_ = tension;
    markDynamicsSetDirectly();
    if (auto* tracer = recordingTracer()) tracer->updateTension(static_cast<float>(tension));
}

void MOSpringAnimation::setDynamicsFriction(double friction) {
    if (!acceptedSpringSetting(friction, "friction") || friction == dynamicsFriction_) return;
    dynamicsFriction_ = friction;
    markDynamicsSetDirectly();
    if (auto* tracer = recordingTracer()) tracer->updateFriction(static_cast<float>(friction));
}

void MOSpringAnimation::setDynamicsMass(double mass) {
    if (!acceptedSpringSetting(mass, "mass") || mass == dynamicsMass_) return;
    dynamicsMass_ = mass;
    markDynamicsSetDirectly();
    if (auto* tracer = recordingTracer()) tracer->updateMass(static_cast<float>(mass));
}

void MOSpringAnimation::markDynamicsSetDirectly() {
    // Bounciness and speed keep their last numbers, now without effect, until one of their setters
    // is called.
    dynamicsSetDirectly_ = true;
    updateSolverDynamics();
}

void MOSpringAnimation::updatedBouncinessAndSpeed() {
    convertBounciness(springBounciness_, springSpeed_, &dynamicsTension_, &dynamicsFriction_,
                      &dynamicsMass_);
    updateSolverDynamics();
}

void MOSpringAnimation::updateSolverDynamics() {
    solver_.tension = dynamicsTension_;
    solver_.friction = dynamicsFriction_;
    solver_.mass = dynamicsMass_;
}

void MOSpringAnimation::convertBounciness(double bounciness, double speed, double* tension,
                                          double* friction, double* mass) {
    if (!acceptedSpringSetting(bounciness, "bounciness") || !acceptedSpringSetting(speed, "speed"))
        return;
    // Maps 0..34 (1.7 * 20) to 0..0.8 for bounciness and to 0.5..200 for speed, without clamping.
    // Speed 12 gives s = 0.5 + 12 / 34 * 199.5 = 70.91, and so a tension of 40.91 / 50 * 181 + 194
    // = 342.1.
    const double b = MO::mapFromUnit(MO::normalizeToRange(bounciness / 1.7, 0, 20), 0, 0.8);
    const double s = MO::mapFromUnit(MO::normalizeToRange(speed / 1.7, 0, 20), 0.5, 200);
    // Bounciness 0 gives exactly the no-bounce friction for this speed. At 34, b is 0.8 and the
    // mix 1.6 - 0.64 = 0.96, so only 4% of it remains. Friction therefore depends on speed too,
    // and a new speed needs the whole conversion.
    const double f = MO::easeOutQuadraticMix(b, MO::MOBouncy3NoBounce(s), 0.01);
    if (tension) *tension = (s - 30) / 50 * 181 + 194;
    if (friction) *friction = (f - 8) * 0.5 * 6 + 25;
    if (mass) *mass = 1;
}

void MOSpringAnimation::convertTension(double tension, double friction, double* bounciness,
                                       double* speed) {
    if (!acceptedSpringSetting(tension, "tension") || !acceptedSpringSetting(friction, "friction"))
        return;
    // Undoes the two linear steps at the end of convertBounciness: friction 25 gives f = 8 and
    // tension 194 gives s = 30.
    const double f = (friction - 25) / 6 * 2 + 8;
    const double s = (tension - 194) / 181 * 50 + 30;
    const double n = MO::MOBouncy3NoBounce(s);
    // The mix f = n + (2b - b^2)(0.01 - n), written as a quadratic in b. Its roots add up to 2, so
    // for n above 0.01 the second is the smaller one; with f = n they are 2 and 0, and 0 is taken:
    // no bounce.
    const auto [r1, r2] = MO::solveQuadraticRoots(n - 0.01, 2 * (0.01 - n), n - f);
    // 42.5 is 34 / 0.8, the way back from b to bounciness.
    if (bounciness) *bounciness = (r2 < 0.8 ? r2 : r1) * 42.5;
    if (speed) *speed = (s - 0.5) * (34 / 199.5);
}

void MOSpringAnimation::thresholdDidChange() {
    // The base has to settle threshold_ first, with its fallback for unusable ones, before the
    // solver gets it.
    MOPropertyAnimation::thresholdDidChange();
    solver_.setThreshold(threshold_);
}

void MOSpringAnimation::reset(bool all) {
    MOPropertyAnimation::reset(all);
    // Also reached through setToValue on a finished animation, so a run towards a new end begins
    // with a reset solver and the present settings.
    updateSolverDynamics();
    solver_.reset();
}

bool MOSpringAnimation::isFinished() const {
    if (MOPropertyAnimation::isFinished()) return true;
    // reset(false) keeps the last written values; until the solver has started they are not
    // consulted, as they belong to an earlier run.
    if (!solver_.started) return false;
    return hasConverged() || solver_.hasConverged();
}

// The solver works on the displacement from the end value: x = end - current, v = -velocity.
bool MOSpringAnimation::step(const MOObject& /*target*/, CFTimeInterval time, CFTimeInterval dt) {
    if (!currentVector_) return false;
    const MO::Vector4<double> end = MO::vector4Of(toVector_);
    // With an end of 100, a current of 30 and a velocity of 50, x is 70 and v is -50: the
    // displacement shrinks as the value grows. The signs are turned back after the solver has
    // advanced.
    MO::SolverState<MO::Vector4<double>> state{end - currentVector_->vector4(),
                                               -MO::vector4Of(velocityVector_)};
    solver_.advance(state, time - startTime_, dt);
    if (!finite(state.x) || !finite(state.v)) {
        // A start or end value read from the target that is no number: the spring cannot
        // move from it, so it comes to rest on its end value at once, as after a long gap.
        solver_.lastState = {};
        // The solver's remembered values are cleared along with the local state, so that nothing
        // non-finite is carried into the next frame.
        solver_.lastAcceleration = {};
        state = {};
    }
    const MO::Vector4<double> current = end - state.x, velocity = -state.v;
    // The solver's state has four components, so the spring moves no more than that.
    const size_t n = std::min<size_t>(valueCount_, 4);
    for (size_t i = 0; i < n && i < currentVector_->count(); ++i) (*currentVector_)[i] = current[i];
    if (velocityVector_)
        for (size_t i = 0; i < n && i < velocityVector_->count(); ++i)
            (*velocityVector_)[i] = velocity[i];
    // Only the position is clamped. The velocity stays, so the next step starts at the limit with
    // its speed intact.
    clampCurrentValue(clampMode_);
    return true;
}

void MOSpringAnimation::appendDescription(std::string& text, bool debug) const {
    MOPropertyAnimation::appendDescription(text, debug);
    if (!debug) return;
    char settings[1400];  // room for three doubles in %f
    // Shows whichever settings the dynamics really come from.
    if (!dynamicsSetDirectly_)
        std::snprintf(settings, sizeof settings, "; bounciness = %f; speed = %f", springBounciness_,
                      springSpeed_);
    else
        std::snprintf(settings, sizeof settings, "; dynamics = (tension:%f, friction:%f, mass:%f)",
                      dynamicsTension_, dynamicsFriction_, dynamicsMass_);
    text += settings;
}

std::shared_ptr<MOAnimation> MOSpringAnimation::copy() const {
    auto animation = MOSpringAnimation::animation();
    copySettingsTo(*animation);
    return animation;
}

void MOSpringAnimation::copySettingsTo(MOAnimation& copy) const {
    MOPropertyAnimation::copySettingsTo(copy);
    auto& c = static_cast<MOSpringAnimation&>(copy);
    c.velocityVector_ = MO::Vector::copy(velocityVector_);
    // Taken from the present velocity, so a copy made in mid-run starts with the speed of that
    // moment.
    c.originalVelocityVector_ = MO::Vector::copy(velocityVector_);
    c.springBounciness_ = springBounciness_;
    c.springSpeed_ = springSpeed_;
    c.dynamicsTension_ = dynamicsTension_;
    c.dynamicsFriction_ = dynamicsFriction_;
    c.dynamicsMass_ = dynamicsMass_;
    c.dynamicsSetDirectly_ = dynamicsSetDirectly_;
    // The fields were assigned without their setters, which keeps the mode flag as copied but
    // leaves the solver to be updated here.
    c.updateSolverDynamics();
}
