#include "anim/TransformationMatrix.h"

#include <cmath>
#include <numbers>

namespace WebCore {

namespace {

using Row3 = double[3];

double dot3(const Row3 a, const Row3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length3(const Row3 a) { return std::sqrt(dot3(a, a)); }

// a = a - s * b
void subtractScaled3(Row3 a, const Row3 b, double s) {
    for (int i = 0; i < 3; ++i) a[i] -= s * b[i];
}

void divide3(Row3 a, double s) {
    for (int i = 0; i < 3; ++i) a[i] /= s;
}

double determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
                    double c2, double c3) {
    return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

// The determinant of the 3x3 minor of m without row skipRow and column skipColumn.
double minor3(const TransformationMatrix& m, int skipRow, int skipColumn) {
    double e[9];
    int n = 0;
    for (int r = 1; r <= 4; ++r) {
        if (r == skipRow) continue;
        for (int c = 1; c <= 4; ++c)
            if (c != skipColumn) e[n++] = m.m(r, c);
    }
    // determinant3 takes columns; the determinant of the transpose is the same.
    return determinant3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

constexpr double kInverseLimit = 1e-8;

}  // namespace

TransformationMatrix::TransformationMatrix(const CATransform3D& t)
    : m_{{t.m11, t.m12, t.m13, t.m14},
         {t.m21, t.m22, t.m23, t.m24},
         {t.m31, t.m32, t.m33, t.m34},
         {t.m41, t.m42, t.m43, t.m44}} {}

CATransform3D TransformationMatrix::toCATransform3D() const {
    const auto f = [this](int r, int c) {
        return static_cast<CGFloat>(static_cast<float>(m_[r][c]));
    };
    return {f(0, 0), f(0, 1), f(0, 2), f(0, 3), f(1, 0), f(1, 1), f(1, 2), f(1, 3),
            f(2, 0), f(2, 1), f(2, 2), f(2, 3), f(3, 0), f(3, 1), f(3, 2), f(3, 3)};
}

bool TransformationMatrix::isIdentity() const { return *this == TransformationMatrix(); }

TransformationMatrix& TransformationMatrix::multiply(const TransformationMatrix& other) {
    double result[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[r][c] = other.m_[r][0] * m_[0][c] + other.m_[r][1] * m_[1][c] +
                           other.m_[r][2] * m_[2][c] + other.m_[r][3] * m_[3][c];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_[r][c] = result[r][c];
    return *this;
}

TransformationMatrix& TransformationMatrix::translate3d(double tx, double ty, double tz) {
    for (int c = 0; c < 4; ++c) m_[3][c] += tx * m_[0][c] + ty * m_[1][c] + tz * m_[2][c];
    return *this;
}

TransformationMatrix& TransformationMatrix::scale3d(double sx, double sy, double sz) {
    for (int c = 0; c < 4; ++c) {
        m_[0][c] *= sx;
        m_[1][c] *= sy;
        m_[2][c] *= sz;
    }
    return *this;
}

TransformationMatrix& TransformationMatrix::rotate3d(double x, double y, double z, double angle) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return *this;
    if (length != 1) {
        x /= length;
        y /= length;
        z /= length;
    }
    const double radians = angle * std::numbers::pi / 180;
    const double s = std::sin(radians), c = std::cos(radians);
    TransformationMatrix r;
    if (x == 1 && y == 0 && z == 0) {
        r.m(2, 2) = c, r.m(2, 3) = s;
        r.m(3, 2) = -s, r.m(3, 3) = c;
    } else if (x == 0 && y == 1 && z == 0) {
        r.m(1, 1) = c, r.m(1, 3) = -s;
        r.m(3, 1) = s, r.m(3, 3) = c;
    } else if (x == 0 && y == 0 && z == 1) {
        r.m(1, 1) = c, r.m(1, 2) = s;
        r.m(2, 1) = -s, r.m(2, 2) = c;
    } else {
        const double k = 1 - c;
        r.m(1, 1) = c + x * x * k, r.m(1, 2) = z * s + y * x * k, r.m(1, 3) = z * x * k - y * s;
        r.m(2, 1) = y * x * k - z * s, r.m(2, 2) = c + y * y * k, r.m(2, 3) = x * s + z * y * k;
        r.m(3, 1) = y * s + z * x * k, r.m(3, 2) = z * y * k - x * s, r.m(3, 3) = c + z * z * k;
    }
    return multiply(r);
}

double TransformationMatrix::determinant() const {
    double det = 0;
    for (int c = 1; c <= 4; ++c) {
        const double sign = (c % 2 == 1) ? 1 : -1;
        det += sign * m(1, c) * minor3(*this, 1, c);
    }
    return det;
}

bool TransformationMatrix::inverse(TransformationMatrix& out) const {
    const double det = determinant();
    if (std::fabs(det) < kInverseLimit) return false;
    TransformationMatrix result;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) {
            const double sign = ((r + c) % 2 == 0) ? 1 : -1;
            result.m(c, r) = sign * minor3(*this, r, c) / det;  // the adjugate, transposed
        }
    out = result;
    return true;
}

// How the matrix is split. The row-vector form is M = S x K x R x T x P: scale, skew,
// rotation, translation, perspective, a point passing through them in that order.
//  (1) Normalising by m44 first makes the perspective's w 1 and the rest comparable.
//  (2) P, the matrix without its perspective column, maps the perspective column to the
//      perspective: p = r x inverse(P)^T. A singular P, or one whose inverse cannot be
//      formed, leaves no defined split, and the identity's components stand instead.
//  (3) The upper 3x3 rows are orthonormalised in order (Gram-Schmidt): their lengths are
//      the scales, the projections removed on the way the skews.
//  (4) A negative triple product means a mirror: all three scales change sign, so that
//      what is left is a rotation.
bool TransformationMatrix::decompose(DecomposedTransform& out) const {
    out = DecomposedTransform();
    if (m(4, 4) == 0) return false;
    TransformationMatrix local = *this;
    if (const double w = local.m(4, 4); w != 1) {
        for (auto& row : local.m_)
            for (double& e : row) e /= w;  // (1)
    }

    TransformationMatrix perspectiveMatrix = local;
    perspectiveMatrix.m(1, 4) = perspectiveMatrix.m(2, 4) = perspectiveMatrix.m(3, 4) = 0;
    perspectiveMatrix.m(4, 4) = 1;
    // With its last column (0, 0, 0, 1), P's determinant is that of its upper 3x3 part.
    if (minor3(perspectiveMatrix, 4, 4) == 0) return false;  // (2)

    DecomposedTransform result;
    if (local.m(1, 4) != 0 || local.m(2, 4) != 0 || local.m(3, 4) != 0) {
        const double r[4] = {local.m(1, 4), local.m(2, 4), local.m(3, 4), local.m(4, 4)};
        TransformationMatrix inverse;
        if (!perspectiveMatrix.inverse(inverse)) return false;  // (2)
        double p[4];
        for (int j = 1; j <= 4; ++j)
            p[j - 1] = r[0] * inverse.m(j, 1) + r[1] * inverse.m(j, 2) + r[2] * inverse.m(j, 3) +
                       r[3] * inverse.m(j, 4);
        result.perspectiveX = p[0], result.perspectiveY = p[1];
        result.perspectiveZ = p[2], result.perspectiveW = p[3];
        local.m(1, 4) = local.m(2, 4) = local.m(3, 4) = 0;
        local.m(4, 4) = 1;
    }

    result.translationX = local.m(4, 1);
    result.translationY = local.m(4, 2);
    result.translationZ = local.m(4, 3);

    double row[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) row[r][c] = local.m_[r][c];

    // (3)
    result.scaleX = length3(row[0]);
    if (result.scaleX != 0) divide3(row[0], result.scaleX);
    result.skewXY = dot3(row[0], row[1]);
    subtractScaled3(row[1], row[0], result.skewXY);
    result.scaleY = length3(row[1]);
    if (result.scaleY != 0) divide3(row[1], result.scaleY);
    result.skewXY /= result.scaleY;
    result.skewXZ = dot3(row[0], row[2]);
    subtractScaled3(row[2], row[0], result.skewXZ);
    result.skewYZ = dot3(row[1], row[2]);
    subtractScaled3(row[2], row[1], result.skewYZ);
    result.scaleZ = length3(row[2]);
    if (result.scaleZ != 0) divide3(row[2], result.scaleZ);
    result.skewXZ /= result.scaleZ;
    result.skewYZ /= result.scaleZ;

    // (4)
    const double cross[3] = {row[1][1] * row[2][2] - row[1][2] * row[2][1],
                             row[1][2] * row[2][0] - row[1][0] * row[2][2],
                             row[1][0] * row[2][1] - row[1][1] * row[2][0]};
    if (dot3(row[0], cross) < 0) {
        result.scaleX = -result.scaleX;
        result.scaleY = -result.scaleY;
        result.scaleZ = -result.scaleZ;
        for (auto& r : row)
            for (double& e : r) e = -e;
    }

    result.rotationY = std::asin(-row[0][2]);
    if (std::cos(result.rotationY) != 0) {
        result.rotationX = std::atan2(row[1][2], row[2][2]);
        result.rotationZ = std::atan2(row[0][1], row[0][0]);
    } else {
        result.rotationX = std::atan2(-row[2][0], row[1][1]);
        result.rotationZ = 0;
    }

    const double t = row[0][0] + row[1][1] + row[2][2] + 1;
    double &qx = result.quaternionX, &qy = result.quaternionY, &qz = result.quaternionZ,
           &qw = result.quaternionW;
    if (t > 1e-4) {
        const double s = 0.5 / std::sqrt(t);
        qw = 0.25 / s;
        qx = s * (row[2][1] - row[1][2]);
        qy = s * (row[0][2] - row[2][0]);
        qz = s * (row[1][0] - row[0][1]);
    } else if (row[0][0] > row[1][1] && row[0][0] > row[2][2]) {
        const double s = 2 * std::sqrt(1 + row[0][0] - row[1][1] - row[2][2]);
        qx = 0.25 * s;
        qy = (row[0][1] + row[1][0]) / s;
        qz = (row[0][2] + row[2][0]) / s;
        qw = (row[2][1] - row[1][2]) / s;
    } else if (row[1][1] > row[2][2]) {
        const double s = 2 * std::sqrt(1 + row[1][1] - row[0][0] - row[2][2]);
        qx = (row[0][1] + row[1][0]) / s;
        qy = 0.25 * s;
        qz = (row[1][2] + row[2][1]) / s;
        qw = (row[0][2] - row[2][0]) / s;
    } else {
        const double s = 2 * std::sqrt(1 + row[2][2] - row[0][0] - row[1][1]);
        qx = (row[0][2] + row[2][0]) / s;
        qy = (row[1][2] + row[2][1]) / s;
        qz = 0.25 * s;
        qw = (row[1][0] - row[0][1]) / s;
    }

    out = result;
    return true;
}

void TransformationMatrix::recompose(const DecomposedTransform& in, Rotation rotation) {
    *this = TransformationMatrix();
    m(1, 4) = in.perspectiveX;
    m(2, 4) = in.perspectiveY;
    m(3, 4) = in.perspectiveZ;
    m(4, 4) = in.perspectiveW;

    translate3d(in.translationX, in.translationY, in.translationZ);

    if (rotation == Rotation::EulerAngles) {
        // The split reads the angles of Rx x Ry x Rz (rotation about x first, for a row
        // vector); building it means putting Rz on first, then Ry, then Rx, each on the left.
        constexpr double kDegrees = 180 / std::numbers::pi;
        rotate3d(0, 0, 1, in.rotationZ * kDegrees);
        rotate3d(0, 1, 0, in.rotationY * kDegrees);
        rotate3d(1, 0, 0, in.rotationX * kDegrees);
    } else {
        const double x = in.quaternionX, y = in.quaternionY, z = in.quaternionZ, w = in.quaternionW;
        TransformationMatrix q;
        q.m(1, 1) = 1 - 2 * (y * y + z * z);
        q.m(1, 2) = 2 * (x * y - z * w);
        q.m(1, 3) = 2 * (x * z + y * w);
        q.m(2, 1) = 2 * (x * y + z * w);
        q.m(2, 2) = 1 - 2 * (x * x + z * z);
        q.m(2, 3) = 2 * (y * z - x * w);
        q.m(3, 1) = 2 * (x * z - y * w);
        q.m(3, 2) = 2 * (y * z + x * w);
        q.m(3, 3) = 1 - 2 * (x * x + y * y);
        multiply(q);
    }

    if (in.skewYZ != 0) {
        TransformationMatrix skew;
        skew.m(3, 2) = in.skewYZ;
        multiply(skew);
    }
    if (in.skewXZ != 0) {
        TransformationMatrix skew;
        skew.m(3, 1) = in.skewXZ;
        multiply(skew);
    }
    if (in.skewXY != 0) {
        TransformationMatrix skew;
        skew.m(2, 1) = in.skewXY;
        multiply(skew);
    }

    scale3d(in.scaleX, in.scaleY, in.scaleZ);
}

}  // namespace WebCore
