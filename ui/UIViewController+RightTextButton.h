#pragma once

#include <memory>
#include <string>

class UIColor;
class UIFont;
class UIViewController;

// UIViewController(RightTextButton): a text button on the right of a screen's bar.

// Makes the controller's navigation item's right item a plain bar button item with the
// title, tinted in color, its title in font for the normal state, and no action yet: the
// caller sets the item's target and action (navigationItem()->rightBarButtonItem()).
void addRightTextButton(UIViewController& controller, std::string title,
                        std::shared_ptr<UIFont> font, std::shared_ptr<UIColor> color);
