/*
 * Draws a ring of fading spokes once and spins it by a repeating rotation of the layer, so the
 * turning itself needs no redrawing. The style gives the natural size and the default colour,
 * which a colour set explicitly overrides. Starting and stopping add and remove the animation
 * under one key and, depending on hidesWhenStopped, show and hide the view.
 */
#include "platform/uikit/UIActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/CALayer.h"

namespace {

constexpr const char* kSpinKey = "spin";
constexpr int kSpokes = 12;

CGFloat sideFor(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20;
}

}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRect::make(0, 0, sideFor(style), sideFor(style))), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Matches the defaults, not animating and hiding when stopped; startAnimating() shows the
    // view.
    setHidden(true);
}

UIActivityIndicatorView::UIActivityIndicatorView(const CGRect& frame)
    : UIView(frame), style_(UIActivityIndicatorViewStyleWhite) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::~UIActivityIndicatorView() = default;

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    // The styles differ in size as well as colour, so layout has to ask again. The frame itself is
    // not changed here.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

std::shared_ptr<UIColor> UIActivityIndicatorView::color() const {
    // Worked out at each call, so a change of style shows at once unless a colour was set; setting
    // nullptr goes back to the style's colour.
    if (color_) return color_;
    return style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor()
                                                      : UIColor::whiteColor();
}

void UIActivityIndicatorView::setColor(std::shared_ptr<UIColor> color) {
    color_ = std::move(color);
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While stopped, the change takes effect at once: false shows the spokes standing still. While
    // animating, it waits for stopAnimating().
    if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
    // A second start must not replace the running animation, which would make the spin jump back
    // to its beginning.
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(NSValue(0.0));
    // A full turn ends where it began, so the endless repeats join without a visible step.
    spin->setToValue(NSValue(2 * std::numbers::pi));
    spin->setDuration(1);
    spin->setRepeatCount(std::numeric_limits<float>::infinity());
    layer()->addAnimation(spin, kSpinKey);
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    layer()->removeAnimationForKey(kSpinKey);
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::drawRect(const CGRect&) {
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    // Half the shorter side, so the ring stays round and fits in a frame that is not square.
    const CGFloat radius = std::min(b.width(), b.height()) / 2;
    const CGPoint center{b.midX(), b.midY()};
    context->setLineCap(kCGLineCapRound);
    context->setLineWidth(radius * 0.2);
    for (int i = 0; i < kSpokes; ++i) {
        const double angle = 2 * std::numbers::pi * i / kSpokes;
        // Spoke 0 points straight up (dx 0, dy -1) and spoke 3 to the right (dx 1, dy 0), as y
        // grows downwards.
        const double dx = std::sin(angle), dy = -std::cos(angle);
        // Fading behind the leading spoke, as the turn sweeps them.
        context->setStrokeColorWithColor(
            color()->colorWithAlphaComponent(1.0 - 0.7 * i / kSpokes)->CGColor());
        // In a 20-point view the radius is 10: a spoke runs from 4.5 to 9 points from the center,
        // and its round cap, half the line width of 2, takes it to the edge. Alpha falls from 1.0
        // at spoke 0 to about 0.36 at spoke 11.
        context->strokeLineSegments({{center.x + dx * radius * 0.45, center.y + dy * radius * 0.45},
                                     {center.x + dx * radius * 0.9, center.y + dy * radius * 0.9}});
    }
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const {
    return {sideFor(style_), sideFor(style_)};
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const { return intrinsicContentSize(); }
