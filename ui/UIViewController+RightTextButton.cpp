/*
 * Puts the title, tint and font on a new bar item before handing it to the navigation item, where
 * it replaces any right item set earlier.
 */
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIViewController.h"
#include "ui/UIViewController+RightTextButton.h"

void addRightTextButton(UIViewController& controller, std::string title,
                        std::shared_ptr<UIFont> font, std::shared_ptr<UIColor> color) {
    auto item = std::make_shared<UIBarButtonItem>(std::move(title), UIBarButtonItemStylePlain);
    item->setTintColor(std::move(color));
    TextAttributes attributes;
    // A null font leaves the attributes empty, so the title is given no font of its own here.
    if (font) attributes.set(NSFontAttributeName, std::move(font));
    item->setTitleTextAttributes(attributes, UIControlStateNormal);
    controller.navigationItem()->setRightBarButtonItem(item);
}
