#include "cards/ShortTextCardVerticalContentLabel.h"

#include "platform/graphics/CTFrame.h"

CGSize ShortTextCardVerticalContentLabel::calculateTextRectSize(const CGRect& rect) {
    const CGSize size = QVVerticalTextLabel::calculateTextRectSize(rect);
    if (auto delegate = delegate_.lock()) delegate->didCalculateTextRectSize(size);
    return size;
}

CGFloat ShortTextCardVerticalContentLabel::calculateHeightForWrappingAllText(
    const NSAttributedString* text, const CGRect& rect, CGFloat spacing) {
    if (!text) return 0;
    const NSUInteger length = text->length();
    // Each block lays out the rest of the text as a string of its own, as the views that
    // show the blocks are given it.
    auto visibleFrom = [&](NSUInteger start) {
        const NSAttributedString rest =
            start == 0 ? *text
                       : text->attributedSubstringFromRange(NSMakeRange(start, length - start));
        return verticalFrame(rest, rect)->getVisibleStringRange().length;
    };

    NSUInteger consumed = length ? visibleFrom(0) : 0;
    CGFloat height = rect.size.height;
    while (consumed < length) {
        const NSUInteger shown = visibleFrom(consumed);
        if (shown == 0) break;  // nothing fits in a block: no later block would hold more
        height += spacing + rect.size.height;
        consumed += shown;
    }
    return height;
}
