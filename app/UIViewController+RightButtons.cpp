/*
 * Turns a list of pictures into bar button items and hands the whole set to the navigation item in
 * one call, so picture order and item order agree.
 */
#include "app/UIViewController+RightButtons.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIViewController.h"

void addRightButtons(UIViewController& controller,
                     const std::vector<std::shared_ptr<UIImage>>& images) {
    UINavigationItem::Items items;
    items.reserve(images.size());
    for (const auto& image : images)
        items.push_back(std::make_shared<UIBarButtonItem>(image, UIBarButtonItemStylePlain));
    controller.navigationItem()->setRightBarButtonItems(std::move(items));
}
