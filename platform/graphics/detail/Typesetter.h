#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/CTLine.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIFont.h"

class CTRunDelegate;

namespace textengine {

class FontFace;

// What to lay out and into how much room. along is the length of a line (frame width,
// or height for columns); cross the room for lines side by side (frame height, or
// width). Either may be huge.
struct LayoutRequest {
    NSRange range;
    double along = 0;
    double cross = 0;
    bool vertical = false;
    // Columns stacked from the left edge: a column's descent side comes first.
    bool descentFirst = false;
    // The text system wraps lines of truncating modes by words and leaves truncation
    // to its caller; the toolkit's string drawing keeps each such paragraph on one line.
    bool wrapTruncatingModes = true;
};

struct PlacedLine {
    std::shared_ptr<CTLine> line;
    // From the leading edge (top, or the right edge of a right-to-left frame) to the
    // line's baseline (a column's centre line).
    double crossOffset = 0;
    // From the start edge of the line (left, or top of a column) to its origin:
    // indent plus alignment.
    double alongOffset = 0;
    // Room for the line along its direction (after indents), and its paragraph style.
    double available = 0;
    std::shared_ptr<const NSParagraphStyle> style;
};

struct LayoutResult {
    std::vector<PlacedLine> lines;
    NSUInteger visibleEnd = 0;
    // From the leading edge to the far side of the last line (its descent and leading).
    double usedCross = 0;
    // The longest line without its trailing white space, indent included.
    double usedAlong = 0;
};

// The layout engine over one attributed string: paragraphs, itemisation into runs of
// one font face and orientation, shaping, line breaking and line building. Keeps the
// analysis of each paragraph (per direction) for the life of the typesetter.
// Used by one thread at a time.
class Typesetter {
public:
    explicit Typesetter(std::shared_ptr<const NSAttributedString> string);
    ~Typesetter();

    const std::shared_ptr<const NSAttributedString>& string() const { return string_; }
    LayoutResult layout(const LayoutRequest& request);
    // How many layouts all typesetters have made since the process began.
    static uint64_t layoutsMade();
    // The characters of range as one line that never breaks (line separators in it
    // take no room).
    std::shared_ptr<CTLine> singleLine(NSRange range, bool vertical);

    struct Paragraph;

private:
    std::shared_ptr<Paragraph> paragraphAt(NSUInteger index, bool vertical);
    NSUInteger breakLine(Paragraph& p, NSUInteger start, NSUInteger limit, double width, bool wrap);

    std::shared_ptr<const NSAttributedString> string_;
    std::map<std::pair<NSUInteger, bool>, std::shared_ptr<Paragraph>> paragraphs_;
};

// One paragraph analysed for one direction (see Typesetter.cpp).
struct Typesetter::Paragraph {
    // Shaped glyphs; run-delegate boxes; characters that draw nothing (line
    // separators, an object replacement character without delegate).
    enum class ItemKind { Shaped, Delegate, Invisible };
    struct Glyph {
        uint32_t glyph;
        NSUInteger index;  // UTF-16 index in the string of the cluster's first character
        double advance;    // points, along the line, kerning included
        double dx, dy;     // points: offset of the glyph from the pen (see Shaper.h)
        bool visible;
    };
    struct Item {
        NSUInteger start = 0, end = 0;
        std::shared_ptr<const TextAttributes> attributes;
        std::shared_ptr<const UIFont> font;
        const FontFace* face = nullptr;
        CTRunOrientation orientation = CTRunOrientation::Horizontal;
        ItemKind kind = ItemKind::Shaped;
        std::shared_ptr<const CTRunDelegate> delegate;
        double size = 12, kern = 0, baselineOffset = 0;
        std::vector<Glyph> glyphs;
        // Whether the glyphs' indices never go down (left-to-right text): then a line finds
        // its glyphs by binary search rather than by looking at every glyph of the item.
        bool ascending = true;
    };

    NSUInteger start = 0, end = 0;
    bool vertical = false;
    std::shared_ptr<const NSParagraphStyle> style;
    std::vector<Item> items;
    std::vector<double> prefix;  // (1), indexed from start
    // Break positions relative to start, made on demand.
    std::vector<uint32_t> lineBreaks, characterBreaks, characterWrapBreaks;

    double width(NSUInteger from, NSUInteger to) const {
        return prefix[to - start] - prefix[from - start];
    }
};

}  // namespace textengine
