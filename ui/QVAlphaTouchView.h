#pragma once

#include "platform/uikit/UIView.h"

// A plain view that dims to minAlpha while touched and comes back to full alpha when the
// touch ends or is cancelled. It keeps the touches: they do not go on to the next
// responder.
// Thread: main thread only.
class QVAlphaTouchView : public UIView {
public:
    explicit QVAlphaTouchView(const CGRect& frame = CGRectZero) : UIView(frame) {}

    double minAlpha() const { return minAlpha_; }
    void setMinAlpha(double alpha) { minAlpha_ = alpha; }

    void awakeFromNib() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;

private:
    double minAlpha_ = 0.5;
};
