#pragma once

#include "platform/uikit/UIButton.h"

// A button that dims to minAlpha while pressed and comes back to full alpha on any release,
// inside or outside. A button woken from a layout file has minAlpha set back to 0.5;
// owners set their own value after that.
// Thread: main thread only.
class QVAlphaButton : public UIButton {
public:
    explicit QVAlphaButton(const CGRect& frame = CGRectZero);

    double minAlpha() const { return minAlpha_; }
    void setMinAlpha(double alpha) { minAlpha_ = alpha; }

    void awakeFromNib() override;

private:
    void onTouchDown();
    void onTouchUp();

    double minAlpha_ = 0.5;
};
