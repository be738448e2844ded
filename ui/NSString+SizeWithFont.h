#pragma once

#include <memory>
#include <string_view>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSParagraphStyle.h"

class UIColor;
class UIFont;

// NSString(SizeWithFont): one set of measuring and drawing calls over the two generations of
// the system's string drawing. On system 7 or later (QVIsIos7OrLater) the text is measured and
// drawn with an attribute dictionary; before that with the font-based calls of the older
// system, which measure and draw one line or wrapped lines cut at the height limit, and draw
// in the context's fill colour.
//
// Sizes are returned as the text engine computes them, without rounding. Drawing goes to the
// current context (UIGraphics::getCurrentContext()); without one nothing is drawn.
// Thread: main thread.

// The size of the text with the font. System 7 or later: on unbounded lines
// (sizeWithAttributes); earlier: on one line. A zero size when font is null.
CGSize qvSizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font);
// The size of the text wrapped within size. System 7 or later: the bounding rectangle of the
// lines from the top (the height limit does not cut); earlier: wrapped at words, the lines that
// fit in the height. A zero size when font is null.
CGSize qvSizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font,
                      CGSize constrainedToSize);
// The same with a line-break mode, which only the older system uses.
CGSize qvSizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font,
                      CGSize constrainedToSize, NSLineBreakMode lineBreakMode);

// Draws the text in rect with the font (null: the system font of 11 points). System 7 or
// later: in foregroundColor (null: the engine's default, black); earlier: in the context's
// fill colour, foregroundColor unused.
void qvDrawInRect(std::string_view text, const CGRect& rect, std::shared_ptr<UIFont> font,
                  std::shared_ptr<UIColor> foregroundColor);
// The same, lines broken by lineBreakMode.
void qvDrawInRect(std::string_view text, const CGRect& rect, std::shared_ptr<UIFont> font,
                  NSLineBreakMode lineBreakMode, std::shared_ptr<UIColor> foregroundColor);
// The same, lines also aligned by alignment.
void qvDrawInRect(std::string_view text, const CGRect& rect, std::shared_ptr<UIFont> font,
                  NSLineBreakMode lineBreakMode, NSTextAlignment alignment,
                  std::shared_ptr<UIColor> foregroundColor);
