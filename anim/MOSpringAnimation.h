#pragma once

#include <memory>
#include <string_view>

#include "anim/MOPropertyAnimation.h"
#include "anim/MOSpringSolver.h"

// Moves a property to its end value as a damped spring: a mass on a spring of some
// tension with some friction, starting from the current value with the current velocity.
// Tune it by two perceptual settings, bounciness and speed (converted into tension,
// friction and mass), or by tension, friction and mass directly; whichever was set last
// wins (a new speed or bounciness replaces a tension set before it). The animation ends
// when the spring has come to rest within limits drawn from the property's threshold, and
// the end value is then written exactly.
//
// A NaN or infinite setting is ignored and logged, and so is a start, end or velocity value
// with such a component. A start or end value read from the target that is no number ends
// the spring at its end value in its first frame.
// Thread: main thread, or before attaching.
class MOSpringAnimation : public MOPropertyAnimation {
public:
    using Solver = MO::SpringSolver<MO::Vector4<double>>;

    MOSpringAnimation();
    static std::shared_ptr<MOSpringAnimation> animation();
    // A spring of the named property (MOAnimatableProperty::propertyWithName).
    static std::shared_ptr<MOSpringAnimation> animationWithPropertyNamed(std::string_view name);

    void setFromValue(const NSValue& value) override;
    void setToValue(const NSValue& value) override;

    // Value units per second; null while none was given (zero).
    NSValue velocity() const;
    void setVelocity(const NSValue& velocity);

    double springBounciness() const { return springBounciness_; }  // default 4
    void setSpringBounciness(double bounciness);
    double springSpeed() const { return springSpeed_; }  // default 12
    void setSpringSpeed(double speed);
    double dynamicsTension() const { return dynamicsTension_; }
    void setDynamicsTension(double tension);
    double dynamicsFriction() const { return dynamicsFriction_; }
    void setDynamicsFriction(double friction);
    double dynamicsMass() const { return dynamicsMass_; }
    void setDynamicsMass(double mass);

    const Solver& solver() const { return solver_; }

    // The perceptual settings as tension, friction and mass (null outputs are skipped),
    // and back. Non-finite inputs write nothing and are logged.
    static void convertBounciness(double bounciness, double speed, double* tension,
                                  double* friction, double* mass);
    static void convertTension(double tension, double friction, double* bounciness, double* speed);

    std::shared_ptr<MOAnimation> copy() const override;

protected:
    const char* className() const override { return "MOSpringAnimation"; }
    std::optional<NSValue> velocityForEvents() const override { return velocity(); }
    void appendDescription(std::string& text, bool debug) const override;
    void copySettingsTo(MOAnimation& copy) const override;

    bool isFinished() const override;
    bool step(const MOObject& target, CFTimeInterval time, CFTimeInterval dt) override;
    void reset(bool all) override;
    void thresholdDidChange() override;

private:
    void updatedBouncinessAndSpeed();
    void updateSolverDynamics();
    void markDynamicsSetDirectly();
    // Whether value, read as this animation's kind, is all finite numbers; logs it if not.
    bool acceptsValue(const NSValue& value, const char* name) const;

    Solver solver_;
    double springSpeed_ = 12;
    double springBounciness_ = 4;
    double dynamicsTension_ = 0;
    double dynamicsFriction_ = 0;
    double dynamicsMass_ = 0;
    bool dynamicsSetDirectly_ = false;
};
