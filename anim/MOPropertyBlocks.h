#pragma once

#include <functional>
#include <span>

#include "anim/MOObject.h"
#include "platform/graphics/CGGeometry.h"

// How an animatable property reads its object's value into components and writes
// components back (MOAnimatableProperty.h says what the spans hold).
using MOPropertyReadBlock = std::function<void(const MOObject& object, std::span<CGFloat> values)>;
using MOPropertyWriteBlock =
    std::function<void(const MOObject& object, std::span<const CGFloat> values)>;
