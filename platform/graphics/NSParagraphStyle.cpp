/*
 * Maps alignments between the toolkit's numbering and the text system's, and supplies paragraph
 * styles: one shared default, mutable copies of a style, and comparison by value.
 */
#include "platform/graphics/NSParagraphStyle.h"

// Matched by name because the numbers differ: 1 is Right in CTTextAlignment but Center in
// NSTextAlignment, so a plain cast would swap the two. A value outside the enumerators falls
// through to Natural.
NSTextAlignment NSTextAlignmentFromCTTextAlignment(CTTextAlignment alignment) {
    switch (alignment) {
        case CTTextAlignment::Left:
            return NSTextAlignment::Left;
        case CTTextAlignment::Right:
            return NSTextAlignment::Right;
        case CTTextAlignment::Center:
            return NSTextAlignment::Center;
        case CTTextAlignment::Justified:
            return NSTextAlignment::Justified;
        case CTTextAlignment::Natural:
            return NSTextAlignment::Natural;
    }
    return NSTextAlignment::Natural;
}

CTTextAlignment NSTextAlignmentToCTTextAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignment::Left:
            return CTTextAlignment::Left;
        case NSTextAlignment::Right:
            return CTTextAlignment::Right;
        case NSTextAlignment::Center:
            return CTTextAlignment::Center;
        case NSTextAlignment::Justified:
            return CTTextAlignment::Justified;
        case NSTextAlignment::Natural:
            return CTTextAlignment::Natural;
    }
    return CTTextAlignment::Natural;
}

std::shared_ptr<const NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
    // Built on the first call and then shared by every caller, which is sound only because the
    // object is const; take a mutableCopy() to vary it.
    static const auto style = std::make_shared<const NSParagraphStyle>();
    return style;
}

std::shared_ptr<NSMutableParagraphStyle> NSParagraphStyle::mutableCopy() const {
    return std::make_shared<NSMutableParagraphStyle>(*this);
}

bool NSParagraphStyle::isEqual(const NSParagraphStyle& o) const {
    // Distances are compared exactly, without tolerance. A field added to the class must be added
    // here too, or styles differing only in it compare equal.
    return alignment_ == o.alignment_ && lineBreakMode_ == o.lineBreakMode_ &&
           lineSpacing_ == o.lineSpacing_ && paragraphSpacing_ == o.paragraphSpacing_ &&
           paragraphSpacingBefore_ == o.paragraphSpacingBefore_ && headIndent_ == o.headIndent_ &&
           firstLineHeadIndent_ == o.firstLineHeadIndent_ && tailIndent_ == o.tailIndent_ &&
           lineHeightMultiple_ == o.lineHeightMultiple_ &&
           minimumLineHeight_ == o.minimumLineHeight_ && maximumLineHeight_ == o.maximumLineHeight_;
}
