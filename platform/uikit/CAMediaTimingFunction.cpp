/*
 * Evaluates cubic timing curves, handed out by name or built from four numbers. Both x and y
 * depend on a curve parameter t, so solve first searches for the t whose x matches the elapsed
 * fraction, then returns the y at that t.
 */
#include "platform/uikit/CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(
    std::string_view name) {
    // Built once and shared: asking twice for a name gives the same object.
    static const auto linear = std::make_shared<CAMediaTimingFunction>(0.f, 0.f, 1.f, 1.f);
    static const auto easeIn = std::make_shared<CAMediaTimingFunction>(0.42f, 0.f, 1.f, 1.f);
    static const auto easeOut = std::make_shared<CAMediaTimingFunction>(0.f, 0.f, 0.58f, 1.f);
    static const auto easeInOut = std::make_shared<CAMediaTimingFunction>(0.42f, 0.f, 0.58f, 1.f);
    static const auto standard = std::make_shared<CAMediaTimingFunction>(0.25f, 0.1f, 0.25f, 1.f);
    if (name == kCAMediaTimingFunctionLinear) return linear;
    if (name == kCAMediaTimingFunctionEaseIn) return easeIn;
    if (name == kCAMediaTimingFunctionEaseOut) return easeOut;
    if (name == kCAMediaTimingFunctionEaseInEaseOut) return easeInOut;
    // kCAMediaTimingFunctionDefault has no test of its own and lands here too.
    return standard;
}

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float x1,
                                                                                        float y1,
                                                                                        float x2,
                                                                                        float y2) {
    return std::make_shared<CAMediaTimingFunction>(x1, y1, x2, y2);
}

void CAMediaTimingFunction::getControlPointAtIndex(size_t index, float values[2]) const {
    switch (index) {
        case 0:
            values[0] = 0, values[1] = 0;
            break;
        case 1:
            values[0] = x1_, values[1] = y1_;
            break;
        case 2:
            values[0] = x2_, values[1] = y2_;
            break;
        case 3:
            values[0] = 1, values[1] = 1;
            break;
        default:
            break;
    }
}

double CAMediaTimingFunction::solve(double x, double epsilon) const {
    x = std::clamp(x, 0.0, 1.0);
    if (x == 0 || x == 1) return x;
    // Coefficients of ax*t^3 + bx*t^2 + cx*t, with no constant term as the curve starts at 0. For
    // easeIn cx = 1.26, bx = 0.48, ax = -0.74 and cy = 0, by = 3, ay = -2, so t = 0.5 gives x =
    // 0.6575 and y = 0.5.
    const double cx = 3.0 * x1_, bx = 3.0 * (x2_ - x1_) - cx, ax = 1 - cx - bx;
    const double cy = 3.0 * y1_, by = 3.0 * (y2_ - y1_) - cy, ay = 1 - cy - by;
    auto curveX = [&](double t) { return ((ax * t + bx) * t + cx) * t; };
    auto curveY = [&](double t) { return ((ay * t + by) * t + cy) * t; };
    auto slopeX = [&](double t) { return (3 * ax * t + 2 * bx) * t + cx; };
    // Newton's method first; bisection when the slope is too flat for it.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = curveX(t) - x;
        if (std::fabs(error) < epsilon) return curveY(t);
        const double d = slopeX(t);
        // Dividing by a slope near zero would throw t far off the curve.
        if (std::fabs(d) < 1e-6) break;
        t -= error / d;
    }
    // Starts over from x, since Newton may have left t outside 0...1. Halving needs x to rise with
    // t, which holds while x1_ and x2_ lie in 0...1. The fixed count ends the loop even when
    // epsilon is 0.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 64; ++i) {
        const double value = curveX(t);
        if (std::fabs(value - x) < epsilon) break;
        if (value < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return curveY(t);
}
