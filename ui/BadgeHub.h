#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/CGGeometry.h"

class BadgeCircleView;
class UIBarButtonItem;
class UIColor;
class UIFont;
class UILabel;
class UIView;

// A red round badge with a white count on a view: it keeps the count, hides itself at
// zero, widens for three digits and more, and has three attention animations (pop, blink,
// bump). By default the circle is 30 x 30 points at (host width - 20, -10), overhanging the
// host's top-right corner; hideCount makes it a plain dot.
//
// The hub holds its host view, and the host holds the circle and the label it adds; the
// owner keeps the hub. Animations hold the two views, never the hub, so dropping the hub
// mid-animation is safe.
// Thread: main thread only; animations run on the kit's clock.
class BadgeHub {
public:
    // setView(view, 0).
    explicit BadgeHub(std::shared_ptr<UIView> view);
    // On the view of a bar button item: the circle scaled by 0.7 about its centre, then
    // moved 5 points left.
    explicit BadgeHub(UIBarButtonItem& item);

    // Puts a fresh circle and label on the view with the count, at the default frame.
    void setView(std::shared_ptr<UIView> view, uint64_t count);

    // Places the circle (and the label over it) at frame; it becomes the base of scaling,
    // widening and the animations. Corner radius half the height, the label's font
    // "HelveticaNeue" at half the width; then widens for the count.
    void setCircleAtFrame(const CGRect& frame);
    void moveCircleByX(double dx, double dy);
    // Scales the frame last placed about its centre.
    void scaleCircleSizeBy(double scale);
    void setCircleColor(const std::shared_ptr<UIColor>& circleColor,
                        const std::shared_ptr<UIColor>& labelColor);
    // The font's name at half the circle's width.
    void setCountLabelFont(const std::shared_ptr<UIFont>& font);
    std::shared_ptr<UIFont> countLabelFont() const;

    uint64_t count() const { return count_; }
    void setCount(uint64_t count);
    void increment() { incrementBy(1); }
    void incrementBy(uint64_t amount) { setCount(count_ + amount); }
    void decrement() { decrementBy(1); }
    // Never below zero.
    void decrementBy(uint64_t amount) { setCount(count_ > amount ? count_ - amount : 0); }

    // Shows the circle without digits (a dot) until showCount.
    void hideCount();
    void showCount();
    void setAlpha(float alpha);

    // The circle springs larger and back in 0.35 s.
    void pop();
    // Alpha 0.1, then 1, 0.1, 1 in 0.1 s steps.
    void blink();
    // Jumps up 8 points, down, up 4 and down again.
    void bump();
    // Circle and label centres to (the circle's centre x, the base centre's y - y).
    void bumpCenterY(float y);

    const std::shared_ptr<UIView>& hubView() const { return hubView_; }
    const std::shared_ptr<BadgeCircleView>& redCircle() const { return redCircle_; }
    const std::shared_ptr<UILabel>& countLabel() const { return countLabel_; }
    CGRect initialFrame() const { return initialFrame_; }
    CGRect baseFrame() const { return baseFrame_; }
    CGPoint initialCenter() const { return initialCenter_; }
    bool isIndeterminateMode() const { return isIndeterminateMode_; }

private:
    // Shows or hides circle and label by the count.
    void checkZero();
    // One or two digits keep the width of initialFrame; each further digit adds 30% of it,
    // half on each side.
    void expandToFitLargerDigits();

    uint64_t count_ = 0;
    std::shared_ptr<UIView> hubView_;
    std::shared_ptr<BadgeCircleView> redCircle_;
    std::shared_ptr<UILabel> countLabel_;
    CGRect initialFrame_ = CGRectZero;
    CGRect baseFrame_ = CGRectZero;
    CGPoint initialCenter_{};
    bool isIndeterminateMode_ = false;
    int curOrderMagnitude_ = 0;
};
