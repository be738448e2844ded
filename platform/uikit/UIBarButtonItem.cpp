/*
 * Holds what a bar entry shows and does, and makes the kit's button view for it on first use.
 * Constructors and setters store values; changes of title, image, style, width or custom view end
 * in itemDidChange, which refreshes the button view if that is what shows and asks its superview
 * to lay out. A tap comes in through sendAction, which runs the one stored action.
 */
#include "platform/uikit/UIBarButtonItem.h"

#include "platform/graphics/UIColor.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/detail/BarViews.h"
#include "platform/uikit/detail/SystemTexts.h"

namespace {

// The system item's title in the device's language.
std::string systemTitle(UIBarButtonSystemItem item) {
    switch (item) {
        case UIBarButtonSystemItemDone:
            return detail::systemText("Done");
        case UIBarButtonSystemItemCancel:
            return detail::systemText("Cancel");
        case UIBarButtonSystemItemEdit:
            return detail::systemText("Edit");
        case UIBarButtonSystemItemSave:
            return detail::systemText("Save");
        case UIBarButtonSystemItemAdd:
            return "+";
        default:
            return "";
    }
}

}  // namespace

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style) : style_(style) {
    // Safe to call from a constructor: itemDidChange finds neither a custom view nor a button view
    // yet and returns at once.
    setTitle(std::move(title));
}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style)
    : style_(style) {
    setImage(std::move(image));
}

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem) : systemItem_(systemItem) {
    setTitle(systemTitle(systemItem));
    if (systemItem == UIBarButtonSystemItemDone || systemItem == UIBarButtonSystemItemSave)
        style_ = UIBarButtonItemStyleDone;
}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIView> customView)
    : customView_(std::move(customView)) {}

UIBarButtonItem::~UIBarButtonItem() = default;

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    if (style == style_) return;
    style_ = style;
    itemDidChange();
}

void UIBarButtonItem::setWidth(CGFloat width) {
    width_ = width;
    itemDidChange();
}

void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) {
    if (view == customView_) return;
    auto old = std::move(customView_);
    customView_ = std::move(view);
    // The bar is read before the removal, which clears the old view's superview. The new view may
    // not be in the bar yet, so itemDidChange alone might not reach it.
    UIView* bar = old ? old->superviewPointer() : nullptr;
    if (old) old->removeFromSuperview();
    if (customView_ && tintColor_) customView_->setTintColor(tintColor_);
    if (bar) bar->setNeedsLayout();
    itemDidChange();
}

void UIBarButtonItem::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    if (customView_) customView_->setTintColor(tintColor_);
    if (buttonView_) buttonView_->setTintColor(tintColor_);
}

void UIBarButtonItem::setAction(const void* target, Action action) {
    target_ = action ? target : nullptr;
    action_ = std::move(action);
}

bool UIBarButtonItem::sendAction() {
    assertMainThread();
    if (!isEnabled() || !action_) return false;
    // Keeps the item alive while its action runs, since the action may drop the last other
    // reference. The item must be owned by a shared_ptr, or shared_from_this throws.
    auto keep = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
    Action action = action_;  // the action may replace itself
    action(*this);
    return true;
}

std::shared_ptr<UIView> UIBarButtonItem::view() {
    // A custom view wins over the kit's button view, even when one was made earlier.
    if (customView_) return customView_;
    if (isSpace()) return nullptr;
    if (!buttonView_) {
        auto self = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
        buttonView_ = std::make_shared<detail::BarButtonView>(self);
        if (tintColor_) buttonView_->setTintColor(tintColor_);
    }
    return buttonView_;
}

void UIBarButtonItem::itemDidChange() {
    // Reads the stored pointers instead of calling view(), so a change does not make a view for an
    // item not yet shown.
    UIView* shown = customView_ ? customView_.get() : buttonView_.get();
    if (!shown) return;
    if (auto* button = dynamic_cast<detail::BarButtonView*>(shown)) button->itemDidChange();
    if (UIView* bar = shown->superviewPointer()) bar->setNeedsLayout();
}
