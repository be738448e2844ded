/*
 * Builds the bar in one pass: background, button, then a one-point line along the top edge. Sizes
 * come from the screen bounds at the time of the call; on a screen 800 points high the bar starts
 * at y = 760.
 */
#include "ui/KeyBoardArrowView.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "ui/UIView+QVLayoutKit.h"

std::shared_ptr<KeyBoardArrowView> KeyBoardArrowView::keyboardArrowViewWithColor(
    bool grey, UIControl::Action action) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto bar = std::make_shared<KeyBoardArrowView>(
        CGRect::make(0, screen.size.height - 40, screen.size.width, 40));
    bar->setBackgroundColor(UIColor::colorWithRed(253 / 255.0, 253 / 255.0, 253 / 255.0, 1));

    auto button = std::make_shared<UIButton>(CGRect::make(0, 0, 40, 40));
    button->setImage(
        UIImage::imageNamed(grey ? "icon-down-arrow-80-gray" : "icon-down-arrow-80-blue"),
        UIControlStateNormal);
    // Ten points off each side leave 20 x 20 for the arrow, while the whole 40 x 40 button takes
    // touches.
    button->setImageEdgeInsets(UIEdgeInsets{10, 10, 10, 10});
    // An empty action is not registered, so the button then does nothing.
    if (action) button->addTarget(std::move(action), UIControlEventTouchUpInside);
    button->setTintColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    addSubviewCenterYRightTop(*bar, button, true, 10, 0);

    auto line = std::make_shared<UIView>(CGRect::make(0, 0, bar->frame().size.width, 1));
    line->setBackgroundColor(UIColor::colorWithRed(186 / 255.0, 186 / 255.0, 186 / 255.0, 1));
    bar->addSubview(line);
    return bar;
}
