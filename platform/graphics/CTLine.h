#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/CTRun.h"
#include "platform/graphics/NSAttributedString.h"

class CGContext;

enum CTLineBoundsOptions : unsigned {
    kCTLineBoundsExcludeTypographicLeading = 1 << 0,
    kCTLineBoundsExcludeTypographicShifts = 1 << 1,
    kCTLineBoundsUseHangingPunctuation = 1 << 2,
    kCTLineBoundsUseGlyphPathBounds = 1 << 3,
    kCTLineBoundsUseOpticalBounds = 1 << 4,
};

enum class CTLineTruncationType { Start = 0, End = 1, Middle = 2 };

// One line of laid-out text (a column in vertical text): its glyph runs in order and
// its typographic measures. Made by a frame, or directly from an attributed string
// as a single unbroken horizontal line. Immutable; shared by the frame that made it.
//
// Line coordinates: x along the line from the origin (down the column in vertical
// text), y across it: the ascent lies on the +y side (above a horizontal baseline,
// right of a column's centre line), the descent on the -y side.
class CTLine {
public:
    // The whole string as one horizontal line, without breaking.
    static std::shared_ptr<CTLine> createWithAttributedString(const NSAttributedString& string);

    NSRange getStringRange() const { return range_; }
    NSInteger getGlyphCount() const;
    const std::vector<std::shared_ptr<CTRun>>& getGlyphRuns() const { return runs_; }
    bool isVertical() const { return vertical_; }

    // The line's length along its direction (width of a horizontal line, length of a
    // column), with its ascent, descent and leading (any may be null).
    double getTypographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const;
    // (0, -descent, width, ascent + descent) in line coordinates; with
    // kCTLineBoundsUseGlyphPathBounds the ink bounds instead.
    CGRect getBoundsWithOptions(unsigned options) const;
    // The box of the glyphs' ink in line coordinates (the context is not consulted).
    CGRect getImageBounds(const CGContext* context) const;
    double getTrailingWhitespaceWidth() const { return trailingWhitespace_; }

    // Distance along the line from its origin to the character at index (indexes
    // before the line give 0, after it the line's width). secondaryOffset, when given,
    // receives the same value.
    CGFloat getOffsetForStringIndex(NSUInteger index, CGFloat* secondaryOffset = nullptr) const;
    // The index of the character boundary nearest to position (its x along the line).
    NSUInteger getStringIndexForPosition(CGPoint position) const;

    // The line cut to width with the token line standing in for what is cut (at the
    // start, the end or the middle). The same line when it fits; nullptr when not even
    // the token fits. A line of a vertical frame is truncated as a column.
    std::shared_ptr<CTLine> createTruncatedLine(double width, CTLineTruncationType type,
                                                const CTLine* token) const;

    // Draws the line with its origin at the context's text position, through the
    // context's text matrix (identity: the line's coordinates are user space, y up).
    void draw(CGContext& context) const;
    // Draws each line with its origin at its point, as draw() would one after another
    // (the text position is left at the last line's). The glyphs they need are made
    // ready together first: a page of text never drawn before rasterises on several threads.
    static void drawLines(CGContext& context,
                          const std::vector<std::pair<const CTLine*, CGPoint>>& lines);

private:
    friend struct textengine::LineAccess;

    std::shared_ptr<const NSAttributedString> source_;
    NSRange range_;
    std::vector<std::shared_ptr<CTRun>> runs_;
    CGFloat width_ = 0, ascent_ = 0, descent_ = 0, leading_ = 0, trailingWhitespace_ = 0;
    bool vertical_ = false;
};
