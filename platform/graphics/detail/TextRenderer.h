#pragma once

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTLine.h"

namespace textengine {

// Draws a line with its origin at origin (user space), mapping line coordinates
// through the linear part of textMatrix. Colours: NSForegroundColorAttributeName,
// else kCTForegroundColorAttributeName, else black; strokes and underlines as the
// attributes say; emoji in their own colours, at the text colour's alpha. Honours the
// context's alpha, blend mode and clip.
void drawLine(CGContext& context, const CTLine& line, CGPoint origin,
              const CGAffineTransform& textMatrix);
// The ink box of the line's glyphs in line coordinates; null for a line without ink.
CGRect imageBounds(const CTLine& line);

}  // namespace textengine
