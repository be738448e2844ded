/*
 * Reads and writes single components of a layer's two matrices through a few shared helpers. A
 * getter splits the chosen matrix and picks fields by member pointer; a setter goes through
 * setComponents, which splits the matrix, overwrites the named fields, rebuilds it and sets it on
 * the layer. Nothing is cached between calls, so a setter starts from the matrix the layer holds
 * at that moment and successive setters build on one another. The public functions differ only in
 * matrix, fields, scale guard and the form of rotation used for rebuilding.
 */
#include "anim/MOLayerTransform.h"

#include <initializer_list>
#include <utility>

#include "anim/TransformationMatrix.h"

namespace {

using WebCore::DecomposedTransform;
using WebCore::TransformationMatrix;
using Field = double DecomposedTransform::*;
using Rotation = TransformationMatrix::Rotation;

// Selects which of the layer's two matrices a helper works on, so that the same helpers serve both
// the plain and the Sub functions.
enum class LayerMatrix { Transform, Sublayer };

constexpr double kSmallestScale = 0.000001;

// The layer must not be null here; decomposeLayer tests it before calling.
const CATransform3D& matrixOf(const CALayer& layer, LayerMatrix which) {
    return which == LayerMatrix::Transform ? layer.transform() : layer.sublayerTransform();
}

// The components of the layer's matrix; false (with the identity's components) when it
// cannot be split or there is no layer.
bool decomposeLayer(const CALayer* layer, LayerMatrix which, DecomposedTransform& out) {
    // Reset before the test: with a null layer the && below stops early and decompose never runs,
    // so these defaults are what the caller sees.
    out = DecomposedTransform();
    return layer && TransformationMatrix(matrixOf(*layer, which)).decompose(out);
}

// The result of decomposeLayer is ignored on purpose, since on failure d holds the identity's
// components: a null layer reads as 1 for a scale field and 0 for a translation.
double componentOf(const CALayer* layer, LayerMatrix which, Field field) {
    DecomposedTransform d;
    decomposeLayer(layer, which, d);
    return d.*field;
}

// Both fields come from one split, so x and y describe the same matrix.
CGPoint componentsOf(const CALayer* layer, LayerMatrix which, Field x, Field y) {
    DecomposedTransform d;
    decomposeLayer(layer, which, d);
    return {d.*x, d.*y};
}

// Applies all the changes to one split and writes the matrix back once, so an XY setter causes a
// single update of the layer. Values replace the old components; they are not added to them.
void setComponents(CALayer* layer, LayerMatrix which,
                   std::initializer_list<std::pair<Field, double>> changes, Rotation rotation) {
    DecomposedTransform d;
    // Leaving here matters: going on would rebuild from the identity's components and overwrite a
    // matrix that could not be split. It also keeps a null layer from reaching the setters below.
    if (!decomposeLayer(layer, which, d)) return;
    for (const auto& [field, value] : changes) d.*field = value;
    TransformationMatrix m;
    // The split holds the rotation both as a quaternion and as angles, and rotation says which one
    // is read. A changed angle does not alter the quaternion, so it takes effect only when
    // rebuilding from the angles.
    m.recompose(d, rotation);
    if (which == LayerMatrix::Transform)
        layer->setTransform(m.toCATransform3D());
    else
        layer->setSublayerTransform(m.toCATransform3D());
}

// Only an exact zero is replaced; a negative scale, or one smaller than 0.000001 such as
// 0.0000001, passes through unchanged.
double guardedScale(double scale) { return scale == 0 ? kSmallestScale : scale; }

// Tests the pair as a whole: {0, 0} becomes {0.000001, 0.000001}, while {0, 2} is returned as it
// is.
CGPoint guardedScales(CGPoint scale) {
    return scale.x == 0 && scale.y == 0 ? CGPoint{kSmallestScale, kSmallestScale} : scale;
}

constexpr LayerMatrix kTransform = LayerMatrix::Transform;
constexpr LayerMatrix kSublayer = LayerMatrix::Sublayer;
constexpr Rotation kQuaternion = Rotation::Quaternion;
constexpr Rotation kEuler = Rotation::EulerAngles;

}  // namespace

CGFloat MOLayerGetScaleX(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::scaleX);
}
// On an unrotated layer scaled by (2, 3), writing 0 stores scales of (0.000001, 3), and a later
// write of 2 can still split the matrix and bring back (2, 3).
void MOLayerSetScaleX(CALayer* layer, CGFloat scaleX) {
    setComponents(layer, kTransform, {{&DecomposedTransform::scaleX, guardedScale(scaleX)}},
                  kQuaternion);
}
CGFloat MOLayerGetScaleY(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::scaleY);
}
void MOLayerSetScaleY(CALayer* layer, CGFloat scaleY) {
    setComponents(layer, kTransform, {{&DecomposedTransform::scaleY, guardedScale(scaleY)}},
                  kQuaternion);
}
CGPoint MOLayerGetScaleXY(const CALayer* layer) {
    return componentsOf(layer, kTransform, &DecomposedTransform::scaleX,
                        &DecomposedTransform::scaleY);
}
void MOLayerSetScaleXY(CALayer* layer, CGPoint scaleXY) {
    const CGPoint s = guardedScales(scaleXY);
    setComponents(layer, kTransform,
                  {{&DecomposedTransform::scaleX, s.x}, {&DecomposedTransform::scaleY, s.y}},
                  kQuaternion);
}

CGFloat MOLayerGetTranslationX(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::translationX);
}
// Translations need no guard as scales do, because an offset of 0 does not make a matrix singular.
void MOLayerSetTranslationX(CALayer* layer, CGFloat translationX) {
    setComponents(layer, kTransform, {{&DecomposedTransform::translationX, translationX}},
                  kQuaternion);
}
CGFloat MOLayerGetTranslationY(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::translationY);
}
void MOLayerSetTranslationY(CALayer* layer, CGFloat translationY) {
    setComponents(layer, kTransform, {{&DecomposedTransform::translationY, translationY}},
                  kQuaternion);
}
CGFloat MOLayerGetTranslationZ(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::translationZ);
}
void MOLayerSetTranslationZ(CALayer* layer, CGFloat translationZ) {
    setComponents(layer, kTransform, {{&DecomposedTransform::translationZ, translationZ}},
                  kQuaternion);
}
CGPoint MOLayerGetTranslationXY(const CALayer* layer) {
    return componentsOf(layer, kTransform, &DecomposedTransform::translationX,
                        &DecomposedTransform::translationY);
}
void MOLayerSetTranslationXY(CALayer* layer, CGPoint translationXY) {
    setComponents(layer, kTransform,
                  {{&DecomposedTransform::translationX, translationXY.x},
                   {&DecomposedTransform::translationY, translationXY.y}},
                  kQuaternion);
}

CGFloat MOLayerGetRotationX(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::rotationX);
}
// The other two angles are taken from the same split and written back with the new one, which is
// why the rebuild has to use the angles.
void MOLayerSetRotationX(CALayer* layer, CGFloat angle) {
    setComponents(layer, kTransform, {{&DecomposedTransform::rotationX, angle}}, kEuler);
}
CGFloat MOLayerGetRotationY(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::rotationY);
}
void MOLayerSetRotationY(CALayer* layer, CGFloat angle) {
    setComponents(layer, kTransform, {{&DecomposedTransform::rotationY, angle}}, kEuler);
}
CGFloat MOLayerGetRotationZ(const CALayer* layer) {
    return componentOf(layer, kTransform, &DecomposedTransform::rotationZ);
}
void MOLayerSetRotationZ(CALayer* layer, CGFloat angle) {
    setComponents(layer, kTransform, {{&DecomposedTransform::rotationZ, angle}}, kEuler);
}

CGPoint MOLayerGetSubScaleXY(const CALayer* layer) {
    return componentsOf(layer, kSublayer, &DecomposedTransform::scaleX,
                        &DecomposedTransform::scaleY);
}
// Uses the same pair guard as the layer's own scale, but leaves the layer's own transform
// untouched.
void MOLayerSetSubScaleXY(CALayer* layer, CGPoint scaleXY) {
    const CGPoint s = guardedScales(scaleXY);
    setComponents(layer, kSublayer,
                  {{&DecomposedTransform::scaleX, s.x}, {&DecomposedTransform::scaleY, s.y}},
                  kQuaternion);
}
CGFloat MOLayerGetSubTranslationX(const CALayer* layer) {
    return componentOf(layer, kSublayer, &DecomposedTransform::translationX);
}
void MOLayerSetSubTranslationX(CALayer* layer, CGFloat translationX) {
    setComponents(layer, kSublayer, {{&DecomposedTransform::translationX, translationX}},
                  kQuaternion);
}
CGFloat MOLayerGetSubTranslationY(const CALayer* layer) {
    return componentOf(layer, kSublayer, &DecomposedTransform::translationY);
}
void MOLayerSetSubTranslationY(CALayer* layer, CGFloat translationY) {
    setComponents(layer, kSublayer, {{&DecomposedTransform::translationY, translationY}},
                  kQuaternion);
}
CGFloat MOLayerGetSubTranslationZ(const CALayer* layer) {
    return componentOf(layer, kSublayer, &DecomposedTransform::translationZ);
}
void MOLayerSetSubTranslationZ(CALayer* layer, CGFloat translationZ) {
    setComponents(layer, kSublayer, {{&DecomposedTransform::translationZ, translationZ}},
                  kQuaternion);
}
CGPoint MOLayerGetSubTranslationXY(const CALayer* layer) {
    return componentsOf(layer, kSublayer, &DecomposedTransform::translationX,
                        &DecomposedTransform::translationY);
}
void MOLayerSetSubTranslationXY(CALayer* layer, CGPoint translationXY) {
    setComponents(layer, kSublayer,
                  {{&DecomposedTransform::translationX, translationXY.x},
                   {&DecomposedTransform::translationY, translationXY.y}},
                  kQuaternion);
}
