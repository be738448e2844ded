#pragma once

#include <string_view>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSAttributedString.h"

// The toolkit's string measuring and drawing (the NSString and NSAttributedString
// drawing additions), over the same layout engine as the text frames.
//
// Text is laid out in horizontal lines from the top left, y down, as the toolkit
// draws. Attributes: fonts (default Helvetica 12), foreground colour (default
// black), paragraph style, kerning, baseline offset, stroke. Lines wrap by the
// paragraph style's line-break mode; in the clipping and truncating modes each
// paragraph stays on one line, cut at the edge or shortened with "…" at its head,
// middle or tail.
//
// Sizes are the exact fractional values of the layout, not rounded.
// Drawing goes to the current context (UIGraphics::getCurrentContext()); without one
// nothing is drawn.

enum NSStringDrawingOptions : unsigned {
    // Lay the text out in lines from the top of the rectangle (else: one line, with
    // the rectangle's origin on its baseline).
    NSStringDrawingUsesLineFragmentOrigin = 1u << 0,
    NSStringDrawingUsesFontLeading = 1u << 1,
    NSStringDrawingUsesDeviceMetrics = 1u << 3,
    // Stop at the height of the rectangle and shorten the last line with "…".
    NSStringDrawingTruncatesLastVisibleLine = 1u << 5,
};

// The size of the text on unbounded lines (hard line breaks still break).
CGSize sizeWithAttributes(std::string_view text, const TextAttributes& attributes);
CGSize size(const NSAttributedString& text);

// The rectangle the text takes within size (a width or height of 0 or less is
// unbounded; the height bounds only with NSStringDrawingTruncatesLastVisibleLine).
// With NSStringDrawingUsesLineFragmentOrigin: origin (0, 0), the widest line by the
// height of all lines. Without it: one line, origin (0, -ascent), height ascent + descent.
CGRect boundingRectWithSize(std::string_view text, CGSize size, unsigned options,
                            const TextAttributes& attributes);
CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, unsigned options);

// Draws the text on unbounded lines with the top left of its first line at point.
void drawAtPoint(std::string_view text, CGPoint point, const TextAttributes& attributes);
void drawAtPoint(const NSAttributedString& text, CGPoint point);

// Draws the lines that fit in rect (wrapped to its width, aligned within it); a text
// cut at the bottom ends its last line with "…" in the truncating modes.
void drawInRect(std::string_view text, const CGRect& rect, const TextAttributes& attributes);
void drawInRect(const NSAttributedString& text, const CGRect& rect);
