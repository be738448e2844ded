#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIView.h"

// Read-only text drawn through the text engine (the platform's UILabel).
//
// Text: plain text takes the label's font, colour, alignment and line-break mode; attributed
// text keeps its own attributes and takes the label's where it has none. Setting the font,
// colour, alignment or line-break mode applies them to the whole attributed text too, as on
// the platform; text() of attributed text is its characters.
// Lines: the text wraps at word boundaries (character boundaries for ByCharWrapping) into at
// most numberOfLines lines (0: as many as it needs), and the lines that also fit the height
// of the bounds are drawn, centred vertically. When text is left over, the last drawn line
// ends by the line-break mode: "…" at its end (tail; head and middle on a one-line label,
// where the whole text is shortened), clipped at the edge (clipping), or simply cut
// (wrapping modes).
// Sizes: intrinsicContentSize is the text's size on one line for a one-line label, else at
// preferredMaxLayoutWidth when it is set; a multi-line label without it asks the layout for
// its width (intrinsicContentSizeForWidth). Sizes are rounded up to whole points.
// A label starts without user interaction, so touches go to the view behind it.
// Thread: main thread only.
class UILabel : public UIView {
public:
    explicit UILabel(const CGRect& frame = CGRectZero);
    ~UILabel() override;

    std::string text() const { return text_.string(); }
    // The one set, else the text.
    std::string accessibilityLabel() const override {
        return hasSetAccessibilityLabel() ? UIView::accessibilityLabel() : text();
    }
    virtual void setText(std::string_view text);
    // The text with its attributes (plain text carries the label's).
    const NSAttributedString& attributedText() const { return text_; }
    virtual void setAttributedText(const NSAttributedString& text);

    // Default: the system font at 17 points.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    // Default black.
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    // Default 1; 0 means as many lines as the text needs.
    int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int64_t lines);
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(CGFloat width);
    // A shadow of the text in this colour (none without one), shifted by the offset
    // (default (0, -1), as on the platform).
    // While highlighted the text is drawn in highlightedTextColor, when there is one.
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    const std::shared_ptr<UIColor>& highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(std::shared_ptr<UIColor> color);
    // A one-line label whose text is wider than its bounds draws it smaller, down to
    // minimumScaleFactor times its size (0: never smaller), before cutting it.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat factor);
    const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::shared_ptr<UIColor> color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);

    // The rectangle the text takes when drawn in bounds with at most numberOfLines lines
    // (0: any number): its lines' width and height, centred vertically in bounds.
    virtual CGRect textRectForBounds(const CGRect& bounds, int64_t numberOfLines) const;
    // Draws the text laid out at rect's width, centred vertically in rect.
    virtual void drawTextInRect(const CGRect& rect);

    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    CGSize intrinsicContentSizeForWidth(CGFloat width) const override;
    CGFloat baselineOffsetFromBottom() const override;

private:
    // The attributed text with the label's attributes under its own, ready to lay out.
    NSAttributedString layoutString() const;
    // The same as drawn in a rectangle of width: highlighted, shrunk to fit.
    NSAttributedString drawnString(CGFloat width) const;
    // Applies the label's own attribute under name to every character of the text.
    void applyToText(std::string_view name, AttributeValue value);
    std::shared_ptr<const NSParagraphStyle> paragraphStyle() const;
    void textChanged();
    // The text's size laid out at width (0: on unbounded lines), rounded up to whole points.
    // Layout asks a label for its size many times a frame and laying the text out is the
    // dearest part of it, so the sizes of the last few widths are kept until the text or
    // anything that lays it out changes.
    CGSize measuredSize(CGFloat width) const;
    static constexpr size_t kMeasuredWidths = 4;
    mutable std::vector<std::pair<CGFloat, CGSize>> measured_;

    NSAttributedString text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::ByTruncatingTail;
    int64_t numberOfLines_ = 1;
    CGFloat preferredMaxLayoutWidth_ = 0;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    bool highlighted_ = false;
    std::shared_ptr<UIColor> highlightedColor_;
    bool adjustsFontSize_ = false;
    CGFloat minimumScaleFactor_ = 0;
};
