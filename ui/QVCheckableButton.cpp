/*
 * Runs a button that is outlined in its base colour while unchecked and filled with it, under a
 * white title, once checked. The base colour ties the parts together: the normal title colour sets
 * it, drawRect draws the border with it, and setIsChecked swaps ground and title around it.
 * Touches dim the button and may check it, but do not uncheck it.
 */
#include "ui/QVCheckableButton.h"

#include "platform/graphics/UIColor.h"

QVCheckableButton::QVCheckableButton(const CGRect& frame) : UIButton(frame) {
    addTarget(this, &QVCheckableButton::onTouchDown, UIControlEventTouchDown);
    addTarget(this, &QVCheckableButton::onTouchUp, UIControlEventTouchUpInside);
}

void QVCheckableButton::awakeFromNib() {
    UIButton::awakeFromNib();
    isChecked_ = false;
    // Read after the base class has woken, so the title colour the button has by then becomes the
    // base colour.
    setBaseColor(currentTitleColor());
}

void QVCheckableButton::setBaseColor(std::shared_ptr<UIColor> color) {
    baseColor_ = std::move(color);
    setNeedsDisplay();
}

void QVCheckableButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned state) {
    if (state == UIControlStateNormal) setBaseColor(color);
    UIButton::setTitleColor(std::move(color), state);
}

void QVCheckableButton::onTouchDown() { setAlpha(0.8); }

void QVCheckableButton::onTouchUp() {
    setAlpha(1.0);
    if (checkOnTouchUp_) setIsChecked(true);
}

void QVCheckableButton::setIsChecked(bool checked) {
    if (checked == isChecked_) return;
    isChecked_ = checked;
    UIView::animateWithDuration(0.25, 0, UIViewAnimationOptionCurveEaseOut,
                                [this, checked] {
                                    if (checked) {
                                        // The white title would become baseColor through
                                        // setTitleColor: keep it.
                                        const auto base = baseColor_;
                                        // With a blue base, the fill turns blue, setTitleColor
                                        // makes both title and base white, and setBaseColor puts
                                        // blue back; otherwise the border would turn white and
                                        // unchecking would give a white title.
                                        setBackgroundColor(base);
                                        setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
                                        setBaseColor(base);
                                    } else {
                                        setBackgroundColor(UIColor::clearColor());
                                        setTitleColor(baseColor_, UIControlStateNormal);
                                    }
                                },
                                {});
}

void QVCheckableButton::drawRect(const CGRect& rect) {
    UIButton::drawRect(rect);
    const auto& layer = this->layer();
    layer->setMasksToBounds(true);
    layer->setCornerRadius(2);
    // Without a base colour the border keeps the colour it had.
    if (baseColor_) layer->setBorderColor(baseColor_->CGColor());
    layer->setBorderWidth(1);
}
