#pragma once

#include <cmath>
#include <limits>
#include <string>

// Points, sizes and rectangles in points, as double precision values.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    static constexpr CGPoint make(CGFloat x, CGFloat y) { return {x, y}; }
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    static constexpr CGSize make(CGFloat w, CGFloat h) { return {w, h}; }
    bool operator==(const CGSize&) const = default;
};

struct CGVector {
    CGFloat dx = 0;
    CGFloat dy = 0;
    bool operator==(const CGVector&) const = default;
};

// A rectangle; its size may be negative (the rectangle then extends the other way
// from its origin). Every query below works on the standardized form, as the
// platform's do. The null rectangle (origin at infinity) is what an empty
// intersection gives; it is distinct from the zero rectangle.
struct CGRect {
    CGPoint origin;
    CGSize size;

    static constexpr CGRect make(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
        return {{x, y}, {w, h}};
    }
    static CGRect null() {
        constexpr CGFloat inf = std::numeric_limits<CGFloat>::infinity();
        return {{inf, inf}, {0, 0}};
    }
    static CGRect infinite() {
        constexpr CGFloat big = std::numeric_limits<CGFloat>::max() / 2;
        return {{-big, -big}, {2 * big, 2 * big}};
    }

    CGFloat minX() const { return std::fmin(origin.x, origin.x + size.width); }
    CGFloat midX() const { return origin.x + size.width / 2; }
    CGFloat maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    CGFloat minY() const { return std::fmin(origin.y, origin.y + size.height); }
    CGFloat midY() const { return origin.y + size.height / 2; }
    CGFloat maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    CGFloat width() const { return std::fabs(size.width); }
    CGFloat height() const { return std::fabs(size.height); }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    // Null, or zero width or height.
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }
    bool isInfinite() const { return *this == infinite(); }

    // The same rectangle with a non-negative width and height.
    CGRect standardize() const;
    // Shrinks by dx on the left and right and dy on top and bottom (negative grows);
    // a result with negative size is null.
    CGRect inset(CGFloat dx, CGFloat dy) const;
    CGRect offset(CGFloat dx, CGFloat dy) const;
    // The smallest rectangle holding both; a null operand is ignored.
    CGRect unionRect(const CGRect& other) const;
    // The common part, or null when the two do not overlap (touching edges give a
    // rectangle of zero width or height).
    CGRect intersection(const CGRect& other) const;
    bool intersects(const CGRect& other) const { return !intersection(other).isNull(); }
    // Half-open: the minimum edges are inside, the maximum edges are not.
    bool contains(CGPoint p) const;
    // Whether other lies wholly inside (edges may touch).
    bool contains(const CGRect& other) const;
    // The smallest rectangle with integer edges that holds this one.
    CGRect integral() const;

    bool operator==(const CGRect&) const = default;
};

// Platform spellings of the common constants.
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};

// Distances in from each edge of a rectangle; positive values shrink it.
struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    static constexpr UIEdgeInsets make(CGFloat t, CGFloat l, CGFloat b, CGFloat r) {
        return {t, l, b, r};
    }
    // UIEdgeInsetsInsetRect: the rectangle moved in by the insets.
    CGRect insetRect(const CGRect& rect) const {
        return CGRect::make(rect.origin.x + left, rect.origin.y + top,
                            rect.size.width - left - right, rect.size.height - top - bottom);
    }
    bool operator==(const UIEdgeInsets&) const = default;
};
inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

struct UIOffset {
    CGFloat horizontal = 0;
    CGFloat vertical = 0;
    static constexpr UIOffset make(CGFloat h, CGFloat v) { return {h, v}; }
    bool operator==(const UIOffset&) const = default;
};
inline constexpr UIOffset UIOffsetZero{};

// Text forms as the platform prints them: "{1, 2}", "{{1, 2}, {3, 4}}",
// "{1, 2, 3, 4}" for insets (numbers in their shortest form).
std::string NSStringFromCGPoint(CGPoint p);
std::string NSStringFromCGSize(CGSize s);
std::string NSStringFromCGRect(const CGRect& r);
std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& i);
