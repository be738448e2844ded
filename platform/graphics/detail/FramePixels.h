#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace detail {

// The pixel memory of frames: images drawn whole, again and again, at one size (the screen's
// and a window's image, each frame). A frame's image lets go of its pixels soon after it is
// shown. Freed, a buffer that large goes back to the system sooner or later (how soon depends
// on everything else the heap holds), and the next frame's buffer is then new memory whose
// every page faults in and is cleared before the frame's first paint touches it: a thousand
// pages a frame at 750 x 1334, costlier than the paint. So the buffers let go are kept here
// and handed to the next frame of the same size.
//
// At most kKept buffers of at most kMaxBytes each are kept; a buffer is handed out only for
// exactly its size, and keeping a new one lets the oldest go when full.
// Thread: any (frames are drawn on the main thread; their images may die on any).
class FramePixels {
public:
    static constexpr size_t kKept = 2;
    static constexpr size_t kMaxBytes = size_t(32) << 20;

    // A kept buffer of bytes bytes, or a new one (its contents are undefined either way).
    static std::unique_ptr<uint8_t[]> take(size_t bytes);
    // Keeps the buffer of bytes bytes for a later take, or frees it when it is too large.
    static void giveBack(std::unique_ptr<uint8_t[]> pixels, size_t bytes);
    // The bytes kept now (GraphicsMemory reports them).
    static size_t keptBytes();
};

}  // namespace detail
