/*
 * Moves one scroll axis a millisecond at a time and converts between finger travel, shown travel,
 * velocity and distance. An AxisMotion starts out decelerating; step() passes it to the spring
 * once it lies outside the range, or stops it at the edge when bouncing is off. Both paths end in
 * Resting, where further steps change nothing.
 */
#include "platform/uikit/detail/ScrollPhysics.h"

#include <algorithm>
#include <cmath>

namespace detail::scroll {

// The share shrinks as the drag grows: 100 points past the edge of a 400-point view show as 22000
// / 455, about 48.
double rubberBand(double overshoot, double dimension) {
    if (dimension <= 0) return 0;
    const double x = std::fabs(overshoot);
    const double shown =
        x * dimension * kRubberBandCoefficient / (dimension + kRubberBandCoefficient * x);
    return std::copysign(shown, overshoot);
}

double rubberBandInverse(double shown, double dimension) {
    if (dimension <= 0) return 0;
    // Never quite a whole dimension: keep the inverse finite.
    const double f = std::min(std::fabs(shown), dimension * 0.999);
    const double x = f * dimension / (kRubberBandCoefficient * (dimension - f));
    return std::copysign(x, shown);
}

// Sums the velocities still to come, v * rate + v * rate² and so on, so rate must be below 1. At
// 0.998 a velocity of 1 travels 499 points.
double projectedDistance(double velocity, double rate) { return velocity * rate / (1 - rate); }

double velocityForDistance(double distance, double rate) { return distance * (1 - rate) / rate; }

// The rate is clamped below 1 and well above 0 because both projections divide by 1 - rate or by
// rate. They use the clamped rate_, the one step() applies.
AxisMotion::AxisMotion(double position, double velocity, double rate,
                       std::optional<double> restingPoint)
    : position_(position), rate_(std::clamp(rate, 0.5, 0.9999)) {
    if (restingPoint) {
        target_ = *restingPoint;
        velocity_ = velocityForDistance(target_ - position_, rate_);
    } else {
        velocity_ = velocity;
        target_ = position_ + projectedDistance(velocity_, rate_);
    }
    phase_ = Phase::Decelerating;
}

void AxisMotion::shift(double delta) {
    position_ += delta;
    // The target moves along with the position, so the distance left and the velocity still agree.
    target_ += delta;
}

void AxisMotion::step(double low, double high, bool bounces) {
    // An inverted range collapses to low, which also keeps the bounds valid for std::clamp.
    if (high < low) high = low;
    switch (phase_) {
        case Phase::Decelerating:
            if (position_ < low || position_ > high) {
                // Released past an edge (or the edge moved past us): go back to it.
                if (!bounces) {
                    position_ = std::clamp(position_, low, high);
                    velocity_ = 0;
                    phase_ = Phase::Resting;
                    return;
                }
                // The velocity is kept, so the spring starts from the speed of the release.
                phase_ = Phase::Bouncing;
                bounce(low, high);
                return;
            }
            decelerate(low, high, bounces);
            return;
        case Phase::Bouncing:
            bounce(low, high);
            return;
        case Phase::Resting:
            return;
    }
}

void AxisMotion::decelerate(double low, double high, bool bounces) {
    velocity_ *= rate_;
    position_ += velocity_;
    if (position_ < low || position_ > high) {
        if (!bounces) {
            position_ = std::clamp(position_, low, high);
            velocity_ = 0;
            phase_ = Phase::Resting;
        } else {
            phase_ = Phase::Bouncing;
        }
        return;
    }
    // What is left of the way is the projection of the current velocity.
    if (std::fabs(projectedDistance(velocity_, rate_)) < kRestDistance) {
        // Lands on the target itself, closing the last half point. The target can lie just outside
        // the range while the position is still inside: target 100.3 with high 100 rests at 100.
        position_ = std::clamp(target_, low, high);
        velocity_ = 0;
        phase_ = Phase::Resting;
    }
}

void AxisMotion::bounce(double low, double high) {
    // The range may have grown to include the position since the last step; the motion then rests
    // where it is.
    if (position_ >= low && position_ <= high) {
        velocity_ = 0;
        phase_ = Phase::Resting;
        return;
    }
    const double edge = position_ < low ? low : high;
    const double before = position_ - edge;
    const double accel = -kBounceOmega * kBounceOmega * before - 2 * kBounceOmega * velocity_;
    velocity_ += accel;
    position_ += velocity_;
    const double after = position_ - edge;
    // A change of sign means this step crossed the edge, so the motion is put on the edge instead
    // of running on into the content.
    if ((before < 0) != (after < 0) ||
        (std::fabs(after) < kRestDistance && std::fabs(velocity_) < kRestVelocity)) {
        position_ = edge;
        velocity_ = 0;
        phase_ = Phase::Resting;
    }
}

}  // namespace detail::scroll
