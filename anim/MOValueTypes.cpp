/*
 * Turns the values callers hand over into the component vectors the engine computes with, and back
 * again. An incoming value is matched by its encoding string against a constant table, or
 * recognised as a colour, and the code found picks the getter that fills the vector. The caller
 * holds the type and count between calls, so the first value can fix them and later ones be
 * checked against them. The same codes select how a vector is boxed.
 */
#include "anim/MOValueTypes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "anim/MOColor.h"
#include "platform/foundation/NSException.h"

namespace {

struct ValueTypeEntry {
    const char* name;
    // Six slots are just enough for the longest row, "int"; a longer row needs a larger array.
    std::array<std::string_view, 6> encodings;  // objCType strings of the kind; the rest empty
};

// By code. Colours are objects, not encoded values; the scene-kit vectors are named for
// messages but no encoding is theirs.
const ValueTypeEntry kValueTypeTable[] = {
    {"unknown", {}},
    {"int", {"i", "I", "s", "S", "q", "Q"}},
    {"CGFloat", {"f", "d"}},
    {"CGPoint", {"{CGPoint=dd}"}},
    {"CGSize", {"{CGSize=dd}"}},
    {"CGRect", {"{CGRect={CGPoint=dd}{CGSize=dd}}"}},
    {"UIEdgeInsets", {"{UIEdgeInsets=dddd}"}},
    {"CGAffineTransform", {"{CGAffineTransform=dddddd}"}},
    {"CATransform3D", {"{CATransform3D=dddddddddddddddd}"}},
    {"CFRange", {"{?=qq}", "{_NSRange=QQ}"}},
    {"CGColorRef", {}},
    {"SCNVector3", {}},
    {"SCNVector4", {}},
};

}  // namespace

const char* MOValueTypeNameOf(unsigned type) {
    // Rows are found by position, so they must stay in the order of the enum.
    return type < std::size(kValueTypeTable) ? kValueTypeTable[type].name : nullptr;
}

MOValueType MOValueTypeOfObject(const NSValue& object, std::span<const MOValueType> acceptedTypes) {
    if (const char* encoding = object.objCType()) {
        for (MOValueType type : acceptedTypes) {
            // A colour code in the list is passed over here, as colours have no encoding to
            // compare.
            if (type < kMOValueInteger || type > kMOValueRange) continue;
            const auto& encodings = kValueTypeTable[type].encodings;
            // Unused slots hold empty strings, so without the first test an empty encoding would
            // match "int".
            if (*encoding &&
                std::find(encodings.begin(), encodings.end(), encoding) != encodings.end())
                return type;
        }
        return kMOValueUnknown;
    }
    return MOColorFromObject(object) ? kMOValueColor : kMOValueUnknown;
}

MO::VectorRef MOUnboxObject(const NSValue& object, MOValueType& type, size_t& count,
                            bool validate) {
    if (object.isNull()) {
        // With count at 0, the next value that is not null fixes type and count afresh.
        count = 0;
        return nullptr;
    }
    const MOValueType found = MOValueTypeOfObject(object, kMOAcceptedValueTypes);
    MO::VectorRef vector;
    switch (found) {
        case kMOValueInteger:
        case kMOValueFloat:
            vector = MO::Vector::from(object.doubleValue());
            break;
        case kMOValuePoint:
            vector = MO::Vector::from(object.CGPointValue());
            break;
        case kMOValueSize:
            vector = MO::Vector::from(object.CGSizeValue());
            break;
        case kMOValueRect:
            vector = MO::Vector::from(object.CGRectValue());
            break;
        case kMOValueEdgeInsets:
            vector = MO::Vector::from(object.UIEdgeInsetsValue());
            break;
        case kMOValueColor:
            vector = MO::Vector::from(MOColorFromObject(object));
            break;
        default:
            // Transforms and ranges end here too, since the accepted list leaves them out. Neither
            // type nor count has been written yet.
            NSException::raise("Unsuported value", std::string("Animating ") + object.className() +
                                                       " values is not supported");
    }
    // For example, a point fixes count at 2; a later size passes and type stays the point's, while
    // a rectangle, with 4, raises if validate is set.
    if (type == kMOValueUnknown || count == 0) {
        type = found;
        count = vector->count();
    } else if (validate && count != vector->count()) {
        NSException::raise("Invalid value",
                           object.description() + " should be of type " + MOValueTypeNameOf(type));
    }
    return vector;
}

NSValue MOBoxVector(const MO::VectorRef& vector, MOValueType type, bool force) {
    if (!vector) return {};
    switch (type) {
        case kMOValueInteger:
        case kMOValueFloat:
            // Integers are not rounded: 2.5 is boxed as 2.5. Reading component 0 relies on vectors
            // never being empty.
            return NSValue::numberWithDouble((*vector)[0]);
        case kMOValuePoint:
            return NSValue::valueWithCGPoint(vector->cgPoint());
        case kMOValueSize:
            return NSValue::valueWithCGSize(vector->cgSize());
        case kMOValueRect:
            return NSValue::valueWithCGRect(vector->cgRect());
        case kMOValueEdgeInsets:
            return NSValue::valueWithUIEdgeInsets(vector->uiEdgeInsets());
        case kMOValueColor:
            return NSValue(vector->cgColor());
        default:
            // With force, a single component 7 becomes the point (7, 0).
            return force ? NSValue::valueWithCGPoint(vector->cgPoint()) : NSValue();
    }
}
