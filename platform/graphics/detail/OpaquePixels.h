#pragma once

#include <cstddef>
#include <cstdint>

namespace detail {

// Sets the alpha byte of count pixels (0xAARRGGBB words) to 255: Cairo leaves the unused
// byte of an opaque pixel undefined, and an opaque CGImage's is 255. Blocks of eight whole
// pixels, so the compiler turns each into a few vector instructions: this runs over every
// pixel of a frame.
inline void setOpaqueAlpha(uint32_t* pixels, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (size_t k = 0; k < 8; ++k) pixels[i + k] |= 0xFF000000u;
    }
    for (; i < count; ++i) pixels[i] |= 0xFF000000u;
}

}  // namespace detail
