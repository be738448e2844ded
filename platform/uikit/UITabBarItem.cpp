/*
 * The setters for the selected image, badge and title offset store the value and then call
 * itemDidChange, which asks the view named by setShownIn to redraw.
 */
#include "platform/uikit/UITabBarItem.h"

#include "platform/uikit/UIView.h"

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image, int64_t tag) {
    setTitle(std::move(title));
    setImage(std::move(image));
    setTag(tag);
}

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image,
                           std::shared_ptr<UIImage> selectedImage)
    : selectedImage_(std::move(selectedImage)) {
    setTitle(std::move(title));
    setImage(std::move(image));
}

void UITabBarItem::setSelectedImage(std::shared_ptr<UIImage> image) {
    selectedImage_ = std::move(image);
    itemDidChange();
}

void UITabBarItem::setBadgeValue(std::string value) {
    // An equal value returns early, so setting the same badge again costs no redraw.
    if (value == badgeValue_) return;
    badgeValue_ = std::move(value);
    itemDidChange();
}

void UITabBarItem::setTitlePositionAdjustment(UIOffset offset) {
    titlePositionAdjustment_ = offset;
    itemDidChange();
}

void UITabBarItem::setShownIn(UIView* view) { shownIn_ = ResponderRef<UIView>(view); }

void UITabBarItem::itemDidChange() {
    // With no view to reach, the change is stored and nothing is redrawn.
    if (UIView* view = shownIn_.get()) view->setNeedsDisplay();
}
