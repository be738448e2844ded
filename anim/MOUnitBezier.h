#pragma once

namespace MO {

// A timing curve: the cubic Bezier from (0, 0) to (1, 1) through the inner control points
// (x1, y1) and (x2, y2), as the six coefficients of its two polynomials. solve() maps an
// elapsed fraction x to the curve's y at the t where the curve's x equals it.
struct UnitBezier {
    double ax, bx, cx, ay, by, cy;

    UnitBezier(double x1, double y1, double x2, double y2);

    double sampleCurveX(double t) const { return ((ax * t + bx) * t + cx) * t; }
    double sampleCurveY(double t) const { return ((ay * t + by) * t + cy) * t; }
    double sampleCurveDerivativeX(double t) const { return (3 * ax * t + 2 * bx) * t + cx; }

    // The t at which the curve's x is x, to within epsilon: Newton's method from t = x for
    // at most 8 rounds, then bisection of 0...1 (x outside it gives 0 or 1).
    double solveCurveX(double x, double epsilon) const;
    // The curve's y at x.
    double solve(double x, double epsilon) const { return sampleCurveY(solveCurveX(x, epsilon)); }
};

}  // namespace MO
