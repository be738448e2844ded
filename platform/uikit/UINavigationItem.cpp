/*
 * Holds one screen's title, title view and bar buttons, and tells the bar showing them when they
 * change. Setters store the new value before calling changed(), so the bar reads the finished
 * state. Views that leave the item are taken out of the bar before that call. With no bar set, the
 * setters only store.
 */
#include "platform/uikit/UINavigationItem.h"

#include <algorithm>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"

UINavigationItem::UINavigationItem(std::string title) : title_(std::move(title)) {}

void UINavigationItem::changed() {
    if (UINavigationBar* bar = bar_.get()) bar->navigationItemDidChange(*this);
}

void UINavigationItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) {
    if (view == titleView_) return;
    auto old = std::move(titleView_);
    titleView_ = std::move(view);
    // The old view may have been given another parent since, so it is removed only while it still
    // lies directly in this bar.
    if (old && bar_.get() && old->superviewPointer() == bar_.get()) old->removeFromSuperview();
    changed();
}

namespace {

// Takes the views of items that left the list out of the bar.
void dropViews(const UINavigationItem::Items& old, const UINavigationItem::Items& now,
               UINavigationBar* bar) {
    if (!bar) return;
    for (const auto& item : old) {
        // Items are compared by pointer: going from {A, B} to {B, C} removes only A's view, and
        // B's stays in place.
        if (std::find(now.begin(), now.end(), item) != now.end()) continue;
        if (auto view = item->viewIfLoaded(); view && view->superviewPointer() == bar)
            view->removeFromSuperview();
    }
}

}  // namespace

void UINavigationItem::setLeftBarButtonItems(Items items, bool) {
    // Has to run before left_ is overwritten, since it compares the two lists. Entries must not be
    // null: one that leaves the list is dereferenced.
    dropViews(left_, items, bar_.get());
    left_ = std::move(items);
    changed();
}

std::shared_ptr<UIBarButtonItem> UINavigationItem::leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_.front();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    // A null item becomes an empty list, not a list holding a null entry.
    setLeftBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void UINavigationItem::setRightBarButtonItems(Items items, bool) {
    dropViews(right_, items, bar_.get());
    right_ = std::move(items);
    changed();
}

std::shared_ptr<UIBarButtonItem> UINavigationItem::rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    setRightBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void UINavigationItem::setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void UINavigationItem::setHidesBackButton(bool hides, bool) {
    if (hides == hidesBackButton_) return;
    hidesBackButton_ = hides;
    changed();
}

void UINavigationItem::setNavigationBar(UINavigationBar* bar) {
    // Only changes the link; neither the old nor the new bar is notified from here.
    bar_ = ResponderRef<UINavigationBar>(bar);
}
