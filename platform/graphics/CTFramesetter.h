#pragma once

#include <memory>

#include "platform/graphics/CTFrame.h"

namespace textengine {
class Typesetter;
}

// Lays an attributed string out into frames. Keeps the string's shaping and break
// analysis between frames, so several frames over one string (a measurement and a
// drawing, or blocks of overflow columns) shape it once.
//
// Paths: the text fills the bounding box of the path (the application only lays text
// out in rectangles).
//
// Line breaking follows the paragraph style of each paragraph's first character:
// word wrapping at UAX #14 opportunities (a word longer than the line is broken
// between characters), character wrapping at character boundaries, clipping as one
// line per paragraph. Truncating modes wrap by words here; truncation is for the
// caller (CTLine::createTruncatedLine). Lines are added in the progression of the
// frame while the whole line (ascent to descent) fits.
//
// Vertical frames (progression right to left, or left to right): each line is a
// column read top to bottom. A character stands upright when kCTVerticalFormsAttributeName
// is true, lies on its side when it is false, and follows its Unicode vertical
// orientation (UAX #50) when the attribute is absent. Upright characters use the
// font's vertical advances and vertical forms, so punctuation turns and moves to
// its vertical place; they are centred on the column's centre line. Sideways runs
// are turned 90° clockwise and hang from the centre line, their em box's top on it,
// as on the platform; a baseline offset moves them across the column (to the right
// for positive values) and callers use one to centre Latin words. Columns are as
// wide as the font size of their upright characters; the paragraph's line spacing
// separates them.
class CTFramesetter {
public:
    static std::shared_ptr<CTFramesetter> createWithAttributedString(
        const NSAttributedString& string);
    ~CTFramesetter();

    // A frame for the characters of range (length 0: to the end of the string) in the
    // path, with frame attributes (kCTFrameProgressionAttributeName) or none.
    std::shared_ptr<CTFrame> createFrame(NSRange range, const std::shared_ptr<const CGPath>& path,
                                         const TextAttributes* frameAttributes = nullptr);
    // The size the text of range needs within constraints (either may be huge): the
    // widest line by the height from the first line's top to the last line's bottom
    // (for vertical progression, the columns' total width by the longest column).
    // fitRange receives the part that fits.
    CGSize suggestFrameSizeWithConstraints(NSRange range, const TextAttributes* frameAttributes,
                                           CGSize constraints, NSRange* fitRange = nullptr);

    const NSAttributedString& getAttributedString() const;

    explicit CTFramesetter(std::shared_ptr<const NSAttributedString> string);

private:
    std::unique_ptr<textengine::Typesetter> typesetter_;
};
