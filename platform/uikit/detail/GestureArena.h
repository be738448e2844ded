#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"

class UIWindow;

namespace detail {

// Delivers touch events to gesture recognizers and views, and settles which recognizers
// win (UIGestureRecognizer.h gives the rules).
//
// How a touch event goes: new touches are hit-tested and given the recognizers of the hit
// view and its ancestors (nearest first); the recognizers that watch any of the event's
// touches get them first; the actions and view cancellations their state changes asked
// for run next, in order; then the views get the touches that no recognition cancelled,
// except ends held back for undecided recognizers (delaysTouchesEnded). Recognizers whose
// touches are all up and whose state is final are reset.
//  (1) A recognizer is in the arena from its first touch until that reset.
//  (2) State changes outside an event (a recognizer's timer) settle at once.
//  (3) A touch cancelled for the views is never delivered to them again.
//  (4) A second finger on a view that is not multipleTouchEnabled, or a finger while another
//      rests on an exclusiveTouch view (or on a view while this one is exclusive), reaches no
//      view for its whole life.
class GestureArena {
public:
    static GestureArena& shared();
    void dispatch(UIWindow& window, const UIEvent& event);
    void requestState(UIGestureRecognizer& recognizer, UIGestureRecognizerState state);
    // For tests: forgets every gesture under way.
    void reset();

private:
    bool inArena(const UIGestureRecognizer& r) const;
    bool dependsOn(UIGestureRecognizer& r, UIGestureRecognizer& other) const;
    bool simultaneous(UIGestureRecognizer& a, UIGestureRecognizer& b) const;
    void tryBegin(UIGestureRecognizer& r);
    void fail(UIGestureRecognizer& r);
    void cancelTouches(UIGestureRecognizer& r);
    bool delayed(const UITouch& touch) const;
    bool isCancelled(const UITouch* touch) const;
    bool isIgnored(const UITouch* touch) const;
    void flush();
    void releaseHeldEnds();
    void cleanup();

    std::vector<std::shared_ptr<UIGestureRecognizer>> active_;
    std::vector<std::function<void()>> queue_;
    std::vector<std::shared_ptr<UITouch>> held_;
    std::vector<std::weak_ptr<UITouch>> cancelled_;
    std::vector<std::weak_ptr<UITouch>> ignored_;  // kept from the views (see dispatch)
    int depth_ = 0;
};

}  // namespace detail
