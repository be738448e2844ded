#pragma once

#include <deque>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIGestureRecognizer.h"

// Recognizes a drag (continuous): Began once the fingers (between minimumNumberOfTouches
// and maximumNumberOfTouches) have moved kHysteresis points from where they went down,
// Changed as they move, Ended when they lift; lifting before that fails it.
// translationInView is measured from the touch-down point (until setTranslation moves the
// origin); velocityInView is the movement over the last kVelocityWindow seconds of touch
// samples, in points per second.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kHysteresis = 10;
    static constexpr double kVelocityWindow = 0.1;

    size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(size_t n) { minTouches_ = n > 0 ? n : 1; }
    size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }

    // In a view's coordinates (nullptr: the window's).
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    CGPoint velocityInView(const UIView* view) const;

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    void reset() override;

protected:
    enum class Decision { Begin, Wait, Fail };
    // Whether a movement past the hysteresis (window coordinates, from the start) may begin
    // the pan. Default: begin.
    virtual Decision decideBegin(CGPoint /*translation*/) const { return Decision::Begin; }
    // Where the touches went down (window coordinates).
    CGPoint startPoint() const { return start_; }

private:
    CGPoint centroid() const;
    // A vector of the window's space in a view's coordinates.
    CGPoint vectorInView(CGPoint vector, const UIView* view) const;
    void sample(NSTimeInterval time);

    size_t minTouches_ = 1;
    size_t maxTouches_ = static_cast<size_t>(-1);
    CGPoint start_;
    CGPoint origin_;  // translation is centroid - origin_
    CGPoint current_;
    std::deque<std::pair<NSTimeInterval, CGPoint>> samples_;
    CGPoint endVelocity_;
};
