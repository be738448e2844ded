#pragma once

#include <optional>
#include <string_view>

#include "platform/graphics/CGGeometry.h"

// Points read back from the text form NSStringFromCGPoint writes.

// A point from "{x, y}" (blanks allowed around the numbers); nullopt when the text is no
// such point or a number is not finite.
std::optional<CGPoint> CGPointFromStringIfValid(std::string_view text);
// The same, with the platform's answer (0, 0) for text that is no point.
inline CGPoint CGPointFromString(std::string_view text) {
    return CGPointFromStringIfValid(text).value_or(CGPoint{});
}
