#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTLine.h"

class CGContext;

// Frame attributes (the dictionary given when a frame is made).
inline constexpr std::string_view kCTFrameProgressionAttributeName = "CTFrameProgression";
enum CTFrameProgression : uint32_t {
    kCTFrameProgressionTopToBottom = 0,  // horizontal lines, the first at the top
    kCTFrameProgressionRightToLeft = 1,  // vertical columns, the first at the right edge
    kCTFrameProgressionLeftToRight = 2,  // vertical columns, the first at the left edge
};

// Text laid out in a rectangle: the lines (or columns) that fit, from the start of its
// string range. Made by CTFramesetter::createFrame; immutable.
//
// Line origins are in the frame's space: y up, relative to the bottom-left corner of
// the path's bounding box. A horizontal line's origin is the left end of its baseline
// (moved right by indent and alignment). A column's origin is the top end of its
// centre line (moved down by indent and alignment); the column spans from
// origin.x - descent to origin.x + ascent.
class CTFrame {
public:
    // The range the frame was asked to lay out, and the part of it that fits.
    NSRange getStringRange() const { return range_; }
    NSRange getVisibleStringRange() const { return visible_; }
    const std::vector<std::shared_ptr<CTLine>>& getLines() const { return lines_; }
    // Copies the origins of the lines in range (length 0: to the last line) into
    // origins, which must have room for them.
    void getLineOrigins(NSRange range, CGPoint* origins) const;
    const std::vector<CGPoint>& lineOrigins() const { return origins_; }
    const std::shared_ptr<const CGPath>& getPath() const { return path_; }
    const TextAttributes& getFrameAttributes() const { return attributes_; }
    CTFrameProgression progression() const { return progression_; }

    // Draws every line at the frame's origin plus its line origin, through the
    // context's text matrix; the context's text position is left at the last line.
    void draw(CGContext& context) const;

private:
    friend class CTFramesetter;

    NSRange range_;
    NSRange visible_;
    std::vector<std::shared_ptr<CTLine>> lines_;
    std::vector<CGPoint> origins_;
    std::shared_ptr<const CGPath> path_;
    CGRect bounds_;
    TextAttributes attributes_;
    CTFrameProgression progression_ = kCTFrameProgressionTopToBottom;
};
