/*
 * Turns touch callbacks into a count of finished taps and moves the recognizer to Recognized or
 * Failed. Each landing updates the peak finger count, the lift of the last finger checks that peak
 * and adds one tap, and a timer bridges the gap to the next tap. A new landing or a reset stops
 * the timer, so it fails the sequence only when no further touch came in time.
 */
#include "platform/uikit/UITapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"

namespace {
double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

size_t touchesDown(const UITouchSet& touches) {
    return static_cast<size_t>(std::count_if(touches.begin(), touches.end(), [](const auto& t) {
        return t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled;
    }));
}
}  // namespace

UITapGestureRecognizer::~UITapGestureRecognizer() { stopTimer(); }

void UITapGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    stopTimer();
    const CGPoint where = touches.front()->windowLocation();
    tapStart_ = where;
    if (taps_ == 0)
        firstTap_ = where;
    else if (distance(where, firstTap_) > kMaximumTapDistance)
        setState(UIGestureRecognizerStateFailed);
    // Fingers of one tap may land in separate events, so the peak is kept: two fingers landing one
    // by one give 1, then 2.
    mostTouches_ = std::max(mostTouches_, touchesDown(trackedTouches()));
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    for (const auto& t : touches) {
        if (distance(t->windowLocation(), tapStart_) > kAllowableMovement) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {
    if (touchesDown(trackedTouches()) > 0) return;  // wait for every finger
    if (mostTouches_ != touchesRequired_) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    mostTouches_ = 0;
    // With two taps required, the first lift makes taps_ 1 and starts the timer; the second makes
    // it 2 and recognizes.
    if (++taps_ >= tapsRequired_) {
        setState(UIGestureRecognizerStateRecognized);
        return;
    }
    // A weak reference, so that a pending timer does not prolong the recognizer's life.
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    timer_ = NSTimer::timerWithTimeInterval(kMaximumTapInterval, false, [weak](const auto&) {
        if (auto self = std::static_pointer_cast<UITapGestureRecognizer>(weak.lock())) {
            self->timer_.reset();
            if (self->state() == UIGestureRecognizerStatePossible)
                self->setState(UIGestureRecognizerStateFailed);
        }
    });
    // In the common modes the timer also fires while a scroll is being tracked.
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSRunLoopCommonModes);
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
    setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset() {
    stopTimer();
    taps_ = 0;
    mostTouches_ = 0;
    UIGestureRecognizer::reset();
}
