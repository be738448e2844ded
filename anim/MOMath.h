#pragma once

#include <utility>

// The small formulas behind the spring settings (MOSpringAnimation's conversions).
namespace MO {

// (x - a) / (b - a): where x lies between a and b, as 0..1.
inline double normalizeToRange(double x, double a, double b) { return (x - a) / (b - a); }
// a + n (b - a): the point at n (0..1) between a and b.
inline double mapFromUnit(double n, double a, double b) { return a + n * (b - a); }
// Mixes a into b along 2t - t^2, a curve that leaves a quickly and eases into b.
inline double easeOutQuadraticMix(double t, double a, double b) {
    const double s = 2 * t - t * t;
    return s * b + (1 - s) * a;
}
// The friction at which a spring of speed value t just does not bounce: three cubic
// pieces joined at 18 and 44. NaN for NaN (callers refuse non-finite settings first).
double MOBouncy3NoBounce(double t);
// The two roots of a x^2 + b x + c, the one with +sqrt first.
std::pair<double, double> solveQuadraticRoots(double a, double b, double c);

}  // namespace MO
