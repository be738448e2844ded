#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace detail {

// Pixel memory kept for reuse: frames (the screen's and a window's image, drawn whole each
// frame) and bitmaps (a layer's drawn content, made again whenever the layer's size changes;
// a page showing a new card does that every time). A buffer that large, freed, goes back to
// the system sooner or later (how soon depends on everything else the heap holds), and the
// next one is then new memory whose every page faults in and is cleared before the first
// paint touches it: for a frame at 750 x 1334 a thousand pages, costlier than the paint. So
// buffers let go are kept here and handed to the next request they fit.
//
// A new buffer has 1/16 more room than asked for, so that a layer grown by a few rows takes
// the one it just let go. A kept buffer serves a request of its use that it holds if it is no
// larger than a new buffer for a quarter more would be; the newest first, as the likeliest
// still in the processor's cache. Frames and bitmaps are kept apart, so that a burst of large
// bitmaps never pushes out the next frame's buffer: at most kFrames frames of at most
// kLargestFrame bytes each, and bitmaps of at most kBitmapBytes in all. Keeping a buffer lets
// the oldest of its use go until it fits, and a larger one is freed. Buffers under kKeptFrom
// (an icon, a small label) come from the heap's warm memory anyway: they get no room to spare
// and are freed, not kept.
//
// A new buffer of a size that is kept gets a mapping of its own, the pages of the bytes asked
// for put in place at once (on huge pages where it spans one and the system gives them), so
// that the first paint does not fault them in one by one; its pixels start zero, and a caller
// that would clear them is told so. Such a buffer, freed, goes back to the system at once.
// Where the system gives memory new to the process slowly (a virtual machine's host backs a
// page only as it is first touched: milliseconds a megabyte), pages come in only as they are
// needed, on small pages: a bitmap's when it is first painted (most views' drawings paint
// nothing), and the room of one that will grow on a low-priority worker, ahead of its growing.
// Thread: any (drawing is on the main thread; images and surfaces may die on any).
class PixelMemory {
public:
    static constexpr size_t kFrames = 2;
    static constexpr size_t kLargestFrame = size_t(32) << 20;
    static constexpr size_t kBitmapBytes = size_t(16) << 20;
    static constexpr size_t kKeptFrom = size_t(64) << 10;

    enum class Use {
        Bitmap,  // a bitmap context or a drawn image
        Frame,   // a frame's image (UIGraphics::imageByDrawingOpaque)
    };

    // Dropping a buffer gives it back.
    struct GiveBack {
        void operator()(uint8_t* pixels) const;
    };
    using Buffer = std::unique_ptr<uint8_t[], GiveBack>;

    // A buffer of at least bytes bytes for use, kept or new; its contents are undefined,
    // unless zero is given and set: then its first bytes bytes are zero. With room above
    // bytes, it is taken as for room (a kept buffer that serves room, else a new one with
    // its room): for a bitmap about to be made again larger, which then finds it kept. With
    // placeLater, a new buffer's pages are left for populate() or the first touch.
    static Buffer take(size_t bytes, Use use = Use::Bitmap, bool* zero = nullptr, size_t room = 0,
                       bool placeLater = false);
    // Puts the pages of the buffer's first bytes bytes in place at once: before a buffer
    // taken with placeLater is first painted, or one grows into its room.
    static void populate(uint8_t* pixels, size_t bytes);
    // The same with its first bytes bytes zero.
    static Buffer takeCleared(size_t bytes, Use use = Use::Bitmap);
    // Hands the buffer to the surface drawing into it: it comes back when the surface is
    // destroyed. Answers false, leaving the buffer with the caller, when the surface cannot
    // hold it (a surface in error).
    static bool giveToSurface(cairo_surface_t* surface, Buffer& pixels);
    // Takes back the buffer given to the surface: the surface still draws into it, but no
    // longer gives it back. Empty when the surface holds none.
    static Buffer takeFromSurface(cairo_surface_t* surface);
    // The bytes kept now (GraphicsMemory reports them).
    static size_t keptBytes();
    // The bytes of the maps of their own that buffers live or kept hold now (GraphicsMemory
    // reports them): memory outside the heap.
    static size_t mappedBytes();
    // The room of a new buffer taken for bytes.
    static size_t capacityFor(size_t bytes);
    // The room of a buffer that take gave.
    static size_t capacityOf(const uint8_t* pixels);
};

}  // namespace detail
