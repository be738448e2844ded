/*
 * Stores a bar entry's content and calls the itemDidChange hook, which subclasses override to
 * refresh the screen. The enabled, title and image setters skip equal values; insets and text
 * attributes notify on each call.
 */
#include "platform/uikit/UIBarItem.h"

void UIBarItem::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    itemDidChange();
}

void UIBarItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    itemDidChange();
}

void UIBarItem::setImage(std::shared_ptr<UIImage> image) {
    if (image == image_) return;
    image_ = std::move(image);
    itemDidChange();
}

void UIBarItem::setImageInsets(const UIEdgeInsets& insets) {
    imageInsets_ = insets;
    itemDidChange();
}

void UIBarItem::setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    titleAttributes_[state] = attributes;
    itemDidChange();
}

// Matches the whole mask: attributes set for state 0 are not returned for state 2.
TextAttributes UIBarItem::titleTextAttributesForState(unsigned state) const {
    auto it = titleAttributes_.find(state);
    return it == titleAttributes_.end() ? TextAttributes() : it->second;
}
