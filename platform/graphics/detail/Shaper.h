#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace textengine {

class FontFace;

// One glyph as HarfBuzz places it, in the face's design units (so one result serves
// every size). cluster is the UTF-16 index of the glyph's first character within the
// shaped text. Horizontal: advance along x, offsets from the pen. Vertical (upright
// characters, top to bottom): advance is the distance down the column, xOffset and
// yOffset move the glyph's horizontal origin from the pen (y up).
struct ShapedGlyph {
    uint32_t glyph;
    uint32_t cluster;
    float advance;
    float xOffset;
    float yOffset;
};

using ShapedGlyphs = std::vector<ShapedGlyph>;

// Shapes text with HarfBuzz, left to right, or top to bottom with the font's vertical
// metrics and vertical alternates ('vert', 'vrt2') when vertical is set. Results are
// cached by face, direction and text, so repeated layouts of a card do not shape
// again. Thread-safe.
std::shared_ptr<const ShapedGlyphs> shapeText(const FontFace& face, std::u16string_view text,
                                              bool vertical);

// What the shaping cache holds: its entries, and the bytes of their texts and glyphs (the
// vectors' and strings' capacities, the map's nodes estimated), for memory figures. Walks
// the cache under its lock: a diagnostic, not for drawing code.
struct ShapeCacheFigures {
    size_t entries = 0;
    size_t bytes = 0;
};
ShapeCacheFigures shapeCacheFigures();

}  // namespace textengine
