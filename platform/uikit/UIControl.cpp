/*
 * Keeps a list of actions with their event masks and turns touch callbacks into state changes,
 * subclass hook calls and sent events. The touch handlers share one route: check that the touch is
 * the tracked one, update the state, call the hook, then pass a mask to
 * sendActionsForControlEvents. trackedTouch_ says which touch is followed, while tracking_ decides
 * whether the later hooks run. The enabled, selected and highlighted setters end in
 * stateDidChange, where subclasses restyle.
 */
#include "platform/uikit/UIControl.h"

#include <algorithm>

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouch.h"

// How a control follows a touch. One touch at a time is tracked (trackedTouch_): the first
// that begins while none is tracked. Every other touch is ignored until it ends.
//  (1) State changes (highlight, tracking flags) are made before the actions of the same
//      step are sent, so an action reads the control as it now is and may disable it,
//      remove it from its window or start another touch without confusing the tracking.
//  (2) The control holds itself while it calls out: an action may drop the last reference.

UIControl::UIControl(const CGRect& frame) : UIView(frame) {}

UIControl::~UIControl() = default;

// --- Targets and actions

void UIControl::addAction(const void* target, Action action, unsigned events) {
    // An empty function would throw when called, and a zero mask could not match any event. Equal
    // entries are not merged, so an action added twice runs twice.
    if (action && events) targets_.push_back({target, events, std::move(action)});
}

void UIControl::removeTarget(const void* target, unsigned events) {
    for (auto& t : targets_) {
        // Clears bits rather than dropping the entry: one added for TouchDown and TouchUpInside (1
        // | 64 = 65) still holds 1 after TouchUpInside is removed. Blocks have the key nullptr, so
        // removing them by key removes the same events from every target.
        if (target == nullptr || t.target == target) t.events &= ~events;
    }
    // Entries with no events left go; remove_if preserves the order of the rest, which is the
    // order of calling.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [](const TargetAction& t) { return t.events == 0; }),
                   targets_.end());
}

unsigned UIControl::allControlEvents() const {
    unsigned all = 0;
    for (const auto& t : targets_) all |= t.events;
    return all;
}

void UIControl::sendActionsForControlEvents(unsigned events, const UIEvent* event) {
    assertMainThread();
    auto keep = sharedFromThis<UIControl>();  // (2)
    // Iterating over a copy also means that an action removed by an earlier one still runs in this
    // send, and one added meanwhile waits for the next.
    auto targets = targets_;                  // an action may add or remove targets
    for (const auto& t : targets) {
        // One call per entry, however many of its events are in the mask.
        if (t.events & events) t.action(*this, event);
    }
}

// --- State

void UIControl::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) {
        // Written directly, not through setHighlighted, so that stateDidChange runs once, after
        // all the fields agree. Because stopTracking forgets the touch, its later moves and its
        // end are ignored and send nothing.
        highlighted_ = false;
        stopTracking();
    }
    stateDidChange();
}

void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

// The bits combine: highlighted and selected together give 1 | 4 = 5.
unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) {
    hAlign_ = alignment;
    setNeedsLayout();
    setNeedsDisplay();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) {
    vAlign_ = alignment;
    setNeedsLayout();
    setNeedsDisplay();
}

// --- Tracking

bool UIControl::beginTrackingWithTouch(const UITouch&, const UIEvent*) { return true; }
bool UIControl::continueTrackingWithTouch(const UITouch&, const UIEvent*) { return true; }
void UIControl::endTrackingWithTouch(const UITouch*, const UIEvent*) {}
void UIControl::cancelTrackingWithEvent(const UIEvent*) {}

// The edges count as inside. With bounds 100 wide from x = 0, a touch from x = -70 to x = 170 is
// within the horizontal range.
bool UIControl::insideTrackingArea(CGPoint point) const {
    const CGRect b = bounds();
    return point.x >= b.minX() - kTrackingSlop && point.x <= b.maxX() + kTrackingSlop &&
           point.y >= b.minY() - kTrackingSlop && point.y <= b.maxY() + kTrackingSlop;
}

// Resetting trackedTouch_ lets the control accept another touch. The highlight is left to the
// callers.
void UIControl::stopTracking() {
    tracking_ = false;
    touchInside_ = false;
    trackedTouch_.reset();
}

void UIControl::touchesBegan(const UITouchSet& touches, const UIEvent* event) {
    // The reference is weak, so a touch object that is gone without an end or cancel does not
    // block the next one.
    if (!enabled_ || !trackedTouch_.expired() || touches.empty()) return;
    auto keep = sharedFromThis<UIControl>();  // (2)
    const std::shared_ptr<UITouch>& touch = touches.front();
    trackedTouch_ = touch;
    touchInside_ = true;
    tracking_ = true;
    setHighlighted(true);  // (1)
    // A refusal clears tracking_ alone; the touch stays tracked and TouchDown is still sent.
    if (!beginTrackingWithTouch(*touch, event)) tracking_ = false;
    unsigned events = UIControlEventTouchDown;
    // A second tap sends both events in one mask, 1 | 2 = 3.
    if (touch->tapCount() > 1) events |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEvent* event) {
    auto tracked = trackedTouch_.lock();
    if (!tracked || std::find(touches.begin(), touches.end(), tracked) == touches.end()) return;
    auto keep = sharedFromThis<UIControl>();
    // Read before the update, since Enter and Exit are found by comparing the two positions.
    // Coming back inside sends DragInside with DragEnter, 4 | 16 = 20; moving on within the area
    // sends 4.
    const bool wasInside = touchInside_;
    touchInside_ = insideTrackingArea(tracked->locationInView(this));
    setHighlighted(touchInside_);  // (1)
    if (tracking_ && !continueTrackingWithTouch(*tracked, event)) tracking_ = false;
    unsigned events = touchInside_ ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (touchInside_ && !wasInside) events |= UIControlEventTouchDragEnter;
    if (!touchInside_ && wasInside) events |= UIControlEventTouchDragExit;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEvent* event) {
    auto tracked = trackedTouch_.lock();
    if (!tracked || std::find(touches.begin(), touches.end(), tracked) == touches.end()) return;
    auto keep = sharedFromThis<UIControl>();
    // Measured again at the lift, so the last move does not decide between inside and outside.
    const bool inside = insideTrackingArea(tracked->locationInView(this));
    // Saved because stopTracking clears the flag that decides whether the end hook runs. The local
    // shared pointer keeps the touch usable after the reset.
    const bool wasTracking = tracking_;
    stopTracking();  // (1)
    setHighlighted(false);
    if (wasTracking) endTrackingWithTouch(tracked.get(), event);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside,
                                event);
}

void UIControl::touchesCancelled(const UITouchSet& touches, const UIEvent* event) {
    auto tracked = trackedTouch_.lock();
    if (!tracked || std::find(touches.begin(), touches.end(), tracked) == touches.end()) return;
    auto keep = sharedFromThis<UIControl>();
    const bool wasTracking = tracking_;
    stopTracking();  // (1)
    setHighlighted(false);
    if (wasTracking) cancelTrackingWithEvent(event);
    // A cancelled touch sends this one event wherever the finger is, so no TouchUpInside action
    // fires.
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}

bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    if (recognizer.view() == this || !ownsSingleTaps()) return true;
    auto* tap = dynamic_cast<UITapGestureRecognizer*>(&recognizer);
    // Refuses just the one-tap, one-finger recognizer; a double-tap or two-finger tap on an
    // ancestor may still begin.
    return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}
