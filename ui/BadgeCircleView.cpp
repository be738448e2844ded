/*
 * Passes one background colour on to UIView per raised flag, null included.
 */
#include "ui/BadgeCircleView.h"

void BadgeCircleView::setBackgroundColor(std::shared_ptr<UIColor> color) {
    if (!isUserChangingBackgroundColor) return;
    UIView::setBackgroundColor(std::move(color));
    isUserChangingBackgroundColor = false;
}
