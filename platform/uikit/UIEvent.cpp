/*
 * Picks out of an event's touches those that belong to one view, window or gesture recognizer.
 * Each query walks touches_ once, compares by address and returns a new set in the event's order,
 * empty when nothing matches.
 */
#include "platform/uikit/UIEvent.h"

#include <algorithm>

#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet result;
    for (const auto& t : touches_) {
        // An exact match: a touch on a subview does not count for its superview.
        if (t->view().get() == view) result.push_back(t);
    }
    return result;
}

UITouchSet UIEvent::touchesForWindow(const UIWindow* window) const {
    UITouchSet result;
    for (const auto& t : touches_) {
        if (t->window().get() == window) result.push_back(t);
    }
    return result;
}

UITouchSet UIEvent::touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const {
    UITouchSet result;
    for (const auto& t : touches_) {
        const auto& rs = t->gestureRecognizers();
        if (std::any_of(rs.begin(), rs.end(), [&](const auto& r) { return r.get() == recognizer; }))
            result.push_back(t);
    }
    return result;
}
