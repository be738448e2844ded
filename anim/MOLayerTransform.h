#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/CALayer.h"

// One component of a layer's transform or sublayer transform, read and written while the
// other components stay as they are: the matrix is split into components
// (WebCore::TransformationMatrix::decompose), the component changed, the matrix rebuilt
// and set. Rotations are rebuilt from their angles, everything else from the quaternion.
//
// A matrix that cannot be split (a missing layer reads as the all-zero matrix; a singular
// matrix; a perspective that cannot be undone) reads as the identity's components (scales
// 1, the rest 0), and a setter leaves such a layer unchanged.
// A scale written as 0 would make the matrix singular for good, so scale X and scale Y
// store 0.000001 instead, and scale XY does so when both values are 0.
// XY components travel as a CGPoint (x, y). Angles are in radians.
// Thread: main thread, as the layer.

CGFloat MOLayerGetScaleX(const CALayer* layer);
void MOLayerSetScaleX(CALayer* layer, CGFloat scaleX);
CGFloat MOLayerGetScaleY(const CALayer* layer);
void MOLayerSetScaleY(CALayer* layer, CGFloat scaleY);
CGPoint MOLayerGetScaleXY(const CALayer* layer);
void MOLayerSetScaleXY(CALayer* layer, CGPoint scaleXY);

CGFloat MOLayerGetTranslationX(const CALayer* layer);
void MOLayerSetTranslationX(CALayer* layer, CGFloat translationX);
CGFloat MOLayerGetTranslationY(const CALayer* layer);
void MOLayerSetTranslationY(CALayer* layer, CGFloat translationY);
CGFloat MOLayerGetTranslationZ(const CALayer* layer);
void MOLayerSetTranslationZ(CALayer* layer, CGFloat translationZ);
CGPoint MOLayerGetTranslationXY(const CALayer* layer);
void MOLayerSetTranslationXY(CALayer* layer, CGPoint translationXY);

// Rotation about z is the layer's "rotation".
CGFloat MOLayerGetRotationX(const CALayer* layer);
void MOLayerSetRotationX(CALayer* layer, CGFloat angle);
CGFloat MOLayerGetRotationY(const CALayer* layer);
void MOLayerSetRotationY(CALayer* layer, CGFloat angle);
CGFloat MOLayerGetRotationZ(const CALayer* layer);
void MOLayerSetRotationZ(CALayer* layer, CGFloat angle);

// The same on the sublayer transform.
CGPoint MOLayerGetSubScaleXY(const CALayer* layer);
void MOLayerSetSubScaleXY(CALayer* layer, CGPoint scaleXY);
CGFloat MOLayerGetSubTranslationX(const CALayer* layer);
void MOLayerSetSubTranslationX(CALayer* layer, CGFloat translationX);
CGFloat MOLayerGetSubTranslationY(const CALayer* layer);
void MOLayerSetSubTranslationY(CALayer* layer, CGFloat translationY);
CGFloat MOLayerGetSubTranslationZ(const CALayer* layer);
void MOLayerSetSubTranslationZ(CALayer* layer, CGFloat translationZ);
CGPoint MOLayerGetSubTranslationXY(const CALayer* layer);
void MOLayerSetSubTranslationXY(CALayer* layer, CGPoint translationXY);
