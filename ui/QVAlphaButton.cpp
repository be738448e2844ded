/*
 * Touch events switch the button's alpha between minAlpha_ and 1.
 */
#include "ui/QVAlphaButton.h"

QVAlphaButton::QVAlphaButton(const CGRect& frame) : UIButton(frame) {
    addTarget(this, &QVAlphaButton::onTouchDown, UIControlEventTouchDown);
    addTarget(this, &QVAlphaButton::onTouchUp,
              UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
}

void QVAlphaButton::awakeFromNib() {
    UIButton::awakeFromNib();
    minAlpha_ = 0.5;
}

// Reads minAlpha_ at press time, so a new value shows from the next press.
void QVAlphaButton::onTouchDown() { setAlpha(minAlpha_); }

void QVAlphaButton::onTouchUp() { setAlpha(1.0); }
