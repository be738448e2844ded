#pragma once

class UIViewController;
class UIControl;

// UIViewController(BackButton): the application's back button on a screen.

// Puts a grey left arrow ("icon-arrow-left-60-gray", in a 22 x 22 button) on the left of
// the controller's navigation item, as a bar button item tinted RGB (74, 74, 74); tapping it
// calls onTapBackButton. On system 7.0 or later (the system version read as a decimal
// number) a fixed space of -10 points comes first, pulling the arrow 10 points towards the
// edge; before 7.0 the arrow is the only left item. The button refers to the controller
// without keeping it alive.
void addBackButton(UIViewController& controller);

// What the back button does: the controller's navigation controller pops its top
// controller, animated. Nothing happens outside a navigation controller.
void onTapBackButton(UIViewController& controller, UIControl* sender = nullptr);
