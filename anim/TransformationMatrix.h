#pragma once

#include "platform/graphics/CATransform3D.h"

namespace WebCore {

// A 4x4 transform split into named components. A default value holds the components of
// the identity: scales 1, no skew, rotation or translation, quaternion (0, 0, 0, 1) and
// perspective (0, 0, 0, 1).
struct DecomposedTransform {
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    double skewXY = 0, skewXZ = 0, skewYZ = 0;
    double rotationX = 0, rotationY = 0, rotationZ = 0;  // radians
    double quaternionX = 0, quaternionY = 0, quaternionZ = 0, quaternionW = 1;
    double translationX = 0, translationY = 0, translationZ = 0;
    double perspectiveX = 0, perspectiveY = 0, perspectiveZ = 0, perspectiveW = 1;
};

// A 4x4 matrix of doubles, m11 ... m44 in row order as CATransform3D's fields. Points are
// row vectors multiplied from the left: translation stands in m41..m43, perspective in
// m14, m24, m34. Every operation works in place on plain values and allocates nothing.
class TransformationMatrix {
public:
    // How recompose() builds the rotation.
    enum class Rotation { Quaternion, EulerAngles };

    TransformationMatrix() = default;  // the identity
    explicit TransformationMatrix(const CATransform3D& t);
    // The transform with every element rounded through single precision.
    CATransform3D toCATransform3D() const;

    // Element at row r, column c, both 1-based (m(4, 1) is m41).
    double& m(int r, int c) { return m_[r - 1][c - 1]; }
    double m(int r, int c) const { return m_[r - 1][c - 1]; }

    bool isIdentity() const;
    // The matrix becomes other x matrix.
    TransformationMatrix& multiply(const TransformationMatrix& other);
    // Each puts the step before the existing transform (as multiply does).
    TransformationMatrix& translate3d(double tx, double ty, double tz);
    TransformationMatrix& scale3d(double sx, double sy, double sz);
    // Rotation by angle degrees about the axis (x, y, z); a zero axis changes nothing.
    TransformationMatrix& rotate3d(double x, double y, double z, double angle);

    double determinant() const;
    // The inverse into out; false (out untouched) when |determinant| is below 1e-8.
    bool inverse(TransformationMatrix& out) const;

    // Splits the matrix into components. False when it cannot be split: m44 is 0 (as for
    // the all-zero matrix of a missing layer), or the part without perspective is singular,
    // or its inverse, needed for a perspective, cannot be formed. out is then the
    // identity's components.
    bool decompose(DecomposedTransform& out) const;
    // Builds the matrix from components: perspective, translation, rotation, skew, scale.
    void recompose(const DecomposedTransform& in, Rotation rotation);

    bool operator==(const TransformationMatrix&) const = default;

private:
    double m_[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

}  // namespace WebCore
