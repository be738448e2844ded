/*
 * Turns touches held still into a continuous gesture by means of a one-shot timer. The touch that
 * completes the required finger count starts the timer, and the gesture begins if the state is
 * still Possible when it fires. Lifting, cancelling, resetting or moving too far before that stops
 * the timer.
 */
#include "platform/uikit/UILongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { stopTimer(); }

void UILongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (state() != UIGestureRecognizerStatePossible) return;
    start_ = touches.front()->windowLocation();
    if (trackedTouches().size() > touchesRequired_) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (trackedTouches().size() < touchesRequired_) return;
    stopTimer();
    // The callback holds the recognizer weakly, so a waiting timer does not keep it alive.
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    timer_ = NSTimer::timerWithTimeInterval(duration_, false, [weak](const auto&) {
        if (auto self = std::static_pointer_cast<UILongPressGestureRecognizer>(weak.lock())) {
            self->timer_.reset();
            if (self->state() == UIGestureRecognizerStatePossible)
                self->setState(UIGestureRecognizerStateBegan);
        }
    });
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSRunLoopCommonModes);
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (state() == UIGestureRecognizerStatePossible) {
        const CGPoint p = touches.front()->windowLocation();
        // The distance is a straight line from start_: with 10 points allowed, a move of (6, 8) is
        // exactly 10 and still passes.
        if (std::hypot(p.x - start_.x, p.y - start_.y) > movement_) {
            stopTimer();
            setState(UIGestureRecognizerStateFailed);
        }
        return;
    }
    setState(UIGestureRecognizerStateChanged);
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
    stopTimer();
    // Still Possible here means the timer had not fired, so the press was too short.
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                         : UIGestureRecognizerStateEnded);
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
    stopTimer();
    setState(UIGestureRecognizerStateCancelled);
}

void UILongPressGestureRecognizer::reset() {
    stopTimer();
    UIGestureRecognizer::reset();
}
