#pragma once

#include <array>
#include <string_view>

#include "platform/graphics/CATransform3D.h"

namespace detail {

// A 3D transform taken apart into the factors that interpolate well, as layer
// animations need: p' = p . scale . shear . rotation + translation, with perspective
// (m14, m24, m34, m44) kept beside. The factors of a transform without perspective
// put back together give the transform again.
struct DecomposedTransform {
    std::array<double, 3> translation{0, 0, 0};
    std::array<double, 3> scale{1, 1, 1};
    std::array<double, 3> shear{0, 0, 0};           // xy, xz, yz
    std::array<double, 4> quaternion{0, 0, 0, 1};   // x, y, z, w
    std::array<double, 4> perspective{0, 0, 0, 1};  // m14, m24, m34, m44
};

// False for a transform whose 3x3 part is singular (a zero scale); such transforms are
// not interpolated but switched at the half-way point.
bool decompose(const CATransform3D& t, DecomposedTransform* out);
CATransform3D recompose(const DecomposedTransform& d);

// The transform fraction of the way from a to b (fraction may leave 0...1 for curves
// that overshoot): translation, scale, shear and perspective linearly, rotation along
// the shortest arc.
CATransform3D interpolate(const CATransform3D& a, const CATransform3D& b, double fraction);

// The components that the transform key paths name ("transform.scale.x",
// "transform.rotation.z", ...). Rotations are Euler angles, applied x, then y, then z.
enum class TransformComponent {
    ScaleX,
    ScaleY,
    ScaleZ,
    Scale,  // Scale: the mean of the three
    RotationX,
    RotationY,
    RotationZ,
    TranslationX,
    TranslationY,
    TranslationZ,
};
// Parses the part after "transform." (or "sublayerTransform."); false when unknown.
// "rotation" is rotation about z, "translation" and "scale" answer the pair/mean.
bool parseTransformComponent(std::string_view name, TransformComponent* out);
double transformComponent(const CATransform3D& t, TransformComponent c);
// The transform with one component replaced (Scale sets all three scales).
CATransform3D withTransformComponent(const CATransform3D& t, TransformComponent c, double value);

}  // namespace detail
