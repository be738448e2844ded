#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/uikit/UILabel.h"

class CTFrame;

// Bits of QVVerticalTextLabel::qvTextAlignment: where the block of columns sits in the
// label. One horizontal bit (CenterX) combines with one vertical bit; among the vertical bits
// CenterY wins over Bottom, and Bottom over Top. They act only when the whole text fits.
enum QVVerticalTextAlignment : int64_t {
    // The first column at the right edge, every column from the top edge.
    QVVerticalTextAlignmentNone = 0,
    // The first column centred top to bottom.
    QVVerticalTextAlignmentCenterY = 2,
    // The block of columns centred left to right.
    QVVerticalTextAlignmentCenterX = 4,
    // The columns start at the top edge.
    QVVerticalTextAlignmentTop = 8,
    // The first column ends at the bottom edge.
    QVVerticalTextAlignmentBottom = 16,
};

// A label that draws its attributed text in vertical columns read top to bottom, the
// columns following one another from right to left, as the cards show Chinese text. Runs of
// ASCII letters lie on their side in the column; every other character (Chinese, digits,
// punctuation, other scripts) stands upright in its vertical form.
//
// Text: every assignment (setText, setAttributedText) keeps a copy of the text in which
// vertical forms are on over the whole text and, over each run of ASCII letters, off, with
// no kerning and a baseline offset of 10 points, which centres Latin words in the column.
// Every other attribute passes through. Plain text takes no attributes of the label (no
// font, colour or alignment): the text engine's defaults apply. The label's own font,
// colour, alignment and line settings play no part in its drawing.
//
// Measuring (calculateTextRectSize) lays the text out in a rectangle, which becomes the
// label's bounds, and keeps what it found: visibleTextRange, the part that fits (from 0),
// and textRectBounds, whose origin is the offset at which the text frame is drawn (the
// alignment, in the flipped, y-up drawing space: negative x moves the text left, negative y
// moves it down) and whose size is the area the text uses. Drawing measures the bounds
// first, so both always describe the last drawn or measured rectangle.
//
// A text that does not fit is drawn from its start as far as the columns reach; with
// shouldTrunctEnd its last five visible characters fade out (alpha 0.7, 0.5, 0.25, 0.1,
// 0.08), unless fewer than five characters are visible, when it is drawn without fade.
//
// The alignment and shouldTrunctEnd are plain settings: changing them asks for no redraw.
// Thread: main thread only, but for the static functions, which any thread may call: the
// layouts they make are shared with the labels, so a text laid out ahead on a background
// queue is found made when a label measures and draws it.
class QVVerticalTextLabel : public UILabel {
public:
    explicit QVVerticalTextLabel(const CGRect& frame = CGRectZero);
    ~QVVerticalTextLabel() override;

    // Both keep the text with the vertical attributes described above and ask for a redraw.
    void setText(std::string_view text) override;
    void setAttributedText(const NSAttributedString& text) override;

    bool shouldTrunctEnd() const { return shouldTrunctEnd_; }
    void setShouldTrunctEnd(bool fade) { shouldTrunctEnd_ = fade; }
    // A set of QVVerticalTextAlignment bits; other bits are ignored.
    int64_t qvTextAlignment() const { return qvTextAlignment_; }
    void setQvTextAlignment(int64_t alignment) { qvTextAlignment_ = alignment; }
    // Results of the last measurement ((0, 0) and all zero before the first).
    NSRange visibleTextRange() const { return visibleTextRange_; }
    CGRect textRectBounds() const { return textRectBounds_; }

    // Measures the text in rect (see above) and answers the size part of textRectBounds:
    //  - the whole text fits: the used width runs from the far side of the last column to
    //    the right edge; the used height is rect's height with two columns or more, else
    //    the length of the only column;
    //  - it does not fit: rect's size (textRectBounds becomes the bounds).
    // An empty text answers (0, 0) and changes nothing, not even the bounds.
    virtual CGSize calculateTextRectSize(const CGRect& rect);

    // Draws the text as measured in the current bounds (the dirty rectangle is not
    // consulted).
    void drawRect(const CGRect& rect) override;

    // How many characters after a column's end can still move that end (line breaking and
    // shaping look no further): a part of a text laid out on its own shows the columns of the
    // whole text when what it shows ends at least this far before the part's end.
    static constexpr NSUInteger kLayoutContext = 64;
    // How many characters of text from `from` a layout in rect is given: about what the
    // rectangle holds (each character its font's size and kerning down the column, and the
    // size and line spacing across; half that for ASCII, which lies sideways or is narrow),
    // a quarter more, and kLayoutContext after that; the room doubled for each attempt after
    // the first. The columns of such a part are those of the whole rest unless they reach
    // within kLayoutContext of the part's end: then the next attempt is laid out.
    static NSUInteger layoutStretch(const NSAttributedString& text, NSUInteger from,
                                    const CGRect& rect, unsigned attempt = 0);
    // count characters of text from `from`, at most the rest, and one more where they would
    // end inside a surrogate pair.
    static NSUInteger partLength(const NSAttributedString& text, NSUInteger from, NSUInteger count);

    // The frame attributes of right-to-left columns, as measuring and drawing use them.
    static const TextAttributes& verticalFrameAttributes();
    // The text laid out as right-to-left columns in rect, from its start.
    static std::shared_ptr<CTFrame> verticalFrame(const NSAttributedString& text,
                                                  const CGRect& rect);
    // text with the vertical attributes applied (see above).
    static NSMutableAttributedString verticalAttributedString(const NSAttributedString& text);

    // What measuring text (with the vertical attributes) in rect finds with the given
    // alignment bits: the visible range, and textRectBounds (rect itself for a cut text).
    struct Measure {
        NSRange visible{0, 0};
        CGRect textRect;
    };
    static Measure measure(const NSAttributedString& text, const CGRect& rect, int64_t alignment);
    // Where a text that fits is drawn in bounds: at the measured offset, bounds' size.
    static CGRect drawnRect(const Measure& measured, const CGRect& bounds);
    // Makes the layouts that a label of text (with the vertical attributes, unfaded) with
    // the alignment makes when measured in rect and drawn in bounds equal to rect, and
    // answers how many characters it shows.
    static NSUInteger layOutAhead(const NSAttributedString& text, const CGRect& rect,
                                  int64_t alignment);

private:
    bool shouldTrunctEnd_ = false;
    int64_t qvTextAlignment_ = QVVerticalTextAlignmentNone;
    NSRange visibleTextRange_{0, 0};
    CGRect textRectBounds_;
};
