/*
 * Converts between colour objects and plain four-component arrays; the UIColor functions go
 * through the CGColor ones, so the rules about component counts sit in one place.
 */
#include "anim/MOColor.h"

#include <vector>

std::array<CGFloat, 4> MOColorGetRGBA(const CGColor* color) {
    if (!color) return {0, 0, 0, 0};  // the clear colour: grey 0, alpha 0
    const std::vector<CGFloat>& c = color->components();
    // The count alone tells the kinds apart: a grey {0.5, 1} comes out as {0.5, 0.5, 0.5, 1}, its
    // alpha moving from second to fourth place.
    if (c.size() == 2) return {c[0], c[0], c[0], c[1]};
    if (c.size() == 4) return {c[0], c[1], c[2], c[3]};
    return {0, 0, 0, 0};  // the kit makes no other kind of colour
}

std::shared_ptr<CGColor> MOColorCreateRGBA(std::span<const CGFloat, 4> values) {
    return CGColor::create(CGColorSpace::createDeviceRGB(),
                           {values[0], values[1], values[2], values[3]});
}

std::shared_ptr<CGColor> MOColorFromObject(const NSValue& object) {
    return object.type() == NSValue::Type::Color ? object.colorValue() : nullptr;
}

std::array<CGFloat, 4> MOUIColorGetRGBA(const UIColor* color) {
    return MOColorGetRGBA(color ? color->CGColor().get() : nullptr);
}

std::shared_ptr<UIColor> MOUIColorCreateRGBA(std::span<const CGFloat, 4> values) {
    return UIColor::colorWithCGColor(MOColorCreateRGBA(values));
}
