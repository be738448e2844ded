#pragma once

#include "platform/uikit/NSValue.h"

namespace detail {

// Arithmetic on boxed layer values for animations. Values of different kinds, and
// kinds without arithmetic (images; paths of different shapes), do not mix: interpolate
// switches from a to b at the half-way point, add and subtract answer a.

// a + (b - a) x fraction: numbers, points, sizes and rectangles by component, colours by
// red, green, blue and alpha, transforms through their decomposition, paths point by
// point when both have the same elements.
NSValue interpolate(const NSValue& a, const NSValue& b, double fraction);
// a + b (transforms: b after a).
NSValue add(const NSValue& a, const NSValue& b);
// a - b (transforms: a after the inverse of b).
NSValue subtract(const NSValue& a, const NSValue& b);
// a added to itself count times (cumulative repeats): a x count for the numeric kinds.
NSValue multiply(const NSValue& a, double count);

}  // namespace detail
