#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace textengine {

class FontFace;

// A glyph's coverage at one device size, as FreeType's gray rasteriser draws its unhinted
// outline: 8-bit alpha rows, top row first, placed from the pen position in whole pixels.
struct GlyphMask {
    int left = 0;  // from the pen to the mask's first column
    int top = 0;   // from the pen up to the mask's first row
    int width = 0, height = 0;
    std::unique_ptr<uint8_t[]> alpha;  // width * height bytes; none for a glyph without ink
};

// The masks drawn text is made of, for outline faces (GlyphMasks::draws), kept by face,
// device size and glyph up to a byte budget, the oldest dropped first.
//
// A draw's glyphs that are not kept are rasterised together before it composites them. A
// page of text never shown before needs hundreds at once, so those are spread over a few
// of the kit's workers, each rasterising with FreeType faces of its own (a FreeType face
// serves one thread at a time). Only a few such sets of faces exist, so their memory is
// bounded whatever the number of threads that draw.
//
// Thread: any; draws on several threads share the masks.
class GlyphMasks {
public:
    static GlyphMasks& shared();

    // Sizes are device pixels per em, across and down (as FreeType's 26.6 numbers).
    struct Size {
        int32_t x = 0, y = 0;
        bool operator==(const Size&) const = default;
    };
    // The size for a device scale of the em, or {0, 0} when masks are not made at it:
    // beyond kLargest pixels (few glyphs, drawn large; Cairo's own path suits them).
    static Size sizeFor(double xPixels, double yPixels);
    static constexpr double kLargest = 256;

    // Whether the face's glyphs are drawn from masks: outlines only, no colour glyphs,
    // no bitmap strikes.
    static bool draws(const FontFace& face);

    // The masks of the glyphs at the size, rasterising the missing ones first. out[i]
    // is glyph i's mask; it stays valid while the caller holds it, even if the cache
    // drops it meanwhile. A glyph FreeType cannot load has an empty mask.
    void masks(const FontFace& face, Size size, std::span<const uint32_t> glyphs,
               std::vector<std::shared_ptr<const GlyphMask>>& out);
    // Makes the masks of the glyphs not kept yet, ahead of their drawing, on the calling
    // thread alone (a background one): with none of Cairo's faces, which drawing waits for,
    // and no workers. They are made a few at a time, waiting while the main thread draws a
    // frame (MainThreadFrame). Returns false, having made no more, when no rasteriser of the
    // kit's own is free; the drawing then makes the rest.
    bool makeAhead(const FontFace& face, Size size, std::span<const uint32_t> glyphs);

    // For tests and memory reports: bytes of masks kept, and the budget.
    size_t keptBytes() const;
    // The masks rasterised and kept since the process began.
    uint64_t made() const;
    static constexpr size_t kBudget = 12u << 20;
    // Drops every mask (tests).
    void clear();

    GlyphMasks(const GlyphMasks&) = delete;
    GlyphMasks& operator=(const GlyphMasks&) = delete;

private:
    GlyphMasks();
    ~GlyphMasks();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace textengine
