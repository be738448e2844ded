#pragma once

#include <optional>

namespace detail {

// The motion of a scroll view along one axis, in content-offset points and milliseconds.
//
// Deceleration: each millisecond the velocity is multiplied by the deceleration rate and
// added to the position, so a release at velocity v (points per millisecond) comes to rest
// v * rate / (1 - rate) points further on (projectedDistance). A motion aimed at a chosen
// resting point (a page, a layout's snap point) starts with the velocity whose projection
// ends exactly there.
// Edges: past the end of its range the position is pulled back by a critically damped
// spring towards the nearest edge, read afresh every millisecond (so an inset that changes
// meanwhile moves the edge the spring pulls to); without bouncing it stops at the edge.
// Rubber band: while the finger drags past an edge the content follows by a shrinking
// share of the overshoot (rubberBand), never reaching one bounds length.
namespace scroll {

inline constexpr double kRubberBandCoefficient = 0.55;
// Spring stiffness of the bounce back (per millisecond, critically damped).
inline constexpr double kBounceOmega = 0.015;
// A motion ends when what is left of it is less than this many points.
inline constexpr double kRestDistance = 0.5;
// ...and, bouncing, once the speed is below this (points per millisecond).
inline constexpr double kRestVelocity = 0.02;

// How far the content is shown past an edge when the finger is overshoot points past it,
// for a scroll view dimension points long.
double rubberBand(double overshoot, double dimension);
// The finger's overshoot that shows the content shown points past the edge.
double rubberBandInverse(double shown, double dimension);
// Where a release at velocity comes to rest, relative to the release point.
double projectedDistance(double velocity, double rate);
// The release velocity that comes to rest distance points away.
double velocityForDistance(double distance, double rate);

class AxisMotion {
public:
    enum class Phase { Decelerating, Bouncing, Resting };

    AxisMotion() = default;
    // Starts from position with velocity. restingPoint, when given, is where the motion
    // must stop: the velocity is replaced by the one that projects exactly there.
    AxisMotion(double position, double velocity, double rate, std::optional<double> restingPoint);

    // One millisecond within the range [low, high] as it is now.
    void step(double low, double high, bool bounces);

    double position() const { return position_; }
    double velocity() const { return velocity_; }
    Phase phase() const { return phase_; }
    bool isResting() const { return phase_ == Phase::Resting; }
    // Moves the motion by delta (content that shifted under it).
    void shift(double delta);

private:
    void decelerate(double low, double high, bool bounces);
    void bounce(double low, double high);

    double position_ = 0;
    double velocity_ = 0;
    double rate_ = 0.998;
    double target_ = 0;  // where the deceleration comes to rest
    Phase phase_ = Phase::Resting;
};

}  // namespace scroll
}  // namespace detail
