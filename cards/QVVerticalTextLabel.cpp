#include "cards/QVVerticalTextLabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cards/detail/TextEndFade.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/RecentResults.h"
#include "platform/graphics/UIGraphics.h"

// How the label measures. The text engine lays a right-to-left frame out with its columns'
// origins at the top ends of their centre lines, relative to the bottom-left corner of the
// rectangle, each column spanning origin.x - descent ... origin.x + ascent.
//  (1) The used width runs from the far (left) side of the last column, origin.x - descent,
//      to the right edge: width - (origin.x + bounds.origin.y), since a line's typographic
//      bounds start at y = -descent.
//  (2) The used height is the rectangle's height with two columns or more (the first one
//      filled it), else the length of the only column.
//  (3) The alignment offsets are computed only when the whole text fits; a cut text is
//      drawn from the rectangle's own origin.

namespace {

constexpr CGFloat kLatinBaselineOffset = 10;

// The runs of Latin letters (a to z, either case) in the text, in order.
std::vector<NSRange> latinLetterRuns(const std::u16string& text) {
    auto latin = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    std::vector<NSRange> runs;
    for (size_t i = 0; i < text.size();) {
        if (!latin(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && latin(text[i])) ++i;
        runs.push_back(NSMakeRange(start, i - start));
    }
    return runs;
}

NSMutableAttributedString turnedVertically(const NSAttributedString& text) {
    NSMutableAttributedString out(text);
    const NSRange all = NSMakeRange(0, out.length());
    out.addAttribute(kCTVerticalFormsAttributeName, true, all);
    // Latin words lie on their side, unkerned, raised to the column's middle.
    const std::vector<NSRange> latin = latinLetterRuns(out.characters());
    out.addAttribute(kCTVerticalFormsAttributeName, false, latin);
    out.removeAttribute(kCTKernAttributeName, latin);
    out.addAttribute(NSBaselineOffsetAttributeName, static_cast<int64_t>(kLatinBaselineOffset),
                     latin);
    return out;
}

}  // namespace

QVVerticalTextLabel::QVVerticalTextLabel(const CGRect& frame) : UILabel(frame) {}

QVVerticalTextLabel::~QVVerticalTextLabel() = default;

const TextAttributes& QVVerticalTextLabel::verticalFrameAttributes() {
    static const TextAttributes attributes{
        {kCTFrameProgressionAttributeName, static_cast<uint32_t>(kCTFrameProgressionRightToLeft)}};
    return attributes;
}

namespace {

// A long text is laid out only as far as a label can show (layoutStretch), and further only
// when what shows comes within kLayoutContext of the part's end. A card of thousands of
// characters shows a few hundred in a label; laying out the rest was most of the cost of
// showing it.
std::shared_ptr<CTFrame> layOutVertically(const NSAttributedString& text, const CGRect& rect) {
    const auto path = CGPath::createWithRect(rect);
    auto layOut = [&](const NSAttributedString& part) {
        return CTFramesetter::createWithAttributedString(part)->createFrame(
            NSMakeRange(0, 0), path, &QVVerticalTextLabel::verticalFrameAttributes());
    };
    constexpr NSUInteger kContext = QVVerticalTextLabel::kLayoutContext;
    for (unsigned attempt = 0;; ++attempt) {
        const NSUInteger part = QVVerticalTextLabel::layoutStretch(text, 0, rect, attempt);
        if (part >= text.length()) break;
        auto frame = layOut(text.attributedSubstringFromRange(NSMakeRange(0, part)));
        if (frame->getVisibleStringRange().length + kContext <= part) return frame;
    }
    return layOut(text);
}

}  // namespace

NSUInteger QVVerticalTextLabel::layoutStretch(const NSAttributedString& text, NSUInteger from,
                                              const CGRect& rect, unsigned attempt) {
    const NSUInteger length = text.length();
    if (from >= length) return 0;
    const double room = std::max<double>(rect.size.width, 0) *
                        std::max<double>(rect.size.height, 0) * 1.25 *
                        std::ldexp(1.0, static_cast<int>(std::min(attempt, 30u)));
    const std::u16string& chars = text.characters();
    const double defaultSize = UIFont::defaultFont()->pointSize();
    NSUInteger end = from;
    double used = 0;
    text.enumerateAttributesInRange(
        NSMakeRange(from, length - from), 0,
        [&](const TextAttributes& attributes, NSRange range, bool* stop) {
            const auto font = attributes.object<UIFont>(NSFontAttributeName);
            const auto style = attributes.object<NSParagraphStyle>(NSParagraphStyleAttributeName);
            const double size = font ? font->pointSize() : defaultSize;
            // Down the column: the character and its kerning; across: the column and the
            // spacing between columns.
            const double area = std::max(size + attributes.number(kCTKernAttributeName), 1.0) *
                                std::max(size + (style ? style->lineSpacing() : 0), 1.0);
            for (end = range.location; end < range.end() && used < room; ++end)
                used += chars[end] < 0x80 ? area / 2 : area;
            *stop = used >= room;
        });
    return partLength(text, from, end - from + kLayoutContext);
}

NSUInteger QVVerticalTextLabel::partLength(const NSAttributedString& text, NSUInteger from,
                                           NSUInteger count) {
    const NSUInteger length = text.length();
    if (from >= length) return 0;
    const NSUInteger end = count < length - from ? from + count : length;
    const char16_t last = text.characters()[end - 1];
    return (end < length && last >= 0xD800 && last <= 0xDBFF ? end + 1 : end) - from;
}

std::shared_ptr<CTFrame> QVVerticalTextLabel::verticalFrame(const NSAttributedString& text,
                                                            const CGRect& rect) {
    // A page lays the same text out in the same rectangle several times (measured in a
    // sizing cell, then in the cell shown, then drawn). A frame does not change once made,
    // so it is shared.
    static auto* recent = new RecentResults<std::shared_ptr<CTFrame>, 64>();  // for the process
    return recent->get(text, rect, [&] { return layOutVertically(text, rect); });
}

NSMutableAttributedString QVVerticalTextLabel::verticalAttributedString(
    const NSAttributedString& text) {
    // A page turns the same texts several times (the sizing cell's labels, then the shown
    // cell's).
    static auto* recent = new RecentResults<NSMutableAttributedString, 32>();  // for the process
    return recent->get(text, CGRectZero, [&] { return turnedVertically(text); });
}

void QVVerticalTextLabel::setText(std::string_view text) {
    UILabel::setAttributedText(verticalAttributedString(NSAttributedString(text)));
    setNeedsDisplay();
}

void QVVerticalTextLabel::setAttributedText(const NSAttributedString& text) {
    UILabel::setAttributedText(verticalAttributedString(text));
    setNeedsDisplay();
}

QVVerticalTextLabel::Measure QVVerticalTextLabel::measure(const NSAttributedString& text,
                                                          const CGRect& rect, int64_t alignment) {
    Measure m;
    auto frame = verticalFrame(text, rect);
    m.visible = frame->getVisibleStringRange();
    if (m.visible.length < text.length()) {
        m.textRect = rect;
        return m;
    }
    const auto& lines = frame->getLines();
    const auto& origins = frame->lineOrigins();
    CGFloat width = 0, height = 0;
    if (!lines.empty()) {
        const CGRect lastBounds = lines.back()->getBoundsWithOptions(0);
        width = rect.size.width - (origins.back().x + lastBounds.origin.y);  // (1)
        height = lines.size() >= 2
                     ? rect.size.height
                     : lines.front()->getTypographicBounds(nullptr, nullptr, nullptr);  // (2)
    }
    const CGFloat firstLength =
        lines.empty() ? 0 : lines.front()->getTypographicBounds(nullptr, nullptr, nullptr);
    const CGFloat x = (alignment & QVVerticalTextAlignmentCenterX)
                          ? (rect.size.width - width) * -0.5
                          : rect.origin.x;
    CGFloat y = rect.origin.y;
    if (alignment & QVVerticalTextAlignmentCenterY)
        y = (rect.size.height - firstLength) * -0.5;
    else if (alignment & QVVerticalTextAlignmentBottom)
        y = -(rect.size.height - firstLength);
    else if (alignment & QVVerticalTextAlignmentTop)
        y = 0;
    m.textRect = CGRect::make(x, y, width, height);
    return m;
}

CGRect QVVerticalTextLabel::drawnRect(const Measure& m, const CGRect& bounds) {
    return CGRect::make(m.textRect.origin.x, m.textRect.origin.y, bounds.size.width,
                        bounds.size.height);  // (3)
}

NSUInteger QVVerticalTextLabel::layOutAhead(const NSAttributedString& text, const CGRect& rect,
                                            int64_t alignment) {
    if (text.length() == 0) return 0;
    const Measure m = measure(text, rect, alignment);
    // Drawn, a text that fits is laid out again at its placed origin; a cut one is drawn as
    // measured (unfaded: labels laid out ahead do not fade their ends).
    if (m.visible.length == text.length()) verticalFrame(text, drawnRect(m, rect));
    return m.visible.length;
}

CGSize QVVerticalTextLabel::calculateTextRectSize(const CGRect& rect) {
    const NSAttributedString& text = attributedText();
    if (text.length() == 0) return CGSizeZero;
    setBounds(rect);
    const Measure m = measure(text, rect, qvTextAlignment_);
    visibleTextRange_ = m.visible;
    // A cut text fills the bounds; rect's origin is where the bounds now start.
    textRectBounds_ = m.visible.length < text.length() ? bounds() : m.textRect;
    return textRectBounds_.size;
}

void QVVerticalTextLabel::drawRect(const CGRect&) {
    const CGRect b = bounds();
    calculateTextRectSize(b);
    const NSAttributedString& text = attributedText();
    if (text.length() == 0) return;
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;

    context->saveGState();
    context->translateCTM(0, b.size.height);
    context->scaleCTM(1, -1);
    context->setTextMatrix(CGAffineTransform());
    if (visibleTextRange_.length < text.length()) {
        NSMutableAttributedString faded(text);
        if (shouldTrunctEnd_) detail::TextEndFade::apply(faded, visibleTextRange_.length);
        verticalFrame(faded, b)->draw(*context);
    } else {
        verticalFrame(text, drawnRect({visibleTextRange_, textRectBounds_}, b))->draw(*context);
    }
    context->restoreGState();
}
