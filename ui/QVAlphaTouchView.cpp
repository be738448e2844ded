/*
 * Touch callbacks switch the view's alpha and request a redraw; they do not call the base class,
 * which keeps touches from travelling on.
 */
#include "ui/QVAlphaTouchView.h"

void QVAlphaTouchView::awakeFromNib() {
    UIView::awakeFromNib();
    minAlpha_ = 0.5;
}

void QVAlphaTouchView::touchesBegan(const UITouchSet&, const UIEvent*) {
    setAlpha(minAlpha_);
    setNeedsDisplay();
}

void QVAlphaTouchView::touchesEnded(const UITouchSet&, const UIEvent*) {
    setAlpha(1.0);
    setNeedsDisplay();
}

void QVAlphaTouchView::touchesCancelled(const UITouchSet&, const UIEvent*) {
    setAlpha(1.0);
    setNeedsDisplay();
}
