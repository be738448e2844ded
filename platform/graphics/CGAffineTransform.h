#pragma once

#include "platform/graphics/CGGeometry.h"

// A 2D affine transform [a b 0; c d 0; tx ty 1] acting on row vectors:
// x' = a x + c y + tx, y' = b x + d y + ty. A plain value.
//
// Order: t.concat(u) applies t first, then u. translate(), scale() and rotate()
// put the new step before the existing transform, as the platform's do, so
// t.translate(10, 0).scale(2, 2) scales first, then translates, then applies t.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr CGAffineTransform make(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                            CGFloat ty) {
        return {a, b, c, d, tx, ty};
    }
    static constexpr CGAffineTransform makeTranslation(CGFloat tx, CGFloat ty) {
        return {1, 0, 0, 1, tx, ty};
    }
    static constexpr CGAffineTransform makeScale(CGFloat sx, CGFloat sy) {
        return {sx, 0, 0, sy, 0, 0};
    }
    // Counter-clockwise by angle radians in a y-up space (clockwise on a y-down screen).
    static CGAffineTransform makeRotation(CGFloat angle);

    CGAffineTransform concat(const CGAffineTransform& then) const;
    CGAffineTransform translate(CGFloat dx, CGFloat dy) const {
        return makeTranslation(dx, dy).concat(*this);
    }
    CGAffineTransform scale(CGFloat sx, CGFloat sy) const {
        return makeScale(sx, sy).concat(*this);
    }
    CGAffineTransform rotate(CGFloat angle) const { return makeRotation(angle).concat(*this); }

    bool isInvertible() const { return a * d - b * c != 0; }
    // The inverse; a transform without one comes back unchanged.
    CGAffineTransform invert() const;
    bool isIdentity() const { return *this == CGAffineTransform{}; }

    CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The size as a vector, without the translation.
    CGSize apply(CGSize s) const {
        return {a * s.width + c * s.height, b * s.width + d * s.height};
    }
    // The bounding box of the transformed corners.
    CGRect apply(const CGRect& r) const;

    bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};
