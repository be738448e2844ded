#pragma once

#include "platform/graphics/CGAffineTransform.h"

// A 4x4 transform of doubles in row order (m11, m12, ..., m44) acting on row vectors
// (x, y, z, 1): translation sits in m41..m43, perspective in m14, m24, m34. A plain
// value. Order as CGAffineTransform: a.concat(b) applies a first; translate(),
// scale() and rotate() put the new step before the existing transform.
struct CATransform3D {
    CGFloat m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    CGFloat m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    CGFloat m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    CGFloat m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static CATransform3D makeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
    static CATransform3D makeScale(CGFloat sx, CGFloat sy, CGFloat sz);
    // Rotation by angle radians about the axis (x, y, z); about (0, 0, 1) it turns as
    // CGAffineTransform::makeRotation does. A zero axis gives the identity.
    static CATransform3D makeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
    static CATransform3D makeAffineTransform(const CGAffineTransform& t);

    CATransform3D concat(const CATransform3D& then) const;
    CATransform3D translate(CGFloat tx, CGFloat ty, CGFloat tz) const {
        return makeTranslation(tx, ty, tz).concat(*this);
    }
    CATransform3D scale(CGFloat sx, CGFloat sy, CGFloat sz) const {
        return makeScale(sx, sy, sz).concat(*this);
    }
    CATransform3D rotate(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) const {
        return makeRotation(angle, x, y, z).concat(*this);
    }
    // The inverse; a singular transform comes back unchanged.
    CATransform3D invert() const;
    CGFloat determinant() const;

    bool isIdentity() const { return *this == CATransform3D{}; }
    // Whether the transform only acts in the plane z = 0 without perspective.
    bool isAffine() const;
    // The 2D part (m11, m12, m21, m22, m41, m42); meaningful when isAffine().
    CGAffineTransform affineTransform() const { return {m11, m12, m21, m22, m41, m42}; }

    // The point (x, y, 0, 1) transformed and divided by its w (perspective applied).
    CGPoint apply(CGPoint p) const;

    bool operator==(const CATransform3D&) const = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};
