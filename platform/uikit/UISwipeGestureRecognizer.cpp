/*
 * Measures a stroke from the place and time stored by the latest touchesBegan. Each move is then
 * tested against the allowed directions and leaves the gesture recognized, still possible or
 * failed. Lifting or cancelling before recognition fails it.
 */
#include "platform/uikit/UISwipeGestureRecognizer.h"

#include <algorithm>
#include <cmath>

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    if (trackedTouches().size() > touchesRequired_) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // With two fingers landing one after the other, the second landing overwrites both values, so
    // distance and time count from there.
    start_ = touches.front()->windowLocation();
    startTime_ = event.timestamp();
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent& event) {
    if (event.timestamp() - startTime_ > kMaximumDuration) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    const CGPoint p = touches.front()->windowLocation();
    const double dx = p.x - start_.x, dy = p.y - start_.y;
    struct Way {
        unsigned bit;
        double along, sideways;
    };
    const Way ways[] = {{UISwipeGestureRecognizerDirectionRight, dx, dy},
                        {UISwipeGestureRecognizerDirectionLeft, -dx, dy},
                        {UISwipeGestureRecognizerDirectionDown, dy, dx},
                        {UISwipeGestureRecognizerDirectionUp, -dy, dx}};
    bool possible = false;
    for (const Way& w : ways) {
        if (!(direction_ & w.bit)) continue;
        // Going backwards earns no extra allowance, hence the max with 0. For a swipe right, dx 60
        // and dy 35 pass (10 + 30 = 40 allowed), while dy 45 rules this direction out.
        const bool straight =
            std::fabs(w.sideways) <= kSidewaysAllowance + 0.5 * std::max(w.along, 0.0);
        if (!straight || w.along < -kSidewaysAllowance) continue;
        // With too few fingers down, a stroke that is long enough only stays possible.
        if (w.along >= kMinimumDistance && trackedTouches().size() == touchesRequired_) {
            setState(UIGestureRecognizerStateRecognized);
            return;
        }
        possible = true;
    }
    if (!possible) setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
    setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
    setState(UIGestureRecognizerStateFailed);
}
