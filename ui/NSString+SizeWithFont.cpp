/*
 * Each measuring or drawing call branches on QVIsIos7OrLater: the newer path hands the text engine
 * an attribute dictionary, while the older one goes through legacySize or legacyDraw, which
 * rebuild the font-based behaviour on the same engine. Measuring answers a null font with a zero
 * size before the branch, but drawing replaces it through drawingFont, so text drawn with a null
 * font has no matching measurement here. Nothing is kept between calls; the drawing ones depend on
 * the current graphics context.
 */
#include "platform/graphics/CGContext.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "ui/NSString+SizeWithFont.h"
#include "ui/QVDeviceChecks.h"

namespace {

constexpr CGFloat kDefaultDrawingFontSize = 11.0;

// Makes a new style on each call, so a caller can go on to set an alignment on its own copy
// without changing the style of another draw.
std::shared_ptr<NSMutableParagraphStyle> paragraphStyle(NSLineBreakMode lineBreakMode) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineBreakMode(lineBreakMode);
    return style;
}

// ---- The older system's font-based calls, over the same text engine.

// sizeWithFont: one line.
CGSize legacySize(std::string_view text, const std::shared_ptr<UIFont>& font) {
    // The text stays on one line because the line-fragment option is absent, so the zero limit
    // does not wrap it.
    return boundingRectWithSize(text, CGSize{0, 0}, 0, {{NSFontAttributeName, font}}).size;
}

// sizeWithFont:constrainedToSize:lineBreakMode: the lines that fit within the size.
CGSize legacySize(std::string_view text, const std::shared_ptr<UIFont>& font, CGSize limit,
                  NSLineBreakMode lineBreakMode) {
    // The line-fragment option wraps the text at limit.width, and the truncation option leaves out
    // the lines that do not fit in limit.height.
    return boundingRectWithSize(
               text, limit,
               NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
               {{NSFontAttributeName, font},
                {NSParagraphStyleAttributeName, paragraphStyle(lineBreakMode)}})
        .size;
}

// drawInRect:withFont:lineBreakMode:alignment: in the context's fill colour.
void legacyDraw(std::string_view text, const CGRect& rect, const std::shared_ptr<UIFont>& font,
                NSLineBreakMode lineBreakMode, NSTextAlignment alignment) {
    // The context is needed here for its fill colour, so a missing one ends the call before a
    // style is built.
    const std::shared_ptr<CGContext> context = UIGraphics::getCurrentContext();
    if (!context) return;
    auto style = paragraphStyle(lineBreakMode);
    style->setAlignment(alignment);
    TextAttributes attributes{{NSFontAttributeName, font}, {NSParagraphStyleAttributeName, style}};
    // The colour has to be copied from the context into the attributes to be used for the text;
    // without a fill colour the key is left out and the engine's default applies.
    if (auto fill = context->fillColor())
        attributes.set(NSForegroundColorAttributeName, UIColor::colorWithCGColor(fill));
    drawInRect(text, rect, attributes);
}

// The qvDrawInRect overloads call this before they branch, so both paths get the same fallback. A
// font that is given passes through unchanged.
std::shared_ptr<UIFont> drawingFont(std::shared_ptr<UIFont> font) {
    return font ? std::move(font) : UIFont::systemFontOfSize(kDefaultDrawingFontSize);
}

// The attribute form; a colour not given is left to the engine's default.
TextAttributes drawingAttributes(std::shared_ptr<UIFont> font, std::shared_ptr<UIColor> color) {
    TextAttributes attributes{{NSFontAttributeName, std::move(font)}};
    if (color) attributes.set(NSForegroundColorAttributeName, std::move(color));
    return attributes;
}

}  // namespace

CGSize qvSizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font) {
    // The null check comes before the branch because both paths would otherwise store the null
    // pointer as the font attribute.
    if (!font) return CGSize{0, 0};
    if (!QVIsIos7OrLater()) return legacySize(text, font);
    return sizeWithAttributes(text, {{NSFontAttributeName, font}});
}

CGSize qvSizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font,
                      CGSize constrainedToSize) {
    return qvSizeWithFont(text, font, constrainedToSize, NSLineBreakMode::ByWordWrapping);
}

CGSize qvSizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font,
                      CGSize constrainedToSize, NSLineBreakMode lineBreakMode) {
    if (!font) return CGSize{0, 0};
    if (!QVIsIos7OrLater()) return legacySize(text, font, constrainedToSize, lineBreakMode);
    // Without the truncation option the height may exceed the limit: three lines of 15 points in a
    // limit 40 high give about 45, where the older path keeps two lines and gives about 30. A
    // caller that needs a cap must apply it to the result.
    return boundingRectWithSize(text, constrainedToSize, NSStringDrawingUsesLineFragmentOrigin,
                                {{NSFontAttributeName, font}})
        .size;
}

void qvDrawInRect(std::string_view text, const CGRect& rect, std::shared_ptr<UIFont> font,
                  std::shared_ptr<UIColor> foregroundColor) {
    // The move empties the parameter and the result refills it, so font can be used again below.
    font = drawingFont(std::move(font));
    if (!QVIsIos7OrLater()) {
        legacyDraw(text, rect, font, NSLineBreakMode::ByWordWrapping, NSTextAlignment::Left);
        return;
    }
    drawInRect(text, rect, drawingAttributes(std::move(font), std::move(foregroundColor)));
}

void qvDrawInRect(std::string_view text, const CGRect& rect, std::shared_ptr<UIFont> font,
                  NSLineBreakMode lineBreakMode, std::shared_ptr<UIColor> foregroundColor) {
    font = drawingFont(std::move(font));
    if (!QVIsIos7OrLater()) {
        legacyDraw(text, rect, font, lineBreakMode, NSTextAlignment::Left);
        return;
    }
    TextAttributes attributes = drawingAttributes(std::move(font), std::move(foregroundColor));
    attributes.set(NSParagraphStyleAttributeName, paragraphStyle(lineBreakMode));
    drawInRect(text, rect, attributes);
}

void qvDrawInRect(std::string_view text, const CGRect& rect, std::shared_ptr<UIFont> font,
                  NSLineBreakMode lineBreakMode, NSTextAlignment alignment,
                  std::shared_ptr<UIColor> foregroundColor) {
    font = drawingFont(std::move(font));
    if (!QVIsIos7OrLater()) {
        legacyDraw(text, rect, font, lineBreakMode, alignment);
        return;
    }
    // Line breaking and alignment share one paragraph style, so both must be set on the same
    // object; a second style under the same key would replace the first.
    auto style = paragraphStyle(lineBreakMode);
    style->setAlignment(alignment);
    TextAttributes attributes = drawingAttributes(std::move(font), std::move(foregroundColor));
    attributes.set(NSParagraphStyleAttributeName, std::move(style));
    drawInRect(text, rect, attributes);
}
