#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/TextAttributes.h"

class UIFont;
class CTRunDelegate;
namespace textengine {
class FontFace;
struct LineAccess;
}

using CGGlyph = uint16_t;

enum CTRunStatus : uint32_t {
    kCTRunStatusNoStatus = 0,
    kCTRunStatusRightToLeft = 1 << 0,
    kCTRunStatusNonMonotonic = 1 << 1,
    kCTRunStatusHasNonIdentityMatrix = 1 << 2,  // glyphs drawn turned (sideways in vertical text)
};

// How the glyphs of a run stand: in a horizontal line; upright in a vertical line
// (vertical metrics and forms); lying on their side in a vertical line (turned 90°
// clockwise, as horizontal text read by tilting the head to the right).
enum class CTRunOrientation { Horizontal, Upright, Sideways };

// A glyph run: consecutive glyphs of one line with one set of attributes, one face and
// one orientation. Made by the layout engine; immutable.
//
// Coordinates are the line's own: x runs along the line from its origin (down the
// column in vertical text), y across it (up in horizontal text, to the right in
// vertical text), so the same reading serves both directions.
class CTRun {
public:
    const TextAttributes& getAttributes() const { return *attributes_; }
    NSRange getStringRange() const { return range_; }
    NSInteger getGlyphCount() const { return static_cast<NSInteger>(glyphs_.size()); }
    const std::vector<CGGlyph>& getGlyphs() const { return glyphs_; }
    // Each glyph's pen position in line coordinates.
    const std::vector<CGPoint>& getPositions() const { return positions_; }
    // Each glyph's advance along the line (width) and 0.
    const std::vector<CGSize>& getAdvances() const { return advances_; }
    // The UTF-16 index in the string of each glyph's first character.
    const std::vector<NSUInteger>& getStringIndices() const { return indices_; }
    uint32_t getStatus() const {
        return orientation_ == CTRunOrientation::Sideways ? kCTRunStatusHasNonIdentityMatrix
                                                          : kCTRunStatusNoStatus;
    }
    // Width along the line of the glyphs in range (glyph indexes; length 0 means to
    // the end) and the run's ascent, descent and leading (any may be null).
    double getTypographicBounds(NSRange range, CGFloat* ascent, CGFloat* descent,
                                CGFloat* leading) const;

    // The font of the run's attributes (or the default font) and the face it draws with.
    const std::shared_ptr<const UIFont>& font() const { return font_; }
    CTRunOrientation orientation() const { return orientation_; }
    // Offset of the run's first glyph from the line origin, along the line.
    CGFloat offsetInLine() const { return offset_; }

private:
    friend struct textengine::LineAccess;

    std::shared_ptr<const TextAttributes> attributes_;
    std::shared_ptr<const UIFont> font_;
    const textengine::FontFace* face_ = nullptr;
    CGFloat size_ = 0;
    CTRunOrientation orientation_ = CTRunOrientation::Horizontal;
    NSRange range_;
    std::vector<CGGlyph> glyphs_;
    std::vector<CGPoint> positions_;
    std::vector<CGSize> advances_;
    std::vector<NSUInteger> indices_;
    // Where each glyph's horizontal origin lies for drawing, in the line's space as
    // laid on the page (y up; a vertical line runs towards -y).
    std::vector<CGPoint> drawPoints_;
    // False for the blank glyphs of run delegates and invisible characters.
    std::vector<bool> visible_;
    CGFloat ascent_ = 0, descent_ = 0, leading_ = 0, width_ = 0, offset_ = 0;
    CGFloat baselineOffset_ = 0;
    bool vertical_ = false;
};
