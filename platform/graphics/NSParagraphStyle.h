#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/CGGeometry.h"

// Horizontal alignment of the lines of a paragraph (along the line in vertical text).
enum class NSTextAlignment : int64_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Justified = 3,
    Natural = 4,  // left for the scripts this kit lays out
};

// Where lines break and how a line that is too long ends.
enum class NSLineBreakMode : int64_t {
    ByWordWrapping = 0,      // at break opportunities (UAX #14: between ideographs, at spaces)
    ByCharWrapping = 1,      // between any two characters
    ByClipping = 2,          // no wrapping; what passes the edge is not drawn
    ByTruncatingHead = 3,    // "…" replaces the start of a line that is too long
    ByTruncatingTail = 4,    // "…" replaces its end
    ByTruncatingMiddle = 5,  // "…" replaces its middle
};

// The text system's alignment numbering (CTTextAlignment), which differs from
// NSTextAlignment in the order of right and centre.
enum class CTTextAlignment : uint8_t {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4
};
NSTextAlignment NSTextAlignmentFromCTTextAlignment(CTTextAlignment alignment);
CTTextAlignment NSTextAlignmentToCTTextAlignment(NSTextAlignment alignment);

// How the lines of a paragraph are spaced, indented, aligned and broken. Immutable
// and shared as shared_ptr<const NSParagraphStyle>; NSMutableParagraphStyle builds
// one. A paragraph takes the style found at its first character.
//
// Distances are in points. In vertical text "line" means column: spacing separates
// columns, indents and alignment act along the column, from its top.
class NSParagraphStyle {
public:
    static std::shared_ptr<const NSParagraphStyle> defaultParagraphStyle();

    NSTextAlignment alignment() const { return alignment_; }
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    // Extra space between the bottom of one line and the top of the next.
    CGFloat lineSpacing() const { return lineSpacing_; }
    // Extra space after the last line of the paragraph.
    CGFloat paragraphSpacing() const { return paragraphSpacing_; }
    // Extra space before the first line of the paragraph (not at the top of a frame).
    CGFloat paragraphSpacingBefore() const { return paragraphSpacingBefore_; }
    // Indent of the lines after the first, and of the first line.
    CGFloat headIndent() const { return headIndent_; }
    CGFloat firstLineHeadIndent() const { return firstLineHeadIndent_; }
    // Positive: the line's end measured from its start; zero or negative: measured
    // back from the far edge.
    CGFloat tailIndent() const { return tailIndent_; }
    // The natural line height is multiplied by this when it is positive, then held
    // between the minimum and the maximum (0 = no maximum).
    CGFloat lineHeightMultiple() const { return lineHeightMultiple_; }
    CGFloat minimumLineHeight() const { return minimumLineHeight_; }
    CGFloat maximumLineHeight() const { return maximumLineHeight_; }

    std::shared_ptr<class NSMutableParagraphStyle> mutableCopy() const;
    bool isEqual(const NSParagraphStyle& other) const;

    NSParagraphStyle() = default;
    virtual ~NSParagraphStyle() = default;

protected:
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::ByWordWrapping;
    CGFloat lineSpacing_ = 0;
    CGFloat paragraphSpacing_ = 0;
    CGFloat paragraphSpacingBefore_ = 0;
    CGFloat headIndent_ = 0;
    CGFloat firstLineHeadIndent_ = 0;
    CGFloat tailIndent_ = 0;
    CGFloat lineHeightMultiple_ = 0;
    CGFloat minimumLineHeight_ = 0;
    CGFloat maximumLineHeight_ = 0;
};

// The settable form. Set it up, then put it into an attribute dictionary; the
// dictionary keeps it as const, so a style must not be changed once attached.
class NSMutableParagraphStyle : public NSParagraphStyle {
public:
    NSMutableParagraphStyle() = default;
    explicit NSMutableParagraphStyle(const NSParagraphStyle& from) : NSParagraphStyle(from) {}

    void setAlignment(NSTextAlignment v) { alignment_ = v; }
    void setLineBreakMode(NSLineBreakMode v) { lineBreakMode_ = v; }
    void setLineSpacing(CGFloat v) { lineSpacing_ = v; }
    void setParagraphSpacing(CGFloat v) { paragraphSpacing_ = v; }
    void setParagraphSpacingBefore(CGFloat v) { paragraphSpacingBefore_ = v; }
    void setHeadIndent(CGFloat v) { headIndent_ = v; }
    void setFirstLineHeadIndent(CGFloat v) { firstLineHeadIndent_ = v; }
    void setTailIndent(CGFloat v) { tailIndent_ = v; }
    void setLineHeightMultiple(CGFloat v) { lineHeightMultiple_ = v; }
    void setMinimumLineHeight(CGFloat v) { minimumLineHeight_ = v; }
    void setMaximumLineHeight(CGFloat v) { maximumLineHeight_ = v; }
};
