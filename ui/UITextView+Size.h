#pragma once

#include "platform/graphics/CGGeometry.h"

class UITextView;

// UITextView(Size): the height the text view needs for its text at its current frame
// width, with unbounded height (its sizeThatFits: insets included, one line's height when
// empty).
CGFloat getContentHeight(const UITextView& textView);
