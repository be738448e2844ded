#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "anim/MOPropertyBlocks.h"

namespace MO::detail {

// One property the engine knows by name.
struct BuiltInProperty {
    std::string name;
    size_t valueCount;  // components its blocks read and write
    MOPropertyReadBlock readBlock;
    MOPropertyWriteBlock writeBlock;
    CGFloat threshold;
};

// The 50 built-in properties in their fixed order, made on the first call and kept for
// the process. Names are unique. Main thread.
std::span<const BuiltInProperty> builtInProperties();

}  // namespace MO::detail
