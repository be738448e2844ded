#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

// The pixel memory the kit holds, by what it holds it for: a diagnostic for memory figures
// (benchmarks, a memory report), not for deciding anything at run time.
//
// It is counted only where pixel buffers are made and freed (a relaxed atomic add at each
// end of a buffer's life), never per pixel or per frame, so keeping it costs nothing that a
// frame would show.
// Surfaces: the Cairo image surfaces the kit makes, counted by the bytes of their rows
// (stride times height) under the use they were made for; surfaces Cairo makes for itself
// (a group pushed for a transparency layer) and surfaces that read an image's pixels are not
// counted. Images: CGImage pixel buffers (decoded pictures, images taken from contexts and
// from the screen); copies that share pixels count once.
// Thread: any; figures are read without a lock, so a reading taken while other threads
// draw may be a moment old.
class GraphicsMemory {
public:
    enum class Use {
        BitmapContext,  // CGBitmapContext::create: bitmaps code draws into and reads back
        LayerBitmap,    // a layer's drawn content (CALayer's backing, and its one spare)
        ImageContext,   // UIGraphics image contexts; the screen's and a window's image as drawn
        RenderCache,    // what the layer renderer keeps: rasters, shadow masks, backdrop blurs
        Scratch,        // masks and other surfaces made for one drawing call or state
    };
    static constexpr size_t kUses = 5;

    struct Figures {
        size_t surfaceBytes[kUses] = {};
        size_t surfaces[kUses] = {};
        size_t imageBytes = 0;
        size_t images = 0;
        // Pixel memory kept for reuse by the next frame or bitmap of its size
        // (detail::PixelMemory).
        size_t sparePixelBytes = 0;
        // Pixel memory of the sizes kept for reuse, live or spare, in maps of its own rather
        // than on the heap (detail::PixelMemory).
        size_t pixelMapBytes = 0;
        // The glyph masks text is drawn from, kept up to their budget; and how many masks
        // have been rasterised since the process began (it grows with text drawn for the
        // first time).
        size_t glyphMaskBytes = 0;
        uint64_t glyphMasksMade = 0;
        // How many text layouts (a text broken into lines in a rectangle) have been made
        // since the process began: it grows with text measured or drawn that no kept layout
        // holds.
        uint64_t textLayoutsMade = 0;

        size_t bytes(Use use) const { return surfaceBytes[static_cast<size_t>(use)]; }
        size_t count(Use use) const { return surfaces[static_cast<size_t>(use)]; }
        size_t allSurfaceBytes() const;
    };
    // The figures now.
    static Figures current();

    // Counts the surface's bytes under use for as long as it lives; counting it again moves
    // it to the new use (the code that keeps a surface may know better than the code that
    // made it). A surface in error, or not an image surface, is not counted. Answers the
    // surface, so that a creation can be wrapped.
    static cairo_surface_t* countSurface(cairo_surface_t* surface, Use use);

    // An image's pixel buffer of so many bytes was made or freed (CGImage calls these).
    static void imagePixelsMade(size_t bytes);
    static void imagePixelsFreed(size_t bytes);
};
