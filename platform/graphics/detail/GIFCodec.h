#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/detail/ImageDecoding.h"

// GIF reading with giflib: every frame composed onto the logical screen as a
// viewer shows it (local and global palettes, transparency, the three disposal
// methods, interlacing), with the frame's delay from its graphics control block.
class GIFCodec {
public:
    struct Frame {
        std::shared_ptr<CGImage> image;
        std::optional<double> delay;  // seconds, as stored; absent without a control block
    };
    struct Result {
        size_t width = 0;
        size_t height = 0;
        std::vector<Frame> frames;
    };

    static std::optional<ImageHeader> readHeader(const uint8_t* data, size_t size);
    // All frames, or nullopt with error filled. A cut or damaged frame ends the
    // list: the frames before it are kept, and with none left the data is refused.
    // The total pixels of all frames (screen size x frame count) stay within
    // options.maxPixelCount.
    static std::optional<Result> decode(const uint8_t* data, size_t size,
                                        const ImageDecodeOptions& options, NSError* error);
};
