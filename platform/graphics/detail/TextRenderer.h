#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/detail/GlyphMasks.h"

namespace textengine {

// Glyphs of one face at one mask size, each once.
struct GlyphGroup {
    std::shared_ptr<const FontFace> face;
    GlyphMasks::Size size;
    std::vector<uint32_t> glyphs;
};

// While a sink is set on a thread (GlyphsAhead), drawLine and drawLines there draw nothing:
// they add the glyphs they would composite from masks to the sink, by face and size. nullptr
// draws again. Returns the sink set before.
std::vector<GlyphGroup>* gatherGlyphsInto(std::vector<GlyphGroup>* sink);

// Draws a line with its origin at origin (user space), mapping line coordinates
// through the linear part of textMatrix. Colours: NSForegroundColorAttributeName,
// else kCTForegroundColorAttributeName, else black; strokes and underlines as the
// attributes say; emoji in their own colours, at the text colour's alpha. Honours the
// context's alpha, blend mode and clip.
void drawLine(CGContext& context, const CTLine& line, CGPoint origin,
              const CGAffineTransform& textMatrix);
// Draws each line at its origin as drawLine does, after making the masks of their glyphs
// ready together (GlyphMasks): one batch per face and size rather than one per line.
void drawLines(CGContext& context, const std::vector<std::pair<const CTLine*, CGPoint>>& lines,
               const CGAffineTransform& textMatrix);
// The ink box of the line's glyphs in line coordinates; null for a line without ink.
CGRect imageBounds(const CTLine& line);

}  // namespace textengine
