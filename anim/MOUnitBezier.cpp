#include "anim/MOUnitBezier.h"

#include <cmath>

namespace MO {

UnitBezier::UnitBezier(double x1, double y1, double x2, double y2) {
    cx = 3 * x1;
    bx = 3 * (x2 - x1) - cx;
    ax = 1 - cx - bx;
    cy = 3 * y1;
    by = 3 * (y2 - y1) - cy;
    ay = 1 - cy - by;
}

double UnitBezier::solveCurveX(double x, double epsilon) const {
    double t = x;
    for (int round = 0; round < 8; ++round) {
        const double error = sampleCurveX(t) - x;
        if (std::fabs(error) < epsilon) return t;
        const double d = sampleCurveDerivativeX(t);
        if (std::fabs(d) < 1e-6) break;
        t -= error / d;
    }

    if (x < 0) return 0;
    if (x > 1) return 1;
    double low = 0, high = 1;
    t = x;
    while (low < high) {
        const double value = sampleCurveX(t);
        if (std::fabs(value - x) < epsilon) return t;
        if (value < x)
            low = t;
        else
            high = t;
        const double next = (high - low) * 0.5 + low;
        // Halving has reached the resolution of doubles: an epsilon below it (a duration of
        // ages) would otherwise never be met.
        if (next == t) break;
        t = next;
    }
    return t;
}

}  // namespace MO
