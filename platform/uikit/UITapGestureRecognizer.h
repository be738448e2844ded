#pragma once

#include <memory>

#include "platform/uikit/UIGestureRecognizer.h"

class NSTimer;

// Recognizes taps (discrete): numberOfTapsRequired quick taps (default 1) with
// numberOfTouchesRequired fingers (default 1). It fails when a finger moves more than
// kAllowableMovement points, when the next tap does not come within kMaximumTapInterval
// seconds of the last lift (timed on the kit's clock) or lands more than kMaximumTapDistance
// points from the first, or when the touches are cancelled.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;
    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr double kMaximumTapDistance = 45;

    ~UITapGestureRecognizer() override;

    size_t numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(size_t taps) { tapsRequired_ = taps > 0 ? taps : 1; }
    size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(size_t touches) {
        touchesRequired_ = touches > 0 ? touches : 1;
    }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    void reset() override;

private:
    void stopTimer();

    size_t tapsRequired_ = 1;
    size_t touchesRequired_ = 1;
    size_t taps_ = 0;
    size_t mostTouches_ = 0;
    CGPoint firstTap_;
    CGPoint tapStart_;
    std::shared_ptr<NSTimer> timer_;
};
