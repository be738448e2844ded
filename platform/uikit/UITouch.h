#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum UITouchPhase {
    UITouchPhaseBegan,
    UITouchPhaseMoved,
    UITouchPhaseStationary,
    UITouchPhaseEnded,
    UITouchPhaseCancelled,
};

// One finger on the screen, from touch-down to lift-off (the platform's UITouch). The
// window fills in the view it landed on (by hit-testing at touch-down) and the gesture
// recognizers that watch it; the view and window stay the same for the touch's life.
// Made by whatever produces touches (TouchDriver); delivered by UIWindow::sendEvent.
// Thread: main thread.
class UITouch {
public:
    UITouchPhase phase() const { return phase_; }
    // Kit's clock (CACurrentMediaTime) of the last change.
    NSTimeInterval timestamp() const { return timestamp_; }
    // 1 for a single tap; 2 and more for quick taps at about the same place.
    size_t tapCount() const { return tapCount_; }
    std::shared_ptr<UIView> view() const { return view_; }
    std::shared_ptr<UIWindow> window() const { return window_; }
    // Where the finger is in a view's coordinates (nullptr: the window's).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }

    // For whatever makes touches: a touch that begins at a point of the window.
    UITouch(std::shared_ptr<UIWindow> window, CGPoint location, NSTimeInterval timestamp,
            size_t tapCount);
    // Moves the touch to a new phase and place (the previous place is kept).
    void update(UITouchPhase phase, CGPoint location, NSTimeInterval timestamp);
    CGPoint windowLocation() const { return location_; }

    // For the window.
    void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
    void setGestureRecognizers(std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers) {
        recognizers_ = std::move(recognizers);
    }

private:
    UITouchPhase phase_ = UITouchPhaseBegan;
    NSTimeInterval timestamp_;
    size_t tapCount_;
    CGPoint location_;
    CGPoint previous_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIWindow> window_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
};
