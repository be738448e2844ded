// How text becomes lines.
//
// A paragraph (text up to and including a line separator) is analysed once per
// direction into items: maximal stretches of one attribute run, one font face (the
// font's own or a fallback that has the characters), one orientation (horizontal;
// in vertical text upright or sideways) and one kind (shaped glyphs, run-delegate
// boxes, or invisible characters). Each shaped item is shaped whole with HarfBuzz;
// every glyph's advance (kerning included) is credited to its cluster's first
// character, giving a prefix sum of advances over the paragraph so that the width
// of any stretch is one subtraction.
//
// Invariants:
//  (1) prefix[i] - prefix[j] is the advance of characters j..i-1 of the paragraph;
//      the glyphs of a cluster belong to the line holding its first character.
//  (2) Lines end only at break opportunities (UAX #14, or character boundaries for
//      character wrapping, or a forced cut at a character boundary when one word is
//      longer than the line), at the paragraph's end, or at the end of the range, so
//      no line ends inside a surrogate pair.
//  (3) A line holds at least one character, so layout always advances.
//  (4) Trailing white space hangs: it belongs to the line but is not measured when
//      fitting or aligning.
//  (5) An emoji sequence (TextBreaks.h) lies whole in one item of the font's colour
//      face, so that it is shaped into its one picture; joiners and variation selectors
//      stay in the item of the character before them. Ordinary text pays only the few
//      comparisons of mayStartEmojiSequence.
#include "platform/graphics/detail/Typesetter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/graphics/CTRunDelegate.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/LineAccess.h"
#include "platform/graphics/detail/Shaper.h"
#include "platform/graphics/detail/TextBreaks.h"

namespace textengine {

namespace {

constexpr double kLineFitTolerance = 1e-6;
constexpr char16_t kObjectReplacement = 0xFFFC;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char32_t codePointAt(const std::u16string& s, NSUInteger i, NSUInteger end, NSUInteger* length) {
    const char16_t c = s[i];
    if (isHighSurrogate(c) && i + 1 < end && isLowSurrogate(s[i + 1])) {
        *length = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    }
    *length = 1;
    return c;
}

}  // namespace

// --- analysis ---------------------------------------------------------------------

namespace {

using Paragraph = Typesetter::Paragraph;
using ItemKind = Paragraph::ItemKind;

std::shared_ptr<const UIFont> fontOf(const TextAttributes& attributes) {
    if (auto font = attributes.object<UIFont>(NSFontAttributeName)) return font;
    static const std::shared_ptr<const UIFont> fallback = UIFont::defaultFont();
    return fallback;
}

void shapeItem(const std::u16string& text, Paragraph::Item& item, bool vertical) {
    if (item.kind == ItemKind::Invisible) {
        // Separators take no room; an object replacement character without a delegate
        // keeps a blank square of the font's size, as the platform leaves room for it.
        for (NSUInteger i = item.start; i < item.end; ++i) {
            if (isLowSurrogate(text[i])) continue;
            const double advance = text[i] == kObjectReplacement ? item.size + item.kern : 0;
            item.glyphs.push_back({0, i, advance, 0, 0, false});
        }
        return;
    }
    if (item.kind == ItemKind::Delegate) {
        const double width = item.delegate->width();
        for (NSUInteger i = item.start; i < item.end; ++i) {
            if (isLowSurrogate(text[i])) continue;
            item.glyphs.push_back({0, i, width + item.kern, 0, 0, false});
        }
        return;
    }
    std::u16string segment = text.substr(item.start, item.end - item.start);
    for (char16_t& c : segment)
        if (c == u'\t') c = u' ';
    const bool upright = vertical && item.orientation == CTRunOrientation::Upright;
    auto shaped = shapeText(*item.face, segment, upright);
    const double scale = item.size / item.face->unitsPerEm();
    item.glyphs.reserve(shaped->size());
    for (size_t i = 0; i < shaped->size(); ++i) {
        const ShapedGlyph& g = (*shaped)[i];
        const bool lastOfCluster = i + 1 == shaped->size() || (*shaped)[i + 1].cluster != g.cluster;
        item.glyphs.push_back({g.glyph, item.start + g.cluster,
                               g.advance * scale + (lastOfCluster ? item.kern : 0),
                               g.xOffset * scale, g.yOffset * scale, true});
    }
}

std::shared_ptr<Paragraph> analyse(const NSAttributedString& string, NSUInteger start,
                                   NSUInteger end, bool vertical) {
    auto p = std::make_shared<Paragraph>();
    p->start = start;
    p->end = end;
    p->vertical = vertical;
    const std::u16string& text = string.characters();
    const NSUInteger styleIndex = std::min(start, string.length() ? string.length() - 1 : 0);
    p->style = string.attributesAtIndex(styleIndex)
                   .object<NSParagraphStyle>(NSParagraphStyleAttributeName);
    if (!p->style) p->style = NSParagraphStyle::defaultParagraphStyle();

    NSUInteger index = start;
    while (index < end) {
        NSRange runRange;
        const TextAttributes& attributes = string.attributesAtIndex(index, &runRange);
        const NSUInteger runEnd = std::min<NSUInteger>(runRange.end(), end);
        // The run's attribute dictionary, shared with the string.
        auto shared = std::make_shared<const TextAttributes>(attributes);
        auto font = fontOf(attributes);
        const double kern = attributes.number(NSKernAttributeName);
        const double baselineOffset = attributes.number(NSBaselineOffsetAttributeName);
        auto delegate = attributes.object<CTRunDelegate>(kCTRunDelegateAttributeName);
        const FontFace* colorFace = font->colorFace();
        const AttributeValue* verticalForms = attributes.find(kCTVerticalFormsAttributeName);

        Paragraph::Item current;
        bool open = false;
        while (index < runEnd) {
            NSUInteger length = 1;
            const char32_t c = codePointAt(text, index, runEnd, &length);
            ItemKind kind = ItemKind::Shaped;
            const FontFace* face = font->face().get();
            CTRunOrientation orientation = CTRunOrientation::Horizontal;
            bool joined = false, emoji = false;
            if (delegate) {
                kind = ItemKind::Delegate;
            } else if (isParagraphSeparator(static_cast<char16_t>(c)) || c == kObjectReplacement) {
                kind = ItemKind::Invisible;
            } else if (open && current.kind == ItemKind::Shaped && joinsCharacterBefore(c)) {
                face = current.face;
                orientation = current.orientation;
                joined = true;
            } else {
                face = &font->faceForCharacter(c);
                const char16_t next = index + length < runEnd ? text[index + length] : 0;
                if (colorFace && mayStartEmojiSequence(c, next) && colorFace->hasCharacter(c)) {
                    const std::u16string_view view(text.data(), runEnd);
                    if (const NSUInteger sequenceEnd = emojiSequenceEnd(view, index);
                        sequenceEnd > index) {
                        face = colorFace;  // (5)
                        length = sequenceEnd - index;
                        emoji = true;
                    }
                }
            }
            if (vertical && !joined) {
                // Boxes and invisible characters count as upright: they keep the column's
                // pitch and are never turned; so do emoji, keycaps among them.
                bool upright = true;
                if (kind == ItemKind::Shaped)
                    upright = verticalForms ? verticalForms->boolValue(false)
                                            : emoji || isUprightInVerticalText(c);
                orientation = upright ? CTRunOrientation::Upright : CTRunOrientation::Sideways;
            }
            if (open && (kind != current.kind || face != current.face ||
                         orientation != current.orientation)) {
                current.end = index;
                p->items.push_back(std::move(current));
                current = Paragraph::Item();
                open = false;
            }
            if (!open) {
                current.start = index;
                current.attributes = shared;
                current.font = font;
                current.face = face;
                current.orientation = orientation;
                current.kind = kind;
                current.delegate = delegate;
                current.size = font->pointSize();
                current.kern = kern;
                current.baselineOffset = baselineOffset;
                open = true;
            }
            index += length;
        }
        if (open) {
            current.end = runEnd;
            p->items.push_back(std::move(current));
        }
        index = runEnd;
    }

    p->prefix.assign(end - start + 1, 0.0);
    for (Paragraph::Item& item : p->items) {
        shapeItem(text, item, vertical);
        item.ascending = std::is_sorted(
            item.glyphs.begin(), item.glyphs.end(),
            [](const Paragraph::Glyph& a, const Paragraph::Glyph& b) { return a.index < b.index; });
        for (const Paragraph::Glyph& g : item.glyphs) p->prefix[g.index - start + 1] += g.advance;
    }
    for (size_t i = 1; i < p->prefix.size(); ++i) p->prefix[i] += p->prefix[i - 1];
    return p;
}

}  // namespace

// --- runs and lines ---------------------------------------------------------------

std::shared_ptr<CTLine> LineAccess::build(const std::shared_ptr<const NSAttributedString>& source,
                                          const Paragraph& p, NSUInteger start, NSUInteger end) {
    auto line = std::make_shared<CTLine>();
    line->source_ = source;
    line->range_ = NSMakeRange(start, end - start);
    line->vertical_ = p.vertical;
    double pen = 0;
    for (const Paragraph::Item& item : p.items) {
        if (item.end <= start || item.start >= end) continue;
        auto run = std::make_shared<CTRun>();
        run->attributes_ = item.attributes;
        run->font_ = item.font;
        run->face_ = item.face;
        run->size_ = item.size;
        run->orientation_ = item.orientation;
        run->vertical_ = p.vertical;
        run->baselineOffset_ = item.baselineOffset;
        run->offset_ = pen;
        NSUInteger first = end, last = start;
        const double bo = item.baselineOffset;
        const double hangFrom = -item.face->emBoxTop() * item.size + bo;
        // The item's glyphs that may fall on the line: in ascending order those with indices
        // in [start, end), found by binary search (a long paragraph is one item, and its
        // every line would otherwise look at all of its glyphs); else all of them.
        auto from = item.glyphs.begin(), to = item.glyphs.end();
        if (item.ascending) {
            const auto before = [](const Paragraph::Glyph& g, NSUInteger i) { return g.index < i; };
            from = std::lower_bound(from, to, start, before);
            to = std::lower_bound(from, to, end, before);
            const auto count = static_cast<size_t>(to - from);
            run->glyphs_.reserve(count);
            run->positions_.reserve(count);
            run->advances_.reserve(count);
            run->indices_.reserve(count);
            run->visible_.reserve(count);
            run->drawPoints_.reserve(count);
        }
        for (auto it = from; it != to; ++it) {
            const Paragraph::Glyph& g = *it;
            if (g.index < start || g.index >= end) continue;
            first = std::min(first, g.index);
            last = std::max(last, g.index);
            run->glyphs_.push_back(static_cast<CGGlyph>(g.glyph));
            run->positions_.push_back({pen, bo});
            run->advances_.push_back({g.advance, 0});
            run->indices_.push_back(g.index);
            run->visible_.push_back(g.visible);
            CGPoint draw;
            switch (item.orientation) {
                case CTRunOrientation::Horizontal:
                    draw = {pen + g.dx, g.dy + bo};
                    break;
                case CTRunOrientation::Upright:
                    draw = {g.dx + bo, -pen + g.dy};
                    break;
                case CTRunOrientation::Sideways:
                    draw = {hangFrom + g.dy, -(pen + g.dx)};
                    break;
            }
            run->drawPoints_.push_back(draw);
            pen += g.advance;
        }
        if (first == end) continue;  // no glyph of this item on the line
        // The run's string range runs to the end of its last cluster. (In ascending order no
        // glyph outside [from, to) lies between the two.)
        NSUInteger runEnd = std::min(item.end, end);
        if (!item.ascending)
            for (const Paragraph::Glyph& g : item.glyphs)
                if (g.index > last && g.index < runEnd) runEnd = g.index;
        run->range_ = NSMakeRange(first, runEnd - first);
        run->width_ = pen - run->offset_;
        setRunMetrics(*run, item);
        line->runs_.push_back(std::move(run));
    }
    line->width_ = pen;
    NSUInteger t = end;
    const std::u16string& text = source->characters();
    while (t > start && isHangingSpace(text[t - 1])) --t;
    line->trailingWhitespace_ = p.width(t, end);
    setLineMetrics(*line, source->attributesAtIndex(start));
    return line;
}

void LineAccess::setRunMetrics(CTRun& run, const Paragraph::Item& item) {
    const double size = item.size, bo = item.baselineOffset;
    if (item.kind == ItemKind::Delegate) {
        run.ascent_ = item.delegate->ascent();
        run.descent_ = item.delegate->descent();
        run.leading_ = 0;
        return;
    }
    switch (item.orientation) {
        case CTRunOrientation::Horizontal:
            run.ascent_ = item.face->ascender() * size + bo;
            run.descent_ = -item.face->descender() * size - bo;
            run.leading_ = item.face->lineGap() * size;
            break;
        case CTRunOrientation::Upright:
            run.ascent_ = size / 2 + bo;
            run.descent_ = size / 2 - bo;
            break;
        case CTRunOrientation::Sideways:
            // The em box hangs from the centre line (see CTFramesetter.h).
            run.ascent_ = bo;
            run.descent_ = size - bo;
            break;
    }
}

// A horizontal line is as high as its tallest run. A column is as wide as its
// upright characters (and boxes); sideways runs count only in a column of nothing
// else, so that columns keep one pitch whatever Latin words they hold.
void LineAccess::setLineMetrics(CTLine& line, const TextAttributes& startAttributes) {
    bool any = false;
    for (int pass = 0; pass < 2 && !any; ++pass) {
        for (const auto& run : line.runs_) {
            const bool sideways = run->orientation_ == CTRunOrientation::Sideways;
            if (line.vertical_ && pass == 0 && sideways) continue;
            line.ascent_ = any ? std::max(line.ascent_, run->ascent_) : run->ascent_;
            line.descent_ = any ? std::max(line.descent_, run->descent_) : run->descent_;
            line.leading_ = any ? std::max(line.leading_, run->leading_) : run->leading_;
            any = true;
        }
    }
    if (!any) {
        auto font = fontOf(startAttributes);
        if (line.vertical_) {
            line.ascent_ = line.descent_ = font->pointSize() / 2;
        } else {
            line.ascent_ = font->ascender();
            line.descent_ = -font->descender();
            line.leading_ = font->leading();
        }
    }
}

// --- typesetter -------------------------------------------------------------------

Typesetter::Typesetter(std::shared_ptr<const NSAttributedString> string)
    : string_(std::move(string)) {}

Typesetter::~Typesetter() = default;

std::shared_ptr<Typesetter::Paragraph> Typesetter::paragraphAt(NSUInteger index, bool vertical) {
    const std::u16string& text = string_->characters();
    NSUInteger start = index;
    while (start > 0 && !isParagraphSeparator(text[start - 1])) --start;
    // "\r\n" is one separator: a start just after the "\r" of such a pair is no start.
    if (start > 0 && start < text.size() && text[start - 1] == u'\r' && text[start] == u'\n') {
        ++start;
    }
    auto key = std::make_pair(start, vertical);
    if (auto it = paragraphs_.find(key); it != paragraphs_.end()) return it->second;
    NSUInteger end = start;
    while (end < text.size() && !isParagraphSeparator(text[end])) ++end;
    if (end < text.size()) {
        ++end;
        if (text[end - 1] == u'\r' && end < text.size() && text[end] == u'\n') ++end;
    }
    auto p = analyse(*string_, start, end, vertical);
    paragraphs_.emplace(key, p);
    return p;
}

NSUInteger Typesetter::breakLine(Paragraph& p, NSUInteger start, NSUInteger limit, double width,
                                 bool wrap) {
    if (!wrap) return limit;
    const std::u16string& text = string_->characters();
    const std::u16string_view view(text.data() + p.start, p.end - p.start);
    const bool byCharacter = p.style->lineBreakMode() == NSLineBreakMode::ByCharWrapping;
    // Each kind of break is found once a line needs it: most paragraphs only ever need
    // their mode's.
    auto wrapBreaks = [&]() -> const std::vector<uint32_t>& {
        if (p.characterWrapBreaks.empty()) p.characterWrapBreaks = characterWrapOpportunities(view);
        return p.characterWrapBreaks;
    };
    if (!byCharacter && p.lineBreaks.empty()) p.lineBreaks = lineBreakOpportunities(view);
    const std::vector<uint32_t>& breaks = byCharacter ? wrapBreaks() : p.lineBreaks;

    auto fits = [&](NSUInteger end) {
        NSUInteger t = end;
        while (t > start && isHangingSpace(text[t - 1])) --t;  // (4)
        return p.width(start, t) <= width + kLineFitTolerance;
    };

    NSUInteger best = start;
    auto it =
        std::upper_bound(breaks.begin(), breaks.end(), static_cast<uint32_t>(start - p.start));
    for (; it != breaks.end(); ++it) {
        const NSUInteger b = std::min<NSUInteger>(p.start + *it, limit);
        if (!fits(b)) break;
        best = b;
        if (b == limit) return limit;
    }
    if (best > start) return best;
    // Nothing fits up to the first opportunity: cut the word between characters, keeping
    // closing punctuation with the character before it where that fits...
    const std::vector<uint32_t>& wraps = wrapBreaks();
    auto w = std::upper_bound(wraps.begin(), wraps.end(), static_cast<uint32_t>(start - p.start));
    for (; w != wraps.end(); ++w) {
        const NSUInteger b = std::min<NSUInteger>(p.start + *w, limit);
        if (!fits(b)) break;
        best = b;
        if (b == limit) break;
    }
    if (best > start) return best;
    // ...and anywhere when not even that fits, keeping at least one character (3).
    if (p.characterBreaks.empty()) p.characterBreaks = characterBoundaries(view);
    const auto& chars = p.characterBreaks;
    auto c = std::upper_bound(chars.begin(), chars.end(), static_cast<uint32_t>(start - p.start));
    NSUInteger cut = c != chars.end() ? std::min<NSUInteger>(p.start + *c, limit) : limit;
    for (++c; c != chars.end(); ++c) {
        const NSUInteger b = std::min<NSUInteger>(p.start + *c, limit);
        if (!fits(b)) break;
        cut = b;
        if (b == limit) break;
    }
    return cut;
}

namespace {
std::atomic<uint64_t> layoutsMadeCount{0};
}  // namespace

uint64_t Typesetter::layoutsMade() { return layoutsMadeCount.load(std::memory_order_relaxed); }

LayoutResult Typesetter::layout(const LayoutRequest& request) {
    layoutsMadeCount.fetch_add(1, std::memory_order_relaxed);
    LayoutResult result;
    const NSUInteger end = std::min<NSUInteger>(request.range.end(), string_->length());
    NSUInteger pos = std::min<NSUInteger>(request.range.location, end);
    result.visibleEnd = pos;

    double previousFar = 0, spacingAfter = 0;
    bool first = true;
    while (pos < end) {
        auto p = paragraphAt(pos, request.vertical);
        const NSParagraphStyle& style = *p->style;
        const NSUInteger limit = std::min(p->end, end);
        const bool paragraphStart = pos == p->start;
        const double indent = paragraphStart ? style.firstLineHeadIndent() : style.headIndent();
        const double lineEnd =
            style.tailIndent() > 0 ? style.tailIndent() : request.along + style.tailIndent();
        const double available = std::max(0.0, lineEnd - indent);
        const NSLineBreakMode mode = style.lineBreakMode();
        const bool truncating = mode == NSLineBreakMode::ByTruncatingHead ||
                                mode == NSLineBreakMode::ByTruncatingTail ||
                                mode == NSLineBreakMode::ByTruncatingMiddle;
        const bool wrap =
            mode != NSLineBreakMode::ByClipping && (!truncating || request.wrapTruncatingModes);
        const NSUInteger lineEndIndex = breakLine(*p, pos, limit, available, wrap);
        auto line = LineAccess::build(string_, *p, pos, lineEndIndex);

        double ascent = 0, descent = 0, leading = 0;
        line->getTypographicBounds(&ascent, &descent, &leading);
        // Line height rules of the paragraph style; the difference goes above the line.
        double height = ascent + descent;
        if (style.lineHeightMultiple() > 0) height *= style.lineHeightMultiple();
        if (style.minimumLineHeight() > 0) height = std::max(height, style.minimumLineHeight());
        if (style.maximumLineHeight() > 0) height = std::min(height, style.maximumLineHeight());
        const double extra = height - (ascent + descent);
        double above = ascent + extra;
        if (request.descentFirst) std::swap(above, descent);

        double baseline;
        if (first) {
            baseline = above;
        } else {
            baseline = previousFar + spacingAfter +
                       (paragraphStart ? style.paragraphSpacingBefore() : 0) + above;
        }
        if (baseline + descent > request.cross + kLineFitTolerance) break;

        const double visibleWidth = line->getTypographicBounds(nullptr, nullptr, nullptr) -
                                    line->getTrailingWhitespaceWidth();
        double align = 0;
        if (std::isfinite(available) && available < std::numeric_limits<double>::max() / 4) {
            switch (style.alignment()) {
                case NSTextAlignment::Center:
                    align = (available - visibleWidth) / 2;
                    break;
                case NSTextAlignment::Right:
                    align = available - visibleWidth;
                    break;
                default:
                    break;
            }
        }
        result.lines.push_back({line, baseline, indent + align, available, p->style});
        result.usedAlong = std::max(result.usedAlong, indent + visibleWidth);
        result.usedCross = baseline + descent + leading;
        result.visibleEnd = lineEndIndex;

        previousFar = baseline + descent + leading;
        spacingAfter =
            style.lineSpacing() + (lineEndIndex == p->end ? style.paragraphSpacing() : 0);
        first = false;
        pos = lineEndIndex;
    }
    return result;
}

std::shared_ptr<CTLine> Typesetter::singleLine(NSRange range, bool vertical) {
    const NSUInteger end = std::min<NSUInteger>(range.end(), string_->length());
    const NSUInteger start = std::min<NSUInteger>(range.location, end);
    auto p = analyse(*string_, start, end, vertical);
    return LineAccess::build(string_, *p, start, end);
}

}  // namespace textengine
