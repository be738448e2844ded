/*
 * Draws a switch from two layers of state, the on/off flag and three colours, all turned into
 * colours and a thumb position by applyLook(). Setters change the state and then call applyLook(),
 * inside an animation block when the thumb should slide. A tap goes through setOn() and then
 * reports the change, which setOn() itself does not do.
 */
#include "platform/uikit/UISwitch.h"

#include "platform/graphics/UIColor.h"
#include "platform/uikit/UITouch.h"

namespace {
constexpr CGFloat kThumbInset = 2;
}  // namespace

UISwitch::UISwitch(const CGRect& frame)
    : UIControl(CGRect{frame.origin, kSize}),
      onTint_(UIColor::colorWithRed(76.0 / 255, 217.0 / 255, 100.0 / 255, 1)),
      offTint_(UIColor::colorWithWhite(0.9, 1)),
      thumbTint_(UIColor::whiteColor()) {
    layer()->setCornerRadius(kSize.height / 2);
    layer()->setBorderWidth(1.5);
    const CGFloat d = kSize.height - 2 * kThumbInset;
    thumb_ = std::make_shared<UIView>(CGRect::make(kThumbInset, kThumbInset, d, d));
    thumb_->setUserInteractionEnabled(false);
    thumb_->layer()->setCornerRadius(d / 2);
    thumb_->layer()->setShadowOpacity(0.3);
    thumb_->layer()->setShadowOffset({0, 2});
    thumb_->layer()->setShadowRadius(2);
    addSubview(thumb_);
    // A switch created inside a caller's animation block still appears in place at once.
    UIView::performWithoutAnimation([this] { applyLook(); });
}

UISwitch::~UISwitch() = default;

void UISwitch::applyLook() {
    setBackgroundColor(on_ ? onTint_ : UIColor::whiteColor());
    layer()->setBorderColor((on_ ? onTint_ : offTint_)->CGColor());
    thumb_->setBackgroundColor(thumbTint_);
    const CGFloat d = thumb_->bounds().size.height;
    const CGRect b = bounds();
    // The thumb is 31 - 2 * 2 = 27 points wide, so its left edge is at 2 when off and at 51 - 2 -
    // 27 = 22 when on.
    thumb_->setFrame(CGRect::make(on_ ? b.maxX() - kThumbInset - d : b.minX() + kThumbInset,
                                  b.minY() + (b.height() - d) / 2, d, d));
}

void UISwitch::setOn(bool on, bool animated) {
    if (on == on_) return;
    on_ = on;
    if (animated) {
        UIView::animateWithDuration(kAnimationDuration, [this] { applyLook(); });
    } else {
        UIView::performWithoutAnimation([this] { applyLook(); });
    }
}

void UISwitch::setOnTintColor(std::shared_ptr<UIColor> color) {
    // Null keeps the current colour here and in setOffTintColor(), whereas setThumbTintColor()
    // goes back to white.
    if (color) onTint_ = std::move(color);
    applyLook();
}

void UISwitch::setOffTintColor(std::shared_ptr<UIColor> color) {
    if (color) offTint_ = std::move(color);
    applyLook();
}

void UISwitch::setThumbTintColor(std::shared_ptr<UIColor> color) {
    thumbTint_ = color ? std::move(color) : UIColor::whiteColor();
    applyLook();
}

void UISwitch::layoutSubviews() {
    UIControl::layoutSubviews();
    // The size is put back before applyLook() runs, because the on position is measured from the
    // right edge of the bounds.
    if (bounds().size != kSize) {
        const CGRect f = frame();
        setFrame(CGRect{f.origin, kSize});
    }
    applyLook();
}

CGSize UISwitch::sizeThatFits(CGSize) const { return kSize; }

CGSize UISwitch::intrinsicContentSize() const { return kSize; }

void UISwitch::endTrackingWithTouch(const UITouch* touch, const UIEvent* event) {
    UIControl::endTrackingWithTouch(touch, event);
    if (!touch) return;
    const CGPoint p = touch->locationInView(this);
    // A lift slightly outside the switch still counts, by kTrackingSlop on each side.
    const CGRect area = bounds().inset(-kTrackingSlop, -kTrackingSlop);
    if (!area.contains(p)) return;
    // The flag flips before the actions go out, so a handler that reads isOn() gets the new value.
    setOn(!on_, true);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}
