#pragma once

#include <optional>

#include "platform/foundation/Data.h"
#include "platform/graphics/detail/ImageDecoding.h"

// PNG reading and writing with libpng. Every palette, grey, 16-bit and interlaced
// form decodes to premultiplied ARGB32; writing gives 8-bit RGBA, or RGB for an
// opaque image. libpng's errors come back through a longjmp into C-style functions
// that hold no C++ objects (see PNGCodec.cpp).
class PNGCodec {
public:
    static std::optional<ImageHeader> readHeader(const uint8_t* data, size_t size);
    static std::shared_ptr<CGImage> decode(const uint8_t* data, size_t size,
                                           const ImageDecodeOptions& options, NSError* error);
    static std::optional<Data> encode(const CGImage& image);
};
