/*
 * Builds the thin translucent bar that marks the visible part of some content, and works out from
 * plain numbers where it lies along its track.
 */
#include "platform/uikit/detail/ScrollIndicatorView.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/CALayer.h"

namespace detail {

ScrollIndicatorView::ScrollIndicatorView() {
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.35));
    layer()->setCornerRadius(kThickness / 2);
    setAlpha(0);
}

ScrollIndicatorView::Span ScrollIndicatorView::span(CGFloat offset, CGFloat low, CGFloat high,
                                                    CGFloat visible, CGFloat contentLength,
                                                    CGFloat track) {
    // With track 100, visible 200, content 1000 and offsets 0 to 800, offset 400 gives length 20
    // and start 40.
    CGFloat length = contentLength > 0 ? track * visible / contentLength : track;
    const CGFloat overshoot = offset < low ? low - offset : offset > high ? offset - high : 0;
    length = std::clamp(length - overshoot, kMinimumLength, track);
    // Progress stops at 0 or 1 past an edge, so the shrinking bar stays against that end of the
    // track: offset 805 gives length 15, start 85.
    const CGFloat progress = high > low ? std::clamp((offset - low) / (high - low), 0.0, 1.0) : 0;
    return {progress * (track - length), length};
}

}  // namespace detail
