#pragma once

#include <cairo.h>

#include <optional>

#include "platform/graphics/detail/PixelMemory.h"

// Compositing a surface turned by a quarter. Pixman has fast paths for upright sources
// only: a turned one goes pixel by pixel through its generic fetch, three to five times the
// cost of the same composite upright (a full-screen layer, 0.6 million pixels, takes a
// millisecond or more). Every layer of the detail page is turned, for the page lives in a
// turned table. So a turned surface is copied upright here, a tile at a time, and the copy
// composited through the fast paths.

// A matrix (surface pixels to device pixels, as Cairo's) that turns by a quarter either way
// at unit scale: device x = xy * y + x0, device y = yx * x + y0, with xy and yx each +1 or
// -1. The translation is rounded to whole pixels.
struct QuarterTurn {
    int xy = 1, yx = 1;
    int x0 = 0, y0 = 0;

    // The quarter turn m is (within a millionth on its linear part), if it is one.
    static std::optional<QuarterTurn> of(const cairo_matrix_t& m);
};

// A whole-pixel box of a surface, in its pixels.
struct SurfaceBox {
    int left = 0, top = 0, width = 0, height = 0;
};

// An upright copy of a box of a surface, as a quarter turn places it on the device: width
// the box's height and height its width. Its pixels come from PixelMemory and go back when
// it is destroyed; a source still set on a context must be released first.
class UprightCopy {
public:
    UprightCopy() = default;
    // The copy of box (within the surface) for the turn's direction; no surface when the
    // format is not ARGB32, RGB24 or A8 or the box is empty.
    UprightCopy(cairo_surface_t* source, const QuarterTurn& turn, const SurfaceBox& box);
    ~UprightCopy();
    UprightCopy(UprightCopy&& other) noexcept;
    UprightCopy& operator=(UprightCopy&& other) noexcept;
    UprightCopy(const UprightCopy&) = delete;
    UprightCopy& operator=(const UprightCopy&) = delete;

    cairo_surface_t* surface() const { return surface_; }
    // Whether the copy was made for turns in this direction (its pixels are the same for
    // any translation).
    bool turnsLike(const QuarterTurn& turn) const {
        return surface_ && turn.xy == xy_ && turn.yx == yx_;
    }
    // The device pixel the copy's top left lands on under turn, for the box it was made of.
    static int deviceLeft(const QuarterTurn& turn, const SurfaceBox& box);
    static int deviceTop(const QuarterTurn& turn, const SurfaceBox& box);

private:
    void release();

    detail::PixelMemory::Buffer pixels_;
    cairo_surface_t* surface_ = nullptr;
    int xy_ = 0, yx_ = 0;
};

// Composites the box of source, turned as turn places it (unit scale, the context's matrix
// aside), over the context's target, to the bit what an UprightCopy painted with the over
// operator gives: without the copy, and passing over blocks of four by four source pixels
// that are wholly transparent (most of a label's). Only for an ARGB32 source onto an
// ARGB32 or RGB24 image target at whole-pixel device offsets, the over operator and a clip
// of whole-pixel rectangles; false, nothing drawn, otherwise.
bool blendTurned(cairo_t* cr, cairo_surface_t* source, const QuarterTurn& turn,
                 const SurfaceBox& box);
