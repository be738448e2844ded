#pragma once

#include <span>

#include "anim/MOVector.h"
#include "platform/uikit/NSValue.h"

// The kinds of value that callers hand to animations, by code. Messages print their
// names (MOValueTypeNameOf).
enum MOValueType : unsigned {
    kMOValueUnknown = 0,
    kMOValueInteger = 1,          // "int": one component
    kMOValueFloat = 2,            // "CGFloat": one component
    kMOValuePoint = 3,            // "CGPoint": x, y
    kMOValueSize = 4,             // "CGSize": width, height
    kMOValueRect = 5,             // "CGRect": x, y, width, height
    kMOValueEdgeInsets = 6,       // "UIEdgeInsets": top, left, bottom, right
    kMOValueAffineTransform = 7,  // "CGAffineTransform": recognised, not animatable
    kMOValueTransform = 8,        // "CATransform3D": recognised, not animatable
    kMOValueRange = 9,            // "CFRange": recognised, not animatable
    kMOValueColor = 10,           // "CGColorRef": red, green, blue, alpha
    kMOValueSCNVector3 = 11,      // "SCNVector3": never recognised
    kMOValueSCNVector4 = 12,      // "SCNVector4": never recognised
};

// The codes an animation accepts from callers, in the order they are tried.
inline constexpr MOValueType kMOAcceptedValueTypes[] = {
    kMOValueInteger,    kMOValueFloat, kMOValuePoint,      kMOValueSize,       kMOValueRect,
    kMOValueEdgeInsets, kMOValueColor, kMOValueSCNVector3, kMOValueSCNVector4,
};

// The name of a code ("int", "CGPoint", "CGColorRef", ...); nullptr above 12.
const char* MOValueTypeNameOf(unsigned type);

// The code of a value. A number or a structure: the first of the accepted codes whose
// encodings (see the table in MOValueTypes.cpp) hold its objCType exactly; 0 when none
// does, when it has no encoding or the list is empty. Anything else: kMOValueColor for a
// CGColor or a UIColor (whatever the list), else 0.
MOValueType MOValueTypeOfObject(const NSValue& object, std::span<const MOValueType> acceptedTypes);

// The components of a value handed in by a caller. Nothing gives no vector and sets
// count to 0 (type stays). The first value fixes type and count when either is still 0;
// with validate set, a later value of another component count raises NSException
// "Invalid value" ("<value> should be of type <name of type>"). Only the count is
// compared: a size may follow a point. A value of a kind the engine cannot animate raises
// "Unsuported value" ("Animating <class> values is not supported"). Raising leaves type
// and count as they were.
MO::VectorRef MOUnboxObject(const NSValue& object, MOValueType& type, size_t& count, bool validate);

// A vector as a value of the type: a number (double) for int and CGFloat, a point, size,
// rectangle or edge insets as read from the vector, a new CGColor for a colour (nothing
// when the vector has fewer than 4 components). Any other type gives nothing, or with
// force a point of the first two components. No vector gives nothing.
NSValue MOBoxVector(const MO::VectorRef& vector, MOValueType type, bool force);
