#pragma once

#include <cmath>
#include <cstddef>

#include "anim/MOVector.h"

namespace MO {

// Position and velocity of the spring's mass (the displacement from the end value).
template <class V>
struct SolverState {
    V x, v;
};

template <class V>
struct SolverDerivative {
    V dx, dv;
};

// A damped spring, a = -(k/m) x - (b/m) v, integrated with fourth-order Runge-Kutta in
// fixed steps of about a millisecond. The time not yet stepped carries over to the next
// advance, and the result is interpolated between the last two steps, so frames of any
// length move the spring smoothly. Works on fixed-size vectors: allocates nothing.
// A plain value; main thread, with its animation.
template <class V>
class SpringSolver {
public:
    // The single-precision 0.001 widened: 0.0010000000474974513 s.
    static constexpr double kStep = static_cast<double>(0.001f);
    // A frame gap longer than this puts the spring at rest.
    static constexpr double kMaxFrameGap = 30;

    double tension = 1, friction = 1, mass = 1;
    // Rest limits: |x| per component, |v|^2, |a|^2 (those of threshold 1).
    double positionLimit = 0.5, velocityLimit = 25, accelerationLimit = 625;
    double accumulator = 0;  // simulated seconds not yet stepped
    SolverState<V> lastState{};
    V lastAcceleration{};
    bool started = false;

    // Limits for a value whose smallest change that matters is threshold.
    void setThreshold(double threshold) {
        positionLimit = 0.5 * threshold;
        velocityLimit = 25 * threshold;
        accelerationLimit = 625 * threshold * threshold;
    }

    // Forgets the motion (not the settings).
    void reset() {
        accumulator = 0;
        lastState = {};
        lastAcceleration = {};
        started = false;
    }

    // Moves state on by dt seconds from time t.
    void advance(SolverState<V>& state, double t, double dt) {
        started = true;
        if (dt > kMaxFrameGap) {
            lastState = {};
            lastAcceleration = {};
            return;
        }
        accumulator += dt;
        SolverState<V> previous = state, current = state;
        while (accumulator >= kStep) {
            previous = current;
            integrate(current, t, kStep);
            t += kStep;
            accumulator -= kStep;
        }
        const double alpha = accumulator / kStep;
        state.x = current.x * alpha + previous.x * (1 - alpha);
        state.v = current.v * alpha + previous.v * (1 - alpha);
        lastState = state;
    }

    // At rest: close to the end, slow, and hardly accelerating.
    bool hasConverged() const {
        if (!started) return false;
        for (size_t i = 0; i < 4; ++i)
            if (!(std::fabs(lastState.x[i]) < positionLimit)) return false;
        return lastState.v.squaredNorm() < velocityLimit &&
               lastAcceleration.squaredNorm() < accelerationLimit;
    }

private:
    V acceleration(const SolverState<V>& state) const {
        return state.x * (-tension / mass) - state.v * (friction / mass);
    }

    SolverDerivative<V> evaluate(const SolverState<V>& initial, double dt,
                                 const SolverDerivative<V>& d) const {
        const SolverState<V> moved{initial.x + d.dx * dt, initial.v + d.dv * dt};
        return {moved.v, acceleration(moved)};
    }

    void integrate(SolverState<V>& state, double /*t*/, double dt) {
        const SolverDerivative<V> a{state.v, acceleration(state)};
        const SolverDerivative<V> b = evaluate(state, dt * 0.5, a);
        const SolverDerivative<V> c = evaluate(state, dt * 0.5, b);
        const SolverDerivative<V> d = evaluate(state, dt, c);
        const V dxdt = (a.dx + (b.dx + c.dx) * 2.0 + d.dx) / 6.0;
        const V dvdt = (a.dv + (b.dv + c.dv) * 2.0 + d.dv) / 6.0;
        state.x += dxdt * dt;
        state.v += dvdt * dt;
        lastAcceleration = dvdt;
    }
};

}  // namespace MO
