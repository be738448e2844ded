/*
 * Builds a badge from two sibling views, a circle and a label laid over the same frame, and works
 * that frame out again whenever the count changes. Placement goes through setCircleAtFrame, which
 * records the frame it is given in initialFrame_; expandToFitLargerDigits derives baseFrame_ and
 * initialCenter_ from that, and pop and bump work from those two. Visibility depends on the count
 * and the dot mode together. Both views must exist before any other method runs, so the
 * constructors call setView first.
 */
#include "ui/BadgeHub.h"

#include <cmath>
#include <string>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "ui/BadgeCircleView.h"

namespace {

constexpr const char* kBadgeFontName = "HelveticaNeue";

// Half of the size difference goes to each side, so the centre stays put: a 30 x 30 rectangle at
// (80, -10) resized to 21 x 21 lands at (84.5, -5.5).
CGRect badgeRectWithSizeAboutCenter(const CGRect& rect, CGFloat width, CGFloat height) {
    return CGRect::make(rect.origin.x + (rect.size.width - width) / 2,
                        rect.origin.y + (rect.size.height - height) / 2, width, height);
}

// Moves both views' centres to (circle's centre x, baseY - y).
void badgeBumpTo(UIView& circle, UIView& label, CGFloat baseY, CGFloat y) {
    // The y axis points down, so a positive y lifts the views above baseY.
    const CGPoint center{circle.center().x, baseY - y};
    circle.setCenter(center);
    label.setCenter(center);
}

// Runs the steps one after the other, each as a view animation started in the completion
// of the one before (whether or not that one finished).
struct BadgeStep {
    double duration;
    std::function<void()> change;
};
// The closure shares ownership of the list, which therefore lives until the last step has
// completed. Running past the end stops the chain, so an empty list does nothing.
void badgeRunSteps(std::shared_ptr<std::vector<BadgeStep>> steps, size_t index) {
    if (index >= steps->size()) return;
    UIView::animateWithDuration((*steps)[index].duration, (*steps)[index].change,
                                [steps, index](bool) { badgeRunSteps(steps, index + 1); });
}

}  // namespace

BadgeHub::BadgeHub(std::shared_ptr<UIView> view) { setView(std::move(view), 0); }

// The delegated constructor has already placed the circle at the default size with a count of 0.
// On a view 44 points wide that is x 24; scaling to 21 x 21 gives x 28.5, and the move then gives
// 23.5.
BadgeHub::BadgeHub(UIBarButtonItem& item) : BadgeHub(item.view()) {
    scaleCircleSizeBy(0.7);
    moveCircleByX(-5, 0);
}

void BadgeHub::setView(std::shared_ptr<UIView> view, uint64_t count) {
    curOrderMagnitude_ = 0;
    isIndeterminateMode_ = false;
    redCircle_ = std::make_shared<BadgeCircleView>();
    redCircle_->setUserInteractionEnabled(false);
    // The circle ignores a colour unless this flag is up, and lowers it after taking one, so it
    // has to be raised before each colour change.
    redCircle_->isUserChangingBackgroundColor = true;
    redCircle_->setBackgroundColor(UIColor::redColor());
    countLabel_ = std::make_shared<UILabel>(redCircle_->frame());
    countLabel_->setUserInteractionEnabled(false);
    // The layout made here still rests on the previous initialFrame_ (zero on a new hub);
    // setCircleAtFrame below replaces it.
    setCount(count);
    countLabel_->setTextAlignment(NSTextAlignment::Center);
    countLabel_->setTextColor(UIColor::whiteColor());
    // With no host the views are still made, at x -20, but added nowhere, so the other methods
    // keep working on them.
    const CGFloat hostWidth = view ? view->frame().size.width : 0;
    setCircleAtFrame(CGRect::make(hostWidth - 20, -10, 30, 30));
    if (view) {
        view->addSubview(redCircle_);
        view->addSubview(countLabel_);
        view->bringSubviewToFront(redCircle_.get());
        // Comes after the circle's turn, so that the digits lie above the circle.
        view->bringSubviewToFront(countLabel_.get());
    }
    hubView_ = std::move(view);
    checkZero();
}

void BadgeHub::setCircleAtFrame(const CGRect& frame) {
    redCircle_->setFrame(frame);
    initialCenter_ = CGPoint{frame.midX(), frame.midY()};
    baseFrame_ = frame;
    initialFrame_ = frame;
    countLabel_->setFrame(frame);
    redCircle_->layer()->setCornerRadius(frame.size.height / 2);
    countLabel_->setFont(UIFont::fontWithName(kBadgeFontName, frame.size.width / 2));
    // Must come last: it reads initialFrame_ and, for counts from 100 up, replaces the circle's
    // and label's frames, baseFrame_ and initialCenter_ set above.
    expandToFitLargerDigits();
}

void BadgeHub::moveCircleByX(double dx, double dy) {
    setCircleAtFrame(redCircle_->frame().offset(dx, dy));
}

void BadgeHub::scaleCircleSizeBy(double scale) {
    // Starts from the unwidened frame, so the widening for digits is not scaled in and then
    // applied a second time. The result becomes the new initialFrame_, so successive scales
    // multiply: 0.5 twice leaves a quarter of the width.
    const CGRect f = initialFrame_;
    setCircleAtFrame(badgeRectWithSizeAboutCenter(f, f.size.width * scale, f.size.height * scale));
}

void BadgeHub::setCircleColor(const std::shared_ptr<UIColor>& circleColor,
                              const std::shared_ptr<UIColor>& labelColor) {
    redCircle_->isUserChangingBackgroundColor = true;
    redCircle_->setBackgroundColor(circleColor);
    countLabel_->setTextColor(labelColor);
}

void BadgeHub::setCountLabelFont(const std::shared_ptr<UIFont>& font) {
    // A null font leaves the label as it is; of any other only the name is used, not its size.
    if (!font) return;
    countLabel_->setFont(
        UIFont::fontWithName(font->fontName(), redCircle_->frame().size.width / 2));
}

std::shared_ptr<UIFont> BadgeHub::countLabelFont() const { return countLabel_->font(); }

void BadgeHub::setCount(uint64_t count) {
    // Stored first, because both calls below read count_ rather than the argument.
    count_ = count;
    countLabel_->setText(std::to_string(count));
    checkZero();
    expandToFitLargerDigits();
}

void BadgeHub::hideCount() {
    countLabel_->setHidden(true);
    // Keeps checkZero from bringing the digits back at the next setCount. The circle is not
    // touched, so at a count of 0 the dot stays hidden too.
    isIndeterminateMode_ = true;
}

void BadgeHub::showCount() {
    isIndeterminateMode_ = false;
    checkZero();
}

void BadgeHub::setAlpha(float alpha) {
    redCircle_->setAlpha(alpha);
    countLabel_->setAlpha(alpha);
}

void BadgeHub::checkZero() {
    if (count_ == 0) {
        redCircle_->setHidden(true);
        countLabel_->setHidden(true);
        return;
    }
    redCircle_->setHidden(false);
    if (!isIndeterminateMode_) countLabel_->setHidden(false);
}

void BadgeHub::expandToFitLargerDigits() {
    // log10 of 0 is -infinity: below 100 the width stays, whatever the count.
    int magnitude = count_ < 100 ? 1 : static_cast<int>(std::log10(static_cast<double>(count_)));
    if (magnitude < 2) magnitude = 1;
    CGRect frame = initialFrame_;
    const CGFloat width = initialFrame_.size.width;
    // Computed from initialFrame_ each time, so repeated calls do not add up. From a width of 30,
    // a count of 250 has magnitude 2 and gives 39, shifted 4.5 left; 1000 has magnitude 3 and
    // gives 48, shifted 9 left. The height, and with it the corner radius, does not change.
    frame.size.width = width * (1 + 0.3 * (magnitude - 1));
    frame.origin.x -= (frame.size.width - width) / 2;
    redCircle_->setFrame(frame);
    initialCenter_ = CGPoint{frame.midX(), frame.midY()};
    baseFrame_ = frame;
    countLabel_->setFrame(frame);
    curOrderMagnitude_ = magnitude;
}

// Two animations run side by side: a layer group for the corner radius and a chain of view
// animations for the frame. Their durations and scales match leg by leg, which keeps the radius at
// about half the changing height. At a height of 30 the radius goes 15, 12.75, 15.75, 14.25, 15.
// The label keeps its size.
void BadgeHub::pop() {
    const float h = static_cast<float>(baseFrame_.size.height);
    struct Leg {
        double begin, end;
        float from, to;
    };
    const Leg legs[] = {{0.0, 0.05, h / 2, 0.85f * h / 2},
                        {0.05, 0.25, 0.85f * h / 2, 1.05f * h / 2},
                        {0.25, 0.30, 1.05f * h / 2, 0.95f * h / 2},
                        {0.30, 0.35, 0.95f * h / 2, h / 2}};
    std::vector<std::shared_ptr<CAAnimation>> radii;
    for (const Leg& leg : legs) {
        auto radius = CABasicAnimation::animationWithKeyPath("cornerRadius");
        // Inside a group the begin time counts from the group's start, so the legs follow one
        // another.
        radius->setBeginTime(leg.begin);
        radius->setDuration(leg.end - leg.begin);
        radius->setFromValue(NSValue::numberWithFloat(leg.from));
        radius->setToValue(NSValue::numberWithFloat(leg.to));
        radius->setRemovedOnCompletion(false);
        radii.push_back(radius);
    }
    auto group = CAAnimationGroup::animation();
    group->setDuration(0.35);
    group->setAnimations(std::move(radii));
    redCircle_->layer()->addAnimation(group, "pop");

    // Naming redCircle_ inside the lambda would capture the hub itself; the local copy captures
    // only the view.
    auto circle = redCircle_;
    const CGRect base = baseFrame_;
    auto resize = [circle, base](double scale) {
        return [circle, base, scale] {
            circle->setFrame(badgeRectWithSizeAboutCenter(base, base.size.width * scale,
                                                          base.size.height * scale));
        };
    };
    badgeRunSteps(
        std::make_shared<std::vector<BadgeStep>>(std::vector<BadgeStep>{
            {0.05, resize(0.85)}, {0.2, resize(1.05)}, {0.05, resize(0.95)}, {0.05, resize(1.0)}}),
        0);
}

void BadgeHub::blink() {
    // Set outside any animation, so the badge dims at once and the first step fades it in. The
    // blink ends at alpha 1, whatever setAlpha had set before.
    setAlpha(0.1f);
    auto circle = redCircle_;
    auto label = countLabel_;
    auto alphaTo = [circle, label](CGFloat alpha) {
        return [circle, label, alpha] {
            circle->setAlpha(alpha);
            label->setAlpha(alpha);
        };
    };
    badgeRunSteps(std::make_shared<std::vector<BadgeStep>>(std::vector<BadgeStep>{
                      {0.1, alphaTo(1)}, {0.1, alphaTo(0.1)}, {0.1, alphaTo(1)}}),
                  0);
}

void BadgeHub::bump() {
    // Puts both views back at the base height first, in case an earlier bump left them off it.
    bumpCenterY(0);
    auto circle = redCircle_;
    auto label = countLabel_;
    // Fixed for the whole bump. With a base centre at y 5 the steps go to -3, 5, 1 and back to 5.
    const CGFloat baseY = initialCenter_.y;
    auto to = [circle, label, baseY](CGFloat y) {
        return [circle, label, baseY, y] { badgeBumpTo(*circle, *label, baseY, y); };
    };
    badgeRunSteps(std::make_shared<std::vector<BadgeStep>>(std::vector<BadgeStep>{
                      {0.13, to(8)}, {0.13, to(0)}, {0.1, to(4)}, {0.1, to(0)}}),
                  0);
}

void BadgeHub::bumpCenterY(float y) { badgeBumpTo(*redCircle_, *countLabel_, initialCenter_.y, y); }
