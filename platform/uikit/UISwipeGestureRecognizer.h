#pragma once

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIGestureRecognizer.h"

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1u << 0,
    UISwipeGestureRecognizerDirectionLeft = 1u << 1,
    UISwipeGestureRecognizerDirectionUp = 1u << 2,
    UISwipeGestureRecognizerDirectionDown = 1u << 3,
};

// Recognizes a quick stroke (discrete) in one of the allowed directions (default right)
// with numberOfTouchesRequired fingers: recognized once the fingers have gone
// kMinimumDistance points that way within kMaximumDuration seconds, straying sideways by no
// more than kSidewaysAllowance points plus half the distance gone; fails otherwise (also
// when they lift first).
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;
    static constexpr double kSidewaysAllowance = 10;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(size_t n) { touchesRequired_ = n > 0 ? n : 1; }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

private:
    unsigned direction_ = UISwipeGestureRecognizerDirectionRight;
    size_t touchesRequired_ = 1;
    CGPoint start_;
    NSTimeInterval startTime_ = 0;
};
