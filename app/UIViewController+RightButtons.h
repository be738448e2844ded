#pragma once

#include <memory>
#include <vector>

class UIImage;
class UIViewController;

// UIViewController(RightButtons): picture buttons on the right of a screen's navigation bar.

// Makes one plain bar button item per picture, in order, with no action yet, and sets them as
// the controller's navigation item's right items, replacing any there (an empty list removes
// them). The caller then sets each item's target and action
// (navigationItem()->rightBarButtonItems()).
void addRightButtons(UIViewController& controller,
                     const std::vector<std::shared_ptr<UIImage>>& images);
