/*
 * Wires closures to control events and to the end of a fade animation.
 */
#include "ui/detail/WidgetActions.h"

#include <utility>

#include "platform/uikit/UIControl.h"

namespace detail {

void addTouchUpInsideBlock(UIControl& control, std::function<void()> block) {
    // Invoking an empty std::function throws, so an unset block is never registered.
    if (!block) return;
    control.addTarget([block = std::move(block)](UIControl&, const UIEvent*) { block(); },
                      UIControlEventTouchUpInside);
}

void fadeOutAndRemove(UIView& view, NSTimeInterval duration) {
    ResponderRef<UIView> ref(&view);
    UIView* target = &view;
    UIView::animateWithDuration(
        duration, [target] { target->setAlpha(0); },
        [ref](bool) {
            // If the view is destroyed mid-fade, the lock fails and removal is skipped.
            if (auto faded = ref.lock()) faded->removeFromSuperview();
        });
}

}  // namespace detail
