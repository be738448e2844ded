/*
 * Holds what gesture recognizers have in common: their targets, delegate, tracked touches and last
 * known location. State changes do not happen here; setState passes them to the shared
 * GestureArena, which as a friend has access to the private state and to sendActions. Subclasses
 * override the touch methods and ask for a state from there.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/GestureArena.h"

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addAction(const void* target, Action action) {
    if (action) targets_.push_back({target, std::move(action)});
}

void UIGestureRecognizer::removeTarget(const void* target) {
    // Keeps the order of the remaining targets, which is the order they are called in.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [target](const TargetAction& t) {
                                      return target == nullptr || t.target == target;
                                  }),
                   targets_.end());
}

void UIGestureRecognizer::sendActions() {
    // An action may drop the last reference to this recognizer, so it is held until the loop ends.
    // Because the loop runs over a copy, a target removed by an earlier action is still called
    // this time, and an added one is not.
    auto keep = shared_from_this();
    auto targets = targets_;  // an action may add or remove targets
    for (const auto& t : targets) t.action(*this);
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    // A gesture already under way is cancelled; one still undecided fails, but only if it has
    // touches. An idle recognizer has nothing to end and stays Possible.
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (state_ == UIGestureRecognizerStatePossible && !touches_.empty())
        setState(UIGestureRecognizerStateFailed);
}

void UIGestureRecognizer::setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) {
    delegateWeak_ = std::move(delegate);
    // The raw pointer is cleared because delegate() looks at it first and would never reach the
    // weak one.
    delegateRaw_ = nullptr;
    delegateHandle_.reset();
}

UIGestureRecognizerDelegate* UIGestureRecognizer::delegate() const {
    if (delegateRaw_) return delegateHandle_ && *delegateHandle_ ? delegateRaw_ : nullptr;
    return delegateWeak_.lock().get();
}

void UIGestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<UIGestureRecognizer>& other) {
    // A recognizer waiting for itself could not decide, so that request is ignored, like a null
    // one.
    if (other && other.get() != this) requirements_.push_back(other);
}

void UIGestureRecognizer::rememberLocation() {
    double x = 0, y = 0;
    size_t n = 0;
    for (const auto& t : touches_) {
        if (t->phase() == UITouchPhaseCancelled) continue;
        const CGPoint p = t->windowLocation();
        x += p.x;
        y += p.y;
        ++n;
        lastWindow_ = t->window();
    }
    // The average of the touches that are not cancelled: (10, 20) and (30, 40) give (20, 30). With
    // none left the former location stays.
    if (n > 0) lastLocation_ = {x / static_cast<double>(n), y / static_cast<double>(n)};
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    auto window = lastWindow_.lock();
    if (!view || !window) return lastLocation_;
    return view->convertPointFromView(lastLocation_, window.get());
}

CGPoint UIGestureRecognizer::locationOfTouchInView(size_t index, const UIView* view) const {
    // An index past the end gives the centroid instead of failing.
    if (index >= touches_.size()) return locationInView(view);
    return touches_[index]->locationInView(view);
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, const UIEvent&) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const UIEvent&) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const UIEvent&) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEvent&) {}

void UIGestureRecognizer::ignoreTouch(const std::shared_ptr<UITouch>& touch, const UIEvent&) {
    touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
}

void UIGestureRecognizer::attachToView(UIView* view) { view_ = view; }

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    assertMainThread();
    // This is a request: callers must not count on state_ having the new value afterwards.
    detail::GestureArena::shared().requestState(*this, state);
}
