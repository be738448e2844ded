#include "ui/UITextView+Size.h"

#include <limits>

#include "platform/uikit/UITextView.h"

CGFloat getContentHeight(const UITextView& textView) {
    return textView
        .sizeThatFits({textView.frame().size.width, std::numeric_limits<CGFloat>::max()})
        .height;
}
