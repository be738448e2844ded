/*
 * Keeps a touch's current and previous points in window coordinates and converts them to a view's
 * space on request, so views at different depths can read the same touch.
 */
#include "platform/uikit/UITouch.h"

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

UITouch::UITouch(std::shared_ptr<UIWindow> window, CGPoint location, NSTimeInterval timestamp,
                 size_t tapCount)
    : timestamp_(timestamp),
      tapCount_(tapCount),
      location_(location),
      previous_(location),
      window_(std::move(window)) {}

void UITouch::update(UITouchPhase phase, CGPoint location, NSTimeInterval timestamp) {
    phase_ = phase;
    // Must come before location_ is overwritten, or both points would be equal and movement would
    // read as zero.
    previous_ = location_;
    location_ = location;
    timestamp_ = timestamp;
}

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view || !window_) return location_;
    return view->convertPointFromView(location_, window_.get());
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!view || !window_) return previous_;
    return view->convertPointFromView(previous_, window_.get());
}
