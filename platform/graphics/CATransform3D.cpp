/*
 * Builds, combines, inverts and applies 4x4 transforms. The make functions start from the identity
 * that the struct's defaults give and set the few entries they need. Products and inverses work on
 * a flat array of 16 values, converted on the way in and out by toArray() and fromArray().
 * determinant() and invert() share one cofactor routine, so they agree on when a transform is
 * singular.
 */
#include "platform/graphics/CATransform3D.h"

#include <array>

namespace {
using Matrix = std::array<CGFloat, 16>;

// Entry (i, j), counted from 0, lands at index i * 4 + j; concat() and adjugate() index by this,
// so fromArray() has to keep the same order.
Matrix toArray(const CATransform3D& t) {
    return {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
            t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
}

CATransform3D fromArray(const Matrix& m) {
    return {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
            m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}
}  // namespace

CATransform3D CATransform3D::makeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3D::makeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

CATransform3D CATransform3D::makeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    const CGFloat length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction, and dividing by its length would fill the matrix with NaN.
    if (length == 0) return {};
    x /= length;
    y /= length;
    z /= length;
    const CGFloat s = std::sin(angle), c = std::cos(angle), k = 1 - c;
    CATransform3D t;
    // With the axis (0, 0, 2) scaled to (0, 0, 1) and a quarter turn, s = 1, c = 0 and k = 1: m12
    // = 1, m21 = -1, m33 = 1, so (1, 0) turns to (0, 1).
    t.m11 = c + x * x * k;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = x * y * k - z * s;
    t.m22 = c + y * y * k;
    t.m23 = y * z * k + x * s;
    t.m31 = x * z * k + y * s;
    t.m32 = y * z * k - x * s;
    t.m33 = c + z * z * k;
    return t;
}

// The third row and column stay those of the identity, so isAffine() holds and affineTransform()
// gives a back.
CATransform3D CATransform3D::makeAffineTransform(const CGAffineTransform& a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

CATransform3D CATransform3D::concat(const CATransform3D& then) const {
    const Matrix a = toArray(*this), b = toArray(then);
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            CGFloat sum = 0;
            // Row i of this times column j of then, which makes this act first: a move by 10
            // followed by a scale of 2 gives m41 = 10 * 2 = 20.
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    return fromArray(r);
}

namespace {
// Cofactor expansion; returns the determinant and fills the adjugate.
CGFloat adjugate(const Matrix& m, Matrix& inv) {
    // Each entry is the signed cofactor of the transposed position: inv[4] belongs to m[1] and
    // uses nothing from row 0 or column 1. m is read throughout, so inv must be another array.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}
}  // namespace

CGFloat CATransform3D::determinant() const {
    Matrix inv;
    return adjugate(toArray(*this), inv);
}

CATransform3D CATransform3D::invert() const {
    Matrix inv;
    const CGFloat det = adjugate(toArray(*this), inv);
    // Overflow or a NaN entry makes det non-finite, and dividing by it would give a useless
    // matrix. A scale of (2, 4, 1) has det 8 and inv[0] = 4, so m11 becomes 0.5.
    if (det == 0 || !std::isfinite(det)) return *this;
    for (CGFloat& v : inv) v /= det;
    return fromArray(inv);
}

// Compares exactly, so a depth scale other than 1 already fails on m33.
bool CATransform3D::isAffine() const {
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 &&
           m34 == 0 && m43 == 0 && m44 == 1;
}

CGPoint CATransform3D::apply(CGPoint p) const {
    const CGFloat x = p.x * m11 + p.y * m21 + m41;
    const CGFloat y = p.x * m12 + p.y * m22 + m42;
    // The third row is left out because z is 0. With m14 = 0.01 a point at x = 100 gets w = 2 and
    // lands at 50.
    const CGFloat w = p.x * m14 + p.y * m24 + m44;
    if (w == 0) return {x, y};
    return {x / w, y / w};
}
