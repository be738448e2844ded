#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSString.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/RecentResults.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/MainThread.h"

// How a label lays its text out. The text engine's frames wrap text into lines; the label
// then keeps the lines that numberOfLines and the height allow and, when text is left over,
// rebuilds the last kept line by the line-break mode.
//  (1) Layout always wraps (by words, or by characters for ByCharWrapping): the truncating
//      and clipping modes only say how the last line ends, as on the platform's labels,
//      whereas the text engine keeps a whole paragraph on one line in those modes.
//  (2) The first line is always kept, however short the height, so a label never loses
//      all of its text to rounding.
//  (3) Measuring and drawing share layOut(), so the size a label asks for is exactly the
//      size of what it draws.

namespace {

constexpr CGFloat kUnbounded = 1e7;

struct LaidLine {
    std::shared_ptr<CTLine> line;
    CGFloat x = 0;         // from the left of the layout width
    CGFloat baseline = 0;  // from the top of the first line, y down
    CGFloat width = 0;     // without trailing white space
};

struct TextLayout {
    std::vector<LaidLine> lines;
    CGSize size;
};

bool isTruncating(NSLineBreakMode mode) {
    return mode == NSLineBreakMode::ByTruncatingHead || mode == NSLineBreakMode::ByTruncatingTail ||
           mode == NSLineBreakMode::ByTruncatingMiddle;
}

CTLineTruncationType truncationOf(NSLineBreakMode mode) {
    switch (mode) {
        case NSLineBreakMode::ByTruncatingHead:
            return CTLineTruncationType::Start;
        case NSLineBreakMode::ByTruncatingMiddle:
            return CTLineTruncationType::Middle;
        default:
            return CTLineTruncationType::End;
    }
}

double visibleWidth(const CTLine& line) {
    return line.getTypographicBounds(nullptr, nullptr, nullptr) - line.getTrailingWhitespaceWidth();
}

// The string with every paragraph style made to wrap (1).
NSAttributedString wrapping(const NSAttributedString& text) {
    NSMutableAttributedString out(text);
    text.enumerateAttribute(
        NSParagraphStyleAttributeName, NSMakeRange(0, text.length()), 0,
        [&](const AttributeValue* value, NSRange range, bool*) {
            auto style = value ? value->object<NSParagraphStyle>() : nullptr;
            if (!style) return;
            const NSLineBreakMode mode = style->lineBreakMode();
            if (mode == NSLineBreakMode::ByWordWrapping || mode == NSLineBreakMode::ByCharWrapping)
                return;
            auto copy = style->mutableCopy();
            copy->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
            out.addAttribute(NSParagraphStyleAttributeName,
                             std::shared_ptr<const NSParagraphStyle>(copy), range);
        });
    return out;
}

bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The last kept line when text follows it: the rest of its paragraph shortened to width
// with "…", which is added even when that rest would fit, since more text follows.
std::shared_ptr<CTLine> truncatedLine(const NSAttributedString& text, NSUInteger from, double width,
                                      CTLineTruncationType type) {
    const std::u16string& chars = text.characters();
    NSUInteger end = from;
    while (end < chars.size() && !isLineBreak(chars[end])) ++end;
    const NSAttributedString paragraph =
        text.attributedSubstringFromRange(NSMakeRange(from, end - from));
    const TextAttributes& attributes =
        text.attributesAtIndex(std::min<NSUInteger>(from, text.length() - 1));
    auto token = CTLine::createWithAttributedString(NSAttributedString("\u2026", attributes));
    auto line = CTLine::createWithAttributedString(paragraph);
    if (visibleWidth(*line) + visibleWidth(*token) <= width + 1e-6) {
        NSMutableAttributedString withToken(paragraph);
        withToken.appendAttributedString(NSAttributedString("\u2026", attributes));
        return CTLine::createWithAttributedString(withToken);
    }
    if (type != CTLineTruncationType::End)
        return line->createTruncatedLine(width, type, token.get());
    // A paragraph that fits only without the token: the token stands for its last
    // characters, so cut it as a longer line.
    NSMutableAttributedString longer(paragraph);
    longer.appendAttributedString(NSAttributedString("\u2026", attributes));
    return CTLine::createWithAttributedString(longer)->createTruncatedLine(width, type,
                                                                           token.get());
}

double alignedX(const NSAttributedString& text, NSUInteger index, double available, double width,
                double fallback) {
    const auto style =
        text.attributesAtIndex(index).object<NSParagraphStyle>(NSParagraphStyleAttributeName);
    if (!style || available >= kUnbounded / 2) return fallback;
    switch (style->alignment()) {
        case NSTextAlignment::Center:
            return (available - width) / 2;
        case NSTextAlignment::Right:
            return available - width;
        default:
            return fallback;
    }
}

// Lays the text out at width (0 or less: unbounded) in at most maxLines lines (0: any) and
// within maxHeight (0 or less: any), ending the last line by mode when text is left over.
TextLayout layOut(const NSAttributedString& text, CGFloat width, int64_t maxLines,
                  CGFloat maxHeight, NSLineBreakMode mode) {
    TextLayout layout;
    if (text.length() == 0) return layout;
    const double along = width > 0 ? width : kUnbounded;
    const CGRect area = CGRect::make(0, 0, along, kUnbounded);
    // The frame of every line at the width, shared by the labels that show the same text
    // at the same width: a cell measures its labels and then draws them, and a list
    // measures its rows in a sizing cell before the cells shown do the same. Labels are
    // measured and drawn on the main thread.
    static auto* recent = new RecentResults<std::shared_ptr<CTFrame>, 16>();  // for the process
    const auto frame = recent->get(text, area, [&] {
        return CTFramesetter::createWithAttributedString(wrapping(text))
            ->createFrame(NSMakeRange(0, 0), CGPath::createWithRect(area));
    });
    const auto& lines = frame->getLines();
    const auto& origins = frame->lineOrigins();
    if (lines.empty()) return layout;

    struct Metrics {
        double top, baseline, bottom;
    };
    std::vector<Metrics> metrics;
    for (size_t i = 0; i < lines.size(); ++i) {
        CGFloat ascent = 0, descent = 0;
        lines[i]->getTypographicBounds(&ascent, &descent, nullptr);
        const double baseline = kUnbounded - origins[i].y;
        metrics.push_back({baseline - ascent, baseline, baseline + descent});
    }
    const double top = metrics.front().top;
    size_t kept = lines.size();
    if (maxLines > 0) kept = std::min<size_t>(kept, static_cast<size_t>(maxLines));
    if (maxHeight > 0) {
        while (kept > 1 && metrics[kept - 1].bottom - top > maxHeight + 0.5) --kept;  // (2)
    }
    const NSRange lastRange = lines[kept - 1]->getStringRange();
    const bool cut = lastRange.location + lastRange.length < text.length();

    for (size_t i = 0; i < kept; ++i) {
        LaidLine laid{lines[i], origins[i].x, metrics[i].baseline - top, visibleWidth(*lines[i])};
        const bool last = i + 1 == kept;
        if (last && cut && isTruncating(mode)) {
            const NSUInteger from = laid.line->getStringRange().location;
            const double available = width > 0 ? width : laid.width;
            const CTLineTruncationType type =
                kept == 1 ? truncationOf(mode) : CTLineTruncationType::End;
            if (auto shortened = truncatedLine(text, from, available, type)) {
                const double newWidth = visibleWidth(*shortened);
                laid.x = alignedX(text, from, along, newWidth, laid.x);
                laid.line = shortened;
                laid.width = newWidth;
            }
        }
        layout.lines.push_back(laid);
        layout.size.width = std::max<CGFloat>(layout.size.width, laid.width);
    }
    if (width > 0) layout.size.width = std::min<CGFloat>(layout.size.width, width);
    layout.size.height = metrics[kept - 1].bottom - top;
    return layout;
}

CGSize ceilSize(CGSize size) {
    return {std::ceil(size.width - 1e-9), std::ceil(size.height - 1e-9)};
}

void drawLayout(CGContext& context, const TextLayout& layout, CGPoint origin) {
    context.setTextMatrix(CGAffineTransform::makeScale(1, -1));  // lines are y up
    std::vector<std::pair<const CTLine*, CGPoint>> placed;
    placed.reserve(layout.lines.size());
    for (const LaidLine& laid : layout.lines)
        placed.emplace_back(laid.line.get(), CGPoint{origin.x + laid.x, origin.y + laid.baseline});
    CTLine::drawLines(context, placed);
}

}  // namespace

UILabel::UILabel(const CGRect& frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {
    setUserInteractionEnabled(false);
    setContentMode(UIViewContentModeRedraw);
    setOpaque(false);
}

UILabel::~UILabel() = default;

// --- Text and attributes

void UILabel::setText(std::string_view text) {
    assertMainThread();
    text_ = NSAttributedString(text, {{NSFontAttributeName, font_},
                                      {NSForegroundColorAttributeName, textColor_},
                                      {NSParagraphStyleAttributeName, paragraphStyle()}});
    textChanged();
}

void UILabel::setAttributedText(const NSAttributedString& text) {
    assertMainThread();
    text_ = text;
    textChanged();
}

void UILabel::applyToText(std::string_view name, AttributeValue value) {
    if (text_.length() == 0) return;
    NSMutableAttributedString changed(text_);
    changed.addAttribute(name, std::move(value), NSMakeRange(0, changed.length()));
    text_ = changed;
}

std::shared_ptr<const NSParagraphStyle> UILabel::paragraphStyle() const {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(alignment_);
    style->setLineBreakMode(lineBreakMode_);
    return style;
}

void UILabel::setFont(std::shared_ptr<UIFont> font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(17);
    applyToText(NSFontAttributeName, font_);
    textChanged();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = color ? std::move(color) : UIColor::blackColor();
    applyToText(NSForegroundColorAttributeName, textColor_);
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    // The new paragraph style replaces the text's own, line spacing and all: the size changes.
    applyToText(NSParagraphStyleAttributeName, paragraphStyle());
    textChanged();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
    lineBreakMode_ = mode;
    applyToText(NSParagraphStyleAttributeName, paragraphStyle());
    textChanged();
}

void UILabel::setNumberOfLines(int64_t lines) {
    numberOfLines_ = std::max<int64_t>(lines, 0);
    textChanged();
}

void UILabel::setPreferredMaxLayoutWidth(CGFloat width) {
    preferredMaxLayoutWidth_ = std::max<CGFloat>(width, 0);
    invalidateIntrinsicContentSize();
}

void UILabel::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(std::shared_ptr<UIColor> color) {
    highlightedColor_ = std::move(color);
    setNeedsDisplay();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    setNeedsDisplay();
}

void UILabel::setMinimumScaleFactor(CGFloat factor) {
    minimumScaleFactor_ = std::clamp<CGFloat>(factor, 0, 1);
    setNeedsDisplay();
}

void UILabel::setShadowColor(std::shared_ptr<UIColor> color) {
    shadowColor_ = std::move(color);
    setNeedsDisplay();
}

void UILabel::setShadowOffset(CGSize offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void UILabel::textChanged() {
    measured_.clear();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

NSAttributedString UILabel::layoutString() const {
    TextAttributes base{{NSFontAttributeName, font_},
                        {NSForegroundColorAttributeName, textColor_},
                        {NSParagraphStyleAttributeName, paragraphStyle()}};
    NSMutableAttributedString out;
    text_.enumerateAttributesInRange(
        NSMakeRange(0, text_.length()), 0, [&](const TextAttributes& own, NSRange range, bool*) {
            TextAttributes merged = base;
            merged.merge(own);
            out.appendAttributedString(NSAttributedString::withCharacters(
                text_.characters().substr(range.location, range.length), merged));
        });
    return out;
}

NSAttributedString UILabel::drawnString(CGFloat width) const {
    NSMutableAttributedString out(layoutString());
    const NSRange all = NSMakeRange(0, out.length());
    if (highlighted_ && highlightedColor_)
        out.addAttribute(NSForegroundColorAttributeName, highlightedColor_, all);
    if (adjustsFontSize_ && numberOfLines_ == 1 && minimumScaleFactor_ > 0 && width > 0) {
        const CGFloat natural = ::size(out).width;
        if (natural > width) {
            const CGFloat scale = std::max(width / natural, minimumScaleFactor_);
            const NSAttributedString source = out;
            source.enumerateAttribute(NSFontAttributeName, all, 0,
                                      [&](const AttributeValue* value, NSRange range, bool*) {
                                          auto font = value ? value->object<UIFont>() : nullptr;
                                          if (!font) return;
                                          out.addAttribute(
                                              NSFontAttributeName,
                                              font->fontWithSize(font->pointSize() * scale), range);
                                      });
        }
    }
    return out;
}

// --- Measuring

CGRect UILabel::textRectForBounds(const CGRect& bounds, int64_t numberOfLines) const {
    const TextLayout layout =
        layOut(layoutString(), bounds.width(), numberOfLines, bounds.height(), lineBreakMode_);
    const CGSize size = ceilSize(layout.size);
    return CGRect::make(bounds.minX(), bounds.minY(), size.width, size.height);
}

CGSize UILabel::measuredSize(CGFloat width) const {
    for (const auto& [at, size] : measured_)
        if (at == width) return size;
    const CGSize size =
        ceilSize(layOut(layoutString(), width, numberOfLines_, 0, lineBreakMode_).size);
    if (measured_.size() == kMeasuredWidths) measured_.erase(measured_.begin());
    measured_.emplace_back(width, size);
    return size;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    return measuredSize(numberOfLines_ == 1 ? 0 : size.width);
}

CGSize UILabel::intrinsicContentSize() const {
    return measuredSize(numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_);  // 0: unbounded
}

CGSize UILabel::intrinsicContentSizeForWidth(CGFloat width) const {
    if (numberOfLines_ == 1 || preferredMaxLayoutWidth_ > 0) return intrinsicContentSize();
    return measuredSize(width);
}

CGFloat UILabel::baselineOffsetFromBottom() const {
    const auto font =
        text_.length()
            ? text_.attributesAtIndex(text_.length() - 1).object<UIFont>(NSFontAttributeName)
            : nullptr;
    return -(font ? font->descender() : font_->descender());
}

// --- Drawing

void UILabel::drawTextInRect(const CGRect& rect) {
    auto context = UIGraphics::getCurrentContext();
    if (!context || rect.width() <= 0) return;
    const NSAttributedString string = drawnString(rect.width());
    const TextLayout layout =
        layOut(string, rect.width(), numberOfLines_, rect.height(), lineBreakMode_);
    if (layout.lines.empty()) return;
    const CGPoint origin{rect.minX(), rect.minY() + (rect.height() - layout.size.height) / 2};
    context->saveGState();
    if (lineBreakMode_ == NSLineBreakMode::ByClipping) context->clipToRect(rect);
    if (shadowColor_) {
        NSMutableAttributedString shadow(string);
        shadow.addAttribute(NSForegroundColorAttributeName, shadowColor_,
                            NSMakeRange(0, shadow.length()));
        const TextLayout shadowLayout =
            layOut(shadow, rect.width(), numberOfLines_, rect.height(), lineBreakMode_);
        drawLayout(*context, shadowLayout,
                   {origin.x + shadowOffset_.width, origin.y + shadowOffset_.height});
    }
    drawLayout(*context, layout, origin);
    context->restoreGState();
}

void UILabel::drawRect(const CGRect&) { drawTextInRect(bounds()); }
