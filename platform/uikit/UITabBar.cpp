/*
 * Shows one button per tab item and routes a tap on it either to the managing controller or,
 * without one, to the bar's own selection and delegate. The items and the buttons are parallel
 * lists rebuilt together by setItems(), so one index serves both. Selection is held as an item and
 * not as an index, and updateSelection() passes it on to the buttons. Changes to style, tint or
 * translucency all end in updateBackground().
 */
#include "platform/uikit/UITabBar.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/detail/BarViews.h"
#include "platform/uikit/detail/LayerRenderer.h"

UITabBar::UITabBar(const CGRect& frame) : UIView(frame) {
    setOpaque(false);
    background_ = std::make_shared<UIView>();
    background_->setUserInteractionEnabled(false);
    addSubview(background_);
    hairline_ = std::make_shared<UIView>();
    hairline_->setUserInteractionEnabled(false);
    hairline_->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    addSubview(hairline_);
    updateBackground();
}

UITabBar::~UITabBar() = default;

void UITabBar::updateBackground() {
    // A custom tint is used exactly as given, alpha included; only the fallback colours take their
    // alpha from translucent_. The default style gives white 0.97 at alpha 0.9 when translucent
    // and at 1 when not.
    std::shared_ptr<UIColor> color = barTintColor_;
    if (!color) {
        const bool black = barStyle_ == UIBarStyleBlack;
        color =
            UIColor::colorWithWhite(black ? 0.11 : 0.97, translucent_ ? (black ? 0.85 : 0.9) : 1);
    }
    background_->setBackgroundColor(std::move(color));
    // A translucent bar softens what scrolls under it.
    detail::LayerRenderer::setBlursBackdrop(background_->layer(), translucent_);
}

void UITabBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    updateBackground();
}

void UITabBar::setBarTintColor(std::shared_ptr<UIColor> color) {
    barTintColor_ = std::move(color);
    updateBackground();
}

void UITabBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    updateBackground();
    // The managed child may extend under a translucent bar but can have to end above an opaque
    // one, so its frame has to be worked out again.
    if (UITabBarController* manager = manager_.get()) manager->layoutContent();
}

void UITabBar::setManagingController(UITabBarController* controller) {
    manager_ = ResponderRef<UITabBarController>(controller);
}

void UITabBar::setItems(Items items, bool) {
    assertMainThread();
    // Nulls go first, since every remaining item gets a button and is dereferenced below.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    for (const auto& button : buttons_) {
        // The old links are cleared before new ones are made: an item found in both lists would
        // otherwise lose the link to its new button.
        button->item()->setShownIn(nullptr);
        button->removeFromSuperview();
    }
    buttons_.clear();
    items_ = std::move(items);
    // The tap closures hold this reference and check it on each tap, since the bar owns the
    // buttons that own the closures.
    ResponderRef<UITabBar> self(this);
    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<detail::TabBarButtonView>(items_[i]);
        button->onTap = [self, i] {
            if (UITabBar* bar = self.get()) bar->tapItemAtIndex(i);
        };
        items_[i]->setShownIn(button.get());
        addSubview(button);
        buttons_.push_back(std::move(button));
    }
    // A selected item that is also in the new list stays selected, even at another index.
    if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end())
        selected_.reset();
    updateSelection();
    setNeedsLayout();
}

void UITabBar::setSelectedItem(std::shared_ptr<UITabBarItem> item) {
    if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) item.reset();
    selected_ = std::move(item);
    updateSelection();
}

void UITabBar::updateSelection() {
    for (const auto& button : buttons_) button->setSelected(button->item() == selected_);
}

void UITabBar::tapItemAtIndex(size_t index) {
    assertMainThread();
    if (index >= items_.size() || !items_[index]->isEnabled()) return;
    // Keeps the bar alive until the method returns, even if the controller or delegate lets go of
    // it during the tap.
    auto keep = sharedFromThis<UIView>();
    if (UITabBarController* manager = manager_.get()) {
        // The bar leaves its own selection alone here; the controller sets it through
        // setSelectedItem() if it accepts the tap.
        manager->tabBarItemTapped(index);
        return;
    }
    auto item = items_[index];
    setSelectedItem(item);
    if (auto delegate = delegate_.lock()) delegate->tabBarDidSelectItem(*this, item);
}

std::shared_ptr<UIView> UITabBar::viewForItemAtIndex(size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

CGSize UITabBar::sizeThatFits(CGSize size) const { return CGSize{size.width, kHeight}; }

void UITabBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    background_->setFrame(b);
    // The line sits half a point above the bar's own bounds, so it takes no height from the
    // buttons.
    hairline_->setFrame(CGRect::make(0, -0.5, b.size.width, 0.5));
    if (buttons_.empty()) return;
    // Five buttons in 320 points get 64 each, the third starting at 128.
    const CGFloat w = b.size.width / static_cast<CGFloat>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame(CGRect::make(w * static_cast<CGFloat>(i), 0, w, b.size.height));
}
