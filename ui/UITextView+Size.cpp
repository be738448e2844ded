/*
 * Only measures: the largest CGFloat as height limit keeps the fit from being capped.
 */
#include <limits>

#include "platform/uikit/UITextView.h"
#include "ui/UITextView+Size.h"

CGFloat getContentHeight(const UITextView& textView) {
    return textView.sizeThatFits({textView.frame().size.width, std::numeric_limits<CGFloat>::max()})
        .height;
}
