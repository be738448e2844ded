/*
 * Turns finger movement into a drag by following the mean position of the tracked touches. The
 * first touch sets the start, moves decide when the pan begins, and the last lift fixes the final
 * velocity. Points are stored in window coordinates and converted to a view's only when asked for.
 * reset() empties the samples, and touchesBegan takes empty samples as the sign of a new gesture.
 */
#include "platform/uikit/UIPanGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

CGPoint UIPanGestureRecognizer::centroid() const {
    double x = 0, y = 0;
    size_t n = 0;
    for (const auto& t : trackedTouches()) {
        if (t->phase() == UITouchPhaseCancelled) continue;
        x += t->windowLocation().x;
        y += t->windowLocation().y;
        ++n;
    }
    // With no touch left to count, the last known point stands in, which also avoids dividing by
    // zero.
    return n ? CGPoint{x / static_cast<double>(n), y / static_cast<double>(n)} : current_;
}

CGPoint UIPanGestureRecognizer::vectorInView(CGPoint v, const UIView* view) const {
    if (!view) return v;
    const UIView* window = view->windowPointer();
    // Converting both the zero point and the tip and subtracting cancels the view's position,
    // leaving only its scale and rotation.
    const CGPoint a = view->convertPointFromView({0, 0}, window);
    const CGPoint b = view->convertPointFromView(v, window);
    return {b.x - a.x, b.y - a.y};
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    return vectorInView({current_.x - origin_.x, current_.y - origin_.y}, view);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    // The translation in window terms that reads as the given one in the view.
    const CGPoint unit = vectorInView({1, 0}, view), unitY = vectorInView({0, 1}, view);
    // Solves the two-by-two system for the window vector. In a view scaled by 2, unit is (0.5, 0),
    // unitY is (0, 0.5) and det is 0.25, so a translation of (10, 0) becomes (20, 0) in the
    // window. When det is near zero the mapping can't be inverted and the translation is used as
    // it is.
    const double det = unit.x * unitY.y - unitY.x * unit.y;
    CGPoint w = translation;
    if (view && std::fabs(det) > 1e-12) {
        w = {(translation.x * unitY.y - unitY.x * translation.y) / det,
             (unit.x * translation.y - translation.x * unit.y) / det};
    }
    origin_ = {current_.x - w.x, current_.y - w.y};
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const {
    if (state() == UIGestureRecognizerStateEnded || state() == UIGestureRecognizerStateCancelled)
        return vectorInView(endVelocity_, view);
    if (samples_.size() < 2) return {0, 0};
    const auto& first = samples_.front();
    const auto& last = samples_.back();
    const double dt = last.first - first.first;
    if (dt <= 0) return {0, 0};
    return vectorInView(
        {(last.second.x - first.second.x) / dt, (last.second.y - first.second.y) / dt}, view);
}

void UIPanGestureRecognizer::sample(NSTimeInterval time) {
    // The front sample is dropped only once the second is itself at least kVelocityWindow old.
    // With times 0, 0.05, 0.12 and 0.16, the last call drops 0 and keeps 0.05, so the span is 0.11
    // seconds.
    samples_.push_back({time, current_});
    while (samples_.size() > 2 && time - samples_[1].first >= kVelocityWindow) samples_.pop_front();
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    if (state() == UIGestureRecognizerStatePossible && samples_.empty()) {
        current_ = centroid();
        start_ = origin_ = current_;
    } else {
        // Another finger: keep the translation continuous.
        const CGPoint before = translationInView(nullptr);
        current_ = centroid();
        // If the translation was 30 and the new finger moves the centroid to x = 180, the origin
        // becomes 150 and the translation stays 30.
        origin_ = {current_.x - before.x, current_.y - before.y};
    }
    (void)touches;
    sample(event.timestamp());
    if (trackedTouches().size() > maxTouches_) setState(UIGestureRecognizerStateFailed);
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent& event) {
    current_ = centroid();
    sample(event.timestamp());
    if (state() == UIGestureRecognizerStatePossible) {
        if (trackedTouches().size() < minTouches_) return;
        const CGPoint t{current_.x - start_.x, current_.y - start_.y};
        if (std::hypot(t.x, t.y) < kHysteresis) return;
        switch (decideBegin(t)) {
            case Decision::Begin:
                setState(UIGestureRecognizerStateBegan);
                break;
            case Decision::Fail:
                setState(UIGestureRecognizerStateFailed);
                break;
            // The state stays Possible, so the next move asks decideBegin again.
            case Decision::Wait:
                break;
        }
        return;
    }
    setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent& event) {
    // Records the last position again at the lift time. A finger that rested 0.2 seconds before
    // lifting leaves two samples at the same point, giving zero velocity.
    sample(event.timestamp());
    for (const auto& t : trackedTouches()) {
        if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled) {
            current_ = centroid();
            return;  // fingers still down
        }
    }
    if (state() == UIGestureRecognizerStatePossible) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // Must come before the state changes: once Ended, velocityInView returns endVelocity_ itself
    // instead of measuring the samples.
    endVelocity_ = velocityInView(nullptr);
    setState(UIGestureRecognizerStateEnded);
}

void UIPanGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {
    endVelocity_ = {0, 0};
    setState(UIGestureRecognizerStateCancelled);
}

void UIPanGestureRecognizer::reset() {
    samples_.clear();
    endVelocity_ = {0, 0};
    UIGestureRecognizer::reset();
}
