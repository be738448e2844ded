#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"

namespace MO {

// Four components of fixed size, the form the spring solver and the decay computations
// work on: component-wise arithmetic with no allocation.
template <class T>
struct Vector4 {
    std::array<T, 4> v{};

    static constexpr Vector4 zero() { return {}; }
    T& operator[](size_t i) { return v[i]; }
    const T& operator[](size_t i) const { return v[i]; }

    friend Vector4 operator+(const Vector4& a, const Vector4& b) {
        return {{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}};
    }
    friend Vector4 operator-(const Vector4& a, const Vector4& b) {
        return {{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}};
    }
    friend Vector4 operator-(const Vector4& a) { return {{-a[0], -a[1], -a[2], -a[3]}}; }
    friend Vector4 operator*(const Vector4& a, T s) {
        return {{a[0] * s, a[1] * s, a[2] * s, a[3] * s}};
    }
    friend Vector4 operator*(T s, const Vector4& a) { return a * s; }
    friend Vector4 operator/(const Vector4& a, T s) {
        return {{a[0] / s, a[1] / s, a[2] / s, a[3] / s}};
    }
    Vector4& operator+=(const Vector4& b) { return *this = *this + b; }
    Vector4& operator-=(const Vector4& b) { return *this = *this - b; }
    Vector4& operator*=(T s) { return *this = *this * s; }

    T squaredNorm() const { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]; }
    T norm() const { return std::sqrt(squaredNorm()); }
    bool operator==(const Vector4&) const = default;
};

class Vector;
// How the engine holds a value: shared between an animation's slots; empty means "no
// value" (no start value yet, no velocity).
using VectorRef = std::shared_ptr<Vector>;

// A value as the engine animates it: a short run of CGFloat components (one for a number,
// two for a point or a size, four for a rectangle, edge insets or a colour), which the
// animations interpolate, integrate, clamp and compare without knowing what they stand for.
// A vector always has at least one component: the makers answer no vector (an empty
// VectorRef) for a count of 0. Copies are deep. A plain value; not shared between threads.
class Vector {
public:
    // count components, all 0.
    explicit Vector(size_t count) : values_(count, 0.0) {}
    Vector(std::span<const CGFloat> values) : values_(values.begin(), values.end()) {}

    // --- Makers; each answers no vector for a count of 0.
    // count components taken from values, or all 0 without values.
    static VectorRef make(size_t count, const CGFloat* values = nullptr);
    static VectorRef copy(const VectorRef& other);
    // The first min(count, 4) components from v, further ones 0.
    static VectorRef from(const Vector4<double>& v, size_t count);
    static VectorRef from(CGFloat value);
    static VectorRef from(CGPoint point);
    static VectorRef from(CGSize size);
    static VectorRef from(const CGRect& rect);
    static VectorRef from(const UIEdgeInsets& insets);
    // Red, green, blue and alpha of the colour (split as the value types say; a null
    // colour is the clear colour).
    static VectorRef from(const std::shared_ptr<CGColor>& color);

    size_t count() const { return values_.size(); }
    CGFloat* data() { return values_.data(); }
    const CGFloat* data() const { return values_.data(); }
    std::span<CGFloat> values() { return values_; }
    std::span<const CGFloat> values() const { return values_; }
    CGFloat& operator[](size_t i) { return values_[i]; }
    CGFloat operator[](size_t i) const { return values_[i]; }

    // --- Readings. A point or a size: (first, second), 0 for what is missing. A rectangle,
    // edge insets: the first four, or zero when there are fewer. A colour: a new
    // device-RGB colour of the first four, nullptr when there are fewer.
    CGPoint cgPoint() const;
    CGSize cgSize() const;
    CGRect cgRect() const;
    UIEdgeInsets uiEdgeInsets() const;
    std::shared_ptr<CGColor> cgColor() const;
    // The first four components, 0 for what is missing.
    Vector4<double> vector4() const;

    // Each component becomes round(component x factor) / factor, halves away from zero.
    void roundToFactor(double factor);
    // The length: the square root of the sum of the squared components.
    CGFloat norm() const;
    // Same count and every component exactly equal.
    bool operator==(const Vector& other) const { return values_ == other.values_; }

    // "()" for no components, "%f" for one, "(%.3f, %.3f)" for two, "[%.3f, ..., %.3f]"
    // for three or more.
    std::string toString() const;

private:
    std::vector<CGFloat> values_;
};

// The first four components of a value, all 0 for no value.
inline Vector4<double> vector4Of(const VectorRef& v) {
    return v ? v->vector4() : Vector4<double>{};
}
// Two values are equal when both are absent or both hold equal components.
inline bool equal(const VectorRef& a, const VectorRef& b) { return a == b || (a && b && *a == *b); }

}  // namespace MO
