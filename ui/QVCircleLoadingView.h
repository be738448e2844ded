#pragma once

#include "platform/uikit/UIView.h"

// A small disc with a soft shadow that breathes (shrinks and grows) while work goes on.
// Its look is fixed from its frame when it is made (or woken from a layout file): corner
// radius half the width, and a shadow (black, offset (0, 2), opacity 0.5, radius 2) along
// a rounded rectangle over its bounds; a later frame changes neither. Its background colour
// is the owner's to give.
// Thread: main thread only.
class QVCircleLoadingView : public UIView {
public:
    // The default frame is (0, 0, 24, 24).
    explicit QVCircleLoadingView(const CGRect& frame = CGRect::make(0, 0, 24, 24));

    // Breathes by scale between 0.7 and 1.0, first shrinking from 1.0, after stopping any
    // breathing already running (so a second start begins a fresh cycle).
    void startAnimation();
    void stopAnimation();

    void awakeFromNib() override;

private:
    void commonInit();
};
