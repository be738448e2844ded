#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIView.h"

namespace detail {

// One of the thin bars that show where the visible part lies in the content while it moves
// (a scroll view's, a web view's): dark and translucent over any content, rounded, taking no
// touches, kThickness wide kMargin from the edge; made hidden (alpha 0).
class ScrollIndicatorView : public UIView {
public:
    static constexpr CGFloat kThickness = 2.5;
    static constexpr CGFloat kMargin = 2.5;
    static constexpr CGFloat kMinimumLength = 7;

    ScrollIndicatorView();

    // Where the bar lies along a track of its axis and how long it is, for content
    // contentLength long of which visible is shown from offset, offsets running from low
    // to high (any unit, the same for all five); past an edge the bar shrinks by the
    // overshoot, never below kMinimumLength.
    struct Span {
        CGFloat start;
        CGFloat length;
    };
    static Span span(CGFloat offset, CGFloat low, CGFloat high, CGFloat visible,
                     CGFloat contentLength, CGFloat track);
};

}  // namespace detail
