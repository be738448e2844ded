#pragma once

#include <memory>
#include <string_view>

// The platform's named timing curves.
inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

// A timing curve: the cubic Bezier from (0, 0) to (1, 1) through two control points that
// maps the elapsed fraction of an animation to its progress. Immutable; shared.
class CAMediaTimingFunction {
public:
    // The named curves with the platform's control points; an unknown name gives the
    // default curve.
    static std::shared_ptr<CAMediaTimingFunction> functionWithName(std::string_view name);
    static std::shared_ptr<CAMediaTimingFunction> functionWithControlPoints(float x1, float y1,
                                                                            float x2, float y2);

    // Control point 0 is (0, 0), 1 and 2 the two given ones, 3 is (1, 1); values gets x and
    // y. An index above 3 leaves values untouched.
    void getControlPointAtIndex(size_t index, float values[2]) const;

    // The progress at elapsed fraction x (clamped to 0...1), solved to within epsilon
    // in x.
    double solve(double x, double epsilon = 1e-6) const;

    CAMediaTimingFunction(float x1, float y1, float x2, float y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

private:
    float x1_, y1_, x2_, y2_;
};
