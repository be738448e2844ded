/*
 * Evaluates a cubic in three pieces, and the roots of a quadratic.
 */
#include "anim/MOMath.h"

#include <cmath>

namespace MO {

double MOBouncy3NoBounce(double t) {
    if (t <= 18) return 0.0007 * t * t * t - 0.031 * t * t + 0.64 * t + 1.28;
    if (t <= 44) return 0.000044 * t * t * t - 0.006 * t * t + 0.36 * t + 2;
    if (t > 44) return 0.00000045 * t * t * t - 0.000332 * t * t + 0.1078 * t + 5.84;
    return t;  // NaN
}

// The root with the added square root comes first: (1, -3, 2) gives {2, 1}. A negative
// discriminant gives NaNs.
std::pair<double, double> solveQuadraticRoots(double a, double b, double c) {
    const double root = std::sqrt(b * b - 4 * a * c);
    return {(-b + root) / (2 * a), (-b - root) / (2 * a)};
}

}  // namespace MO
