/*
 * Measures, hit-tests, truncates and draws a laid-out line. Index and position queries walk the
 * runs in order and read their glyph indexes, positions and advances. Truncation builds on those
 * queries: it measures possible cuts on the existing line, then composes a new string and has a
 * typesetter lay it out afresh. Drawing goes to the text renderer with the context's text matrix.
 */
#include "platform/graphics/CTLine.h"

#include <algorithm>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/detail/LineAccess.h"
#include "platform/graphics/detail/TextBreaks.h"
#include "platform/graphics/detail/TextRenderer.h"
#include "platform/graphics/detail/Typesetter.h"

namespace {
// Absorbs rounding in summed advances, so text exactly as wide as the limit still counts as
// fitting.
constexpr double kFitTolerance = 1e-6;
}  // namespace

std::shared_ptr<CTLine> CTLine::createWithAttributedString(const NSAttributedString& string) {
    textengine::Typesetter typesetter(std::make_shared<const NSAttributedString>(string));
    return typesetter.singleLine(NSMakeRange(0, string.length()), false);
}

NSInteger CTLine::getGlyphCount() const {
    NSInteger count = 0;
    for (const auto& run : runs_) count += run->getGlyphCount();
    return count;
}

double CTLine::getTypographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const {
    if (ascent) *ascent = ascent_;
    if (descent) *descent = descent_;
    if (leading) *leading = leading_;
    return width_;
}

// Only the glyph path bit is looked at; the other options leave the result unchanged.
CGRect CTLine::getBoundsWithOptions(unsigned options) const {
    if (options & kCTLineBoundsUseGlyphPathBounds) return textengine::imageBounds(*this);
    return CGRect::make(0, -descent_, width_, ascent_ + descent_);
}

CGRect CTLine::getImageBounds(const CGContext*) const { return textengine::imageBounds(*this); }

// Starts from the line's width, which stays the answer for an index past the end or one that no
// glyph reaches.
CGFloat CTLine::getOffsetForStringIndex(NSUInteger index, CGFloat* secondaryOffset) const {
    CGFloat offset = width_;
    if (index <= range_.location) {
        offset = 0;
    } else if (index < range_.end()) {
        bool found = false;
        for (const auto& run : runs_) {
            const auto& indices = run->getStringIndices();
            for (size_t i = 0; i < indices.size(); ++i) {
                // An index without a glyph of its own, such as the second character of a ligature,
                // gets the next glyph's position: with glyph indexes 0 and 2, index 1 gives the
                // start of glyph 2.
                if (indices[i] >= index) {
                    offset = run->getPositions()[i].x;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
    }
    if (secondaryOffset) *secondaryOffset = offset;
    return offset;
}

NSUInteger CTLine::getStringIndexForPosition(CGPoint position) const {
    if (position.x <= 0) return range_.location;
    for (const auto& run : runs_) {
        const auto& indices = run->getStringIndices();
        for (size_t i = 0; i < indices.size(); ++i) {
            const CGFloat start = run->getPositions()[i].x;
            // The midpoint decides: for a glyph at 10 with advance 8, x = 13 gives its own index,
            // while x = 15 fails here and falls to the next glyph, or to the range's end after the
            // last one.
            if (position.x < start + run->getAdvances()[i].width / 2) return indices[i];
        }
    }
    return range_.end();
}

// The kept head and tail are cut at character boundaries, composed with the token's
// characters into a new string, and laid out again as one line; its indexes are then
// renumbered to this line's string (the token's glyphs take the index of the cut).
std::shared_ptr<CTLine> CTLine::createTruncatedLine(double width, CTLineTruncationType type,
                                                    const CTLine* token) const {
    using textengine::LineAccess;
    const CTLine& line = *this;
    const double tokenWidth = token ? token->getTypographicBounds(nullptr, nullptr, nullptr) : 0;
    // Trailing white space is left out, so a line that overflows only by its spaces is returned
    // whole.
    const double lineWidth =
        line.getTypographicBounds(nullptr, nullptr, nullptr) - line.getTrailingWhitespaceWidth();
    // The copy is a new CTLine object that shares its runs with this one.
    if (lineWidth <= width + kFitTolerance) return std::make_shared<CTLine>(line);
    if (tokenWidth > width + kFitTolerance) return nullptr;

    const auto& source = LineAccess::source(line);
    const NSRange range = line.getStringRange();
    const std::u16string_view text(source->characters().data() + range.location, range.length);
    // The line's start is a cut too, which allows an empty head. The boundaries are relative to
    // the line's text, so its location is added to make them string indexes.
    std::vector<NSUInteger> cuts{range.location};
    for (uint32_t b : textengine::characterBoundaries(text)) cuts.push_back(range.location + b);
    auto offset = [&](NSUInteger i) { return line.getOffsetForStringIndex(i); };
    // Visible end: trailing white space does not count.
    NSUInteger visibleEnd = range.end();
    while (visibleEnd > range.location &&
           textengine::isHangingSpace(source->characters()[visibleEnd - 1]))
        --visibleEnd;

    // Longest head [start, b) within room, shortest tail [a, visibleEnd) within room.
    auto longestHead = [&](double room) {
        // Starts at the empty head, which is the result when not even the first character fits.
        NSUInteger best = range.location;
        for (NSUInteger b : cuts)
            if (b <= visibleEnd && offset(b) - offset(range.location) <= room + kFitTolerance)
                best = std::max(best, b);
        return best;
    };
    auto shortestTail = [&](double room) {
        // Starts at the empty tail and moves towards the line's start while the text still fits.
        NSUInteger best = visibleEnd;
        for (NSUInteger a : cuts)
            if (a <= visibleEnd && offset(visibleEnd) - offset(a) <= room + kFitTolerance)
                best = std::min(best, a);
        return best;
    };
    const double room = width - tokenWidth;
    // Begins with nothing kept on either side; End then changes only the head and Start only the
    // tail.
    NSUInteger headEnd = range.location, tailStart = visibleEnd;
    switch (type) {
        case CTLineTruncationType::End:
            headEnd = longestHead(room);
            break;
        case CTLineTruncationType::Start:
            tailStart = shortestTail(room);
            break;
        case CTLineTruncationType::Middle:
            headEnd = longestHead(room / 2);
            // The tail may use what the head left over. With width 100 and a token of 10, room is
            // 90 and the head gets up to 45; if it stops at 42, the tail may take 48.
            tailStart = shortestTail(room - (offset(headEnd) - offset(range.location)));
            break;
    }

    NSMutableAttributedString composed(source->attributedSubstringFromRange(
        NSMakeRange(range.location, headEnd - range.location)));
    // Taken before the token and tail are appended, since the renumbering below needs to know
    // where the head stops.
    const NSUInteger headLength = composed.length();
    NSUInteger tokenLength = 0;
    if (token) {
        const auto& tokenSource = LineAccess::source(*token);
        const NSAttributedString tokenText =
            tokenSource->attributedSubstringFromRange(token->getStringRange());
        tokenLength = tokenText.length();
        composed.appendAttributedString(tokenText);
    }
    composed.appendAttributedString(
        source->attributedSubstringFromRange(NSMakeRange(tailStart, visibleEnd - tailStart)));

    textengine::Typesetter typesetter(std::make_shared<const NSAttributedString>(composed));
    auto truncated = typesetter.singleLine(NSMakeRange(0, composed.length()), line.isVertical());
    // Maps composed indexes back to the source. With a line starting at 10, headEnd 14, a
    // one-character token and tailStart 20, index 3 becomes 13, the token's 4 becomes 14 and 5
    // becomes 20.
    LineAccess::remap(*truncated, range, [&](NSUInteger i) -> NSUInteger {
        if (i < headLength) return range.location + i;
        if (i < headLength + tokenLength) return headEnd;
        return tailStart + (i - headLength - tokenLength);
    });
    return truncated;
}

void CTLine::draw(CGContext& context) const {
    textengine::drawLine(context, *this, context.getTextPosition(), context.getTextMatrix());
}

void CTLine::drawLines(CGContext& context,
                       const std::vector<std::pair<const CTLine*, CGPoint>>& lines) {
    textengine::drawLines(context, lines, context.getTextMatrix());
    // With no lines there is no last origin, so the text position stays as it was.
    if (!lines.empty()) context.setTextPosition(lines.back().second.x, lines.back().second.y);
}
