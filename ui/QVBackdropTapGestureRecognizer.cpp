/*
 * Settles at touch down whether a tap may close the panel: one touch on a control fails the
 * recognizer, and the base tap logic is not given those touches.
 */
#include "ui/QVBackdropTapGestureRecognizer.h"

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIView.h"

QVBackdropTapGestureRecognizer::~QVBackdropTapGestureRecognizer() = default;

void QVBackdropTapGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    for (const auto& touch : touches) {
        if (touch && landsOnControl(*touch)) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
    UITapGestureRecognizer::touchesBegan(touches, event);
}

bool QVBackdropTapGestureRecognizer::landsOnControl(const UITouch& touch) const {
    const UIView* panel = view();
    // The climb ends before the recognizer's own view, so that view being a control itself does
    // not count.
    for (std::shared_ptr<UIView> v = touch.view(); v && v.get() != panel; v = v->superview()) {
        if (dynamic_cast<const UIControl*>(v.get())) return true;
    }
    return false;
}
