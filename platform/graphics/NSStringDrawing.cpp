/*
 * Measures and draws attributed text by laying it out with a Typesetter for each call. The string
 * overloads wrap their text in an NSAttributedString and forward to the attributed ones. Measuring
 * returns the extent the layout used, while drawing walks the placed lines, shortens or clips
 * those that need it and paints them into the current context. Both share layOut, so they break
 * lines alike for the same bounds.
 */
#include "platform/graphics/NSStringDrawing.h"

#include <algorithm>
#include <limits>

#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/detail/TextRenderer.h"
#include "platform/graphics/detail/Typesetter.h"

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::max();

// Zero and negative extents mean no limit, so bound(0) and bound(-5) both give kUnbounded.
double bound(CGFloat value) { return value > 0 ? value : kUnbounded; }

textengine::LayoutResult layOut(textengine::Typesetter& typesetter, double width, double height) {
    textengine::LayoutRequest request;
    request.range = NSMakeRange(0, typesetter.string()->length());
    request.along = width;
    request.cross = height;
    // Keeps a truncating paragraph on one line instead of wrapping it, which leaves draw to find
    // the overlong line and shorten it.
    request.wrapTruncatingModes = false;
    return typesetter.layout(request);
}

CTLineTruncationType truncationOf(NSLineBreakMode mode) {
    switch (mode) {
        case NSLineBreakMode::ByTruncatingHead:
            return CTLineTruncationType::Start;
        case NSLineBreakMode::ByTruncatingMiddle:
            return CTLineTruncationType::Middle;
        // Reached for tail truncation; draw calls this only for modes that isTruncating accepts.
        default:
            return CTLineTruncationType::End;
    }
}

bool isTruncating(NSLineBreakMode mode) {
    return mode == NSLineBreakMode::ByTruncatingHead || mode == NSLineBreakMode::ByTruncatingTail ||
           mode == NSLineBreakMode::ByTruncatingMiddle;
}

// "…" in the attributes of the character at index.
std::shared_ptr<CTLine> ellipsisLine(const NSAttributedString& text, NSUInteger index) {
    // Clamped to the last character, so index 5 in a text of length 5 reads the attributes at 4.
    const NSUInteger at = text.length() ? std::min<NSUInteger>(index, text.length() - 1) : 0;
    return CTLine::createWithAttributedString(
        NSAttributedString("\u2026", text.attributesAtIndex(at)));
}

double alignmentOffset(const textengine::PlacedLine& placed, double width) {
    // There is no far edge to align to on an unbounded line; centring in it would push the text
    // out by about half the largest double.
    if (placed.available >= kUnbounded / 4) return 0;
    // With 200 available and a width of 50, Center gives 75 and Right gives 150. The other
    // alignments start at the leading edge.
    switch (placed.style->alignment()) {
        case NSTextAlignment::Center:
            return (placed.available - width) / 2;
        case NSTextAlignment::Right:
            return placed.available - width;
        default:
            return 0;
    }
}

void draw(const NSAttributedString& text, CGPoint origin, double width, double height,
          bool truncateLast) {
    auto context = UIGraphics::getCurrentContext();
    if (!context || text.length() == 0) return;
    textengine::Typesetter typesetter(std::make_shared<const NSAttributedString>(text));
    textengine::LayoutResult result = layOut(typesetter, width, height);
    // True when the height left some of the text without a line.
    const bool cut = result.visibleEnd < text.length();
    // Glyphs are laid out y up; the toolkit's space is y down.
    const CGAffineTransform flip = CGAffineTransform::makeScale(1, -1);
    for (size_t i = 0; i < result.lines.size(); ++i) {
        const textengine::PlacedLine& placed = result.lines[i];
        std::shared_ptr<CTLine> line = placed.line;
        double along = placed.alongOffset;
        const NSLineBreakMode mode = placed.style->lineBreakMode();
        const bool last = i + 1 == result.lines.size();
        // Trailing whitespace is left out, so a space after the last word neither makes a line
        // count as too wide nor shifts its alignment.
        const double lineWidth = line->getTypographicBounds(nullptr, nullptr, nullptr) -
                                 line->getTrailingWhitespaceWidth();
        // The small margin keeps rounding in the measured widths from truncating a line that just
        // fits.
        const bool tooWide = width < kUnbounded && lineWidth > placed.available + 1e-6;
        // Two separate reasons to shorten: any line may be too wide, while only the last one
        // stands for text cut off below it.
        if (isTruncating(mode) && (tooWide || (last && cut && truncateLast))) {
            // Head and middle truncation apply only when the layout has a single line; among
            // several, the ellipsis goes at the end.
            const CTLineTruncationType type =
                result.lines.size() == 1 ? truncationOf(mode) : CTLineTruncationType::End;
            const NSUInteger from = line->getStringRange().location;
            auto token = ellipsisLine(text, from);
            // The last line followed by cut text: the rest of the text joins it so that
            // the truncation shows there is more.
            auto full = last && cut
                            ? typesetter.singleLine(NSMakeRange(from, text.length() - from), false)
                            : line;
            // If no shortened line comes back, the line is drawn as it was laid out, at its
            // original offset.
            if (auto shortened = full->createTruncatedLine(placed.available, type, token.get())) {
                const double newWidth = shortened->getTypographicBounds(nullptr, nullptr, nullptr) -
                                        shortened->getTrailingWhitespaceWidth();
                // The placed offset holds indent plus alignment for the old width, so that
                // alignment is taken out and the new one added. Right-aligned with 200 available,
                // offset 60 and width 150: the indent is 60 - 50 = 10, and a new width of 190
                // starts at 10 + 10 = 20.
                const double indent = placed.alongOffset - alignmentOffset(placed, lineWidth);
                along = indent + alignmentOffset(placed, newWidth);
                line = shortened;
            }
        }
        const CGPoint lineOrigin{origin.x + along, origin.y + placed.crossOffset};
        if (mode == NSLineBreakMode::ByClipping && width < kUnbounded) {
            // Saved and restored around each line so that the clip does not stay in force for
            // later lines or for the caller. An unbounded height becomes 1e9 to keep the
            // rectangle's numbers moderate.
            context->saveGState();
            context->clipToRect(
                CGRect::make(origin.x, origin.y, width, height < kUnbounded ? height : 1e9));
            textengine::drawLine(*context, *line, lineOrigin, flip);
            context->restoreGState();
        } else {
            textengine::drawLine(*context, *line, lineOrigin, flip);
        }
    }
}

}  // namespace

CGSize sizeWithAttributes(std::string_view text, const TextAttributes& attributes) {
    return size(NSAttributedString(text, attributes));
}

CGSize size(const NSAttributedString& text) {
    // A zero size leaves both directions unbounded.
    return boundingRectWithSize(text, CGSizeZero, NSStringDrawingUsesLineFragmentOrigin).size;
}

CGRect boundingRectWithSize(std::string_view text, CGSize size, unsigned options,
                            const TextAttributes& attributes) {
    return boundingRectWithSize(NSAttributedString(text, attributes), size, options);
}

CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, unsigned options) {
    if (text.length() == 0) return CGRectZero;
    textengine::Typesetter typesetter(std::make_shared<const NSAttributedString>(text));
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) {
        // The whole text goes on one line and size is ignored. The baseline lies at y = 0 with y
        // down, so an ascent of 9 and a descent of 3 give a top of -9 and a height of 12.
        auto line = typesetter.singleLine(NSMakeRange(0, text.length()), false);
        CGFloat ascent = 0, descent = 0;
        const double width = line->getTypographicBounds(&ascent, &descent, nullptr) -
                             line->getTrailingWhitespaceWidth();
        return CGRect::make(0, -ascent, width, ascent + descent);
    }
    // Without the truncating option the result may be taller than size.height, which lets callers
    // ask how much height a given width needs.
    const double height =
        options & NSStringDrawingTruncatesLastVisibleLine ? bound(size.height) : kUnbounded;
    textengine::LayoutResult result = layOut(typesetter, bound(size.width), height);
    double width = result.usedAlong;
    // An unwrapped line can be longer than the limit: one of 240 in a width of 100 reports 100.
    // The test matters, since a width of 0 means unbounded and would otherwise force the result to
    // 0.
    if (size.width > 0) width = std::min<double>(width, size.width);
    return CGRect::make(0, 0, width, result.usedCross);
}

void drawAtPoint(std::string_view text, CGPoint point, const TextAttributes& attributes) {
    drawAtPoint(NSAttributedString(text, attributes), point);
}

void drawAtPoint(const NSAttributedString& text, CGPoint point) {
    // With no width limit no line is too wide, clipped or shifted by alignment, and with no height
    // limit nothing is cut.
    draw(text, point, kUnbounded, kUnbounded, false);
}

void drawInRect(std::string_view text, const CGRect& rect, const TextAttributes& attributes) {
    drawInRect(NSAttributedString(text, attributes), rect);
}

void drawInRect(const NSAttributedString& text, const CGRect& rect) {
    // Standardized before bound sees it, because a negative width or height would otherwise be
    // taken as unbounded.
    const CGRect r = rect.standardize();
    draw(text, r.origin, bound(r.size.width), bound(r.size.height), true);
}
