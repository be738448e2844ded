#pragma once

#include <array>
#include <memory>
#include <span>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/NSValue.h"

// Colours as the engine animates them: four components, red, green, blue and alpha, in
// device RGB. The kit's colours are grey (grey, alpha) or RGB (red, green, blue, alpha).

// Splits a colour: a grey colour gives its grey as red, green and blue; an RGB colour gives
// its components as they are (not clamped). A null colour is the clear colour (0, 0, 0, 0).
std::array<CGFloat, 4> MOColorGetRGBA(const CGColor* color);
inline std::array<CGFloat, 4> MOColorGetRGBA(const std::shared_ptr<CGColor>& color) {
    return MOColorGetRGBA(color.get());
}
// A new device-RGB colour of the first four values (red, green, blue, alpha).
std::shared_ptr<CGColor> MOColorCreateRGBA(std::span<const CGFloat, 4> values);
// The colour a value holds: a CGColor itself, a UIColor's CGColor; nullptr for anything else.
std::shared_ptr<CGColor> MOColorFromObject(const NSValue& object);

// The same for UIColor: split its CGColor (a null colour is clear), or make one from a
// device-RGB colour of the four values.
std::array<CGFloat, 4> MOUIColorGetRGBA(const UIColor* color);
std::shared_ptr<UIColor> MOUIColorCreateRGBA(std::span<const CGFloat, 4> values);
