/*
 * Rectangle arithmetic and text output for the geometry types. Union, intersection, containment
 * and rounding compare the minimum and maximum edges, so a rectangle stored with a negative size
 * needs no special step. Null rectangles are caught first, because their infinite origin would
 * spoil the sums. The text functions build on one number helper, the rectangle form by way of the
 * point and size forms.
 */
#include "platform/graphics/CGGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

CGRect CGRect::standardize() const {
    if (isNull()) return *this;
    return make(minX(), minY(), width(), height());
}

CGRect CGRect::inset(CGFloat dx, CGFloat dy) const {
    if (isNull()) return *this;
    // Standardizing first makes a positive dx shrink the width even when it was stored negative. A
    // width of 10 inset by 5 leaves 0, which is kept; inset by 6 it would be -2, so the result is
    // null.
    CGRect r = standardize();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

CGRect CGRect::offset(CGFloat dx, CGFloat dy) const {
    if (isNull()) return *this;
    return make(origin.x + dx, origin.y + dy, size.width, size.height);
}

CGRect CGRect::unionRect(const CGRect& other) const {
    if (isNull()) return other.standardize();
    if (other.isNull()) return standardize();
    const CGFloat x0 = std::min(minX(), other.minX());
    const CGFloat y0 = std::min(minY(), other.minY());
    const CGFloat x1 = std::max(maxX(), other.maxX());
    const CGFloat y1 = std::max(maxY(), other.maxY());
    return make(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRect::intersection(const CGRect& other) const {
    if (isNull() || other.isNull()) return null();
    const CGFloat x0 = std::max(minX(), other.minX());
    const CGFloat y0 = std::max(minY(), other.minY());
    const CGFloat x1 = std::min(maxX(), other.maxX());
    const CGFloat y1 = std::min(maxY(), other.maxY());
    // Strict comparison keeps touching rectangles apart from disjoint ones: 0 to 10 and 10 to 20
    // give x0 = x1 = 10, a zero width that is not null.
    if (x1 < x0 || y1 < y0) return null();
    return make(x0, y0, x1 - x0, y1 - y0);
}

bool CGRect::contains(CGPoint p) const {
    if (isNull()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool CGRect::contains(const CGRect& other) const {
    if (isNull() || other.isNull()) return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

CGRect CGRect::integral() const {
    if (isNull()) return *this;
    // The edges are rounded, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2.
    const CGFloat x0 = std::floor(minX());
    const CGFloat y0 = std::floor(minY());
    const CGFloat x1 = std::ceil(maxX());
    const CGFloat y1 = std::ceil(maxY());
    return make(x0, y0, x1 - x0, y1 - y0);
}

namespace {
std::string number(CGFloat v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    // Prefer the shortest text that reads back to the same value.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    // Reached for NaN, which compares unequal to itself at every precision.
    return buffer;
}
}  // namespace

std::string NSStringFromCGPoint(CGPoint p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }

std::string NSStringFromCGSize(CGSize s) {
    return "{" + number(s.width) + ", " + number(s.height) + "}";
}

std::string NSStringFromCGRect(const CGRect& r) {
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}

std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& i) {
    return "{" + number(i.top) + ", " + number(i.left) + ", " + number(i.bottom) + ", " +
           number(i.right) + "}";
}
