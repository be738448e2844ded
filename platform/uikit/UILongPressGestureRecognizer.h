#pragma once

#include <memory>

#include "platform/uikit/UIGestureRecognizer.h"

class NSTimer;

// Recognizes a press held still (continuous): Began once numberOfTouchesRequired fingers
// (default 1) have stayed down minimumPressDuration seconds (default 0.5, on the kit's
// clock) within allowableMovement points (default 10); Changed as they move; Ended when
// they lift. Lifting or moving too far before that fails it.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double seconds) { duration_ = seconds; }
    size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(size_t n) { touchesRequired_ = n > 0 ? n : 1; }
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double points) { movement_ = points; }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    void reset() override;

private:
    void stopTimer();

    double duration_ = 0.5;
    size_t touchesRequired_ = 1;
    double movement_ = 10;
    CGPoint start_;
    std::shared_ptr<NSTimer> timer_;
};
