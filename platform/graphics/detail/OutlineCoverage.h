#pragma once

#include <ft2build.h>

#include <cstdint>
#include FT_FREETYPE_H

typedef struct hb_font_t hb_font_t;

namespace textengine {

struct GlyphMask;

// Fills mask with the coverage of a loaded glyph's outline (26.6 device units, y up): the
// coverage FreeType's gray rasteriser gives, in a half to three quarters of its time for a
// CJK glyph of 13 to 51 pixels. False, the mask empty, for a mask over kLargestSide pixels
// across or down, which is left to FreeType.
//
//  (1) Curves are cut into the lines FreeType cuts them into. Cubics are halved in 24.8
//      integers, rounding down, until their control points lie within half a pixel's
//      measure of the chord's thirds; conics (TrueType's) are cut at 2^n even steps of t,
//      n the halvings that bring their deviation within a sixteenth of a pixel. What differs
//      is only the arithmetic of the coverage (exact areas in floats against FreeType's
//      integer cells): two steps of alpha at most on a cubic outline's edges; on a dense
//      conic one, where many short lines share a pixel, a few pixels in a thousand differ
//      by three to ten steps.
//  (2) Each line adds its signed area and cover to an accumulation row per pixel row; a
//      running sum along the row is the winding coverage, folded by the outline's fill
//      rule (non-zero: clamped to one; even-odd: folded about one).
//  (3) The mask is the outline's control box rounded out to whole pixels; a box without
//      width or height leaves the mask empty (a glyph without ink).
//
// Thread: any; the accumulation rows are the thread's own.
bool outlineCoverage(const FT_Outline& outline, GlyphMask& mask);

// The same for a glyph of a face with cubic outlines (FontFace::hasCubicOutlines), its
// outline read through HarfBuzz's drawing (font at its units per em) in about half the
// time FreeType's loader takes: scaled to the size (26.6 pixels per em across and down, as
// FreeType is set to it) and rounded to 26.6 as FreeType rounds its points. Needs no
// FreeType face, so any thread may draw any face's glyphs at once. False, the mask empty,
// for a mask too large; a glyph without ink leaves the mask empty and gives true.
bool glyphCoverage(hb_font_t* font, double unitsPerEm, int32_t sizeX, int32_t sizeY, uint32_t glyph,
                   GlyphMask& mask);

}  // namespace textengine
