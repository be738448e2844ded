#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIView.h"

class UITabBar;
class UITabBarItem;
class UITabBarController;
namespace detail {
class TabBarButtonView;
}

// What a tab bar tells its delegate (a bar that no tab bar controller manages). Optional.
class UITabBarDelegate {
public:
    virtual ~UITabBarDelegate() = default;
    virtual void tabBarDidSelectItem(UITabBar& /*bar*/,
                                     const std::shared_ptr<UITabBarItem>& /*item*/) {}
};

// The bar of tabs at the bottom of a tab bar controller (the platform's UITabBar): its
// items side by side in equal widths, the selected one in the tint colour.
// A tap on an item selects it: in a bar that a tab bar controller manages the controller
// decides (and selects its controller); in a bar of its own the item becomes the selected
// one and the delegate hears of it.
// Look: kHeight points high; the background is barTintColor, else near-white (near-black
// for the Black style), a little transparent when translucent, with a hairline along the
// top edge.
// Thread: main thread only.
class UITabBar : public UIView {
public:
    using Items = std::vector<std::shared_ptr<UITabBarItem>>;

    static constexpr CGFloat kHeight = 49;

    explicit UITabBar(const CGRect& frame = CGRectZero);
    ~UITabBar() override;

    const Items& items() const { return items_; }
    void setItems(Items items, bool animated = false);
    std::shared_ptr<UITabBarItem> selectedItem() const { return selected_; }
    // An item not on the bar selects nothing.
    void setSelectedItem(std::shared_ptr<UITabBarItem> item);

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    const std::shared_ptr<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::shared_ptr<UIColor> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // The colour of the selected item (the bar's tint colour).
    std::shared_ptr<UIColor> selectedImageTintColor() const { return tintColor(); }
    void setSelectedImageTintColor(std::shared_ptr<UIColor> color) {
        setTintColor(std::move(color));
    }

    void setDelegate(std::weak_ptr<UITabBarDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }

    // What a tap on the item at index does.
    void tapItemAtIndex(size_t index);
    // The view showing the item at index (after layout), or nullptr.
    std::shared_ptr<UIView> viewForItemAtIndex(size_t index) const;

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

    // For the kit: the tab bar controller that manages the bar.
    void setManagingController(UITabBarController* controller);

private:
    void updateBackground();
    void updateSelection();

    Items items_;
    std::shared_ptr<UITabBarItem> selected_;
    std::vector<std::shared_ptr<detail::TabBarButtonView>> buttons_;
    std::shared_ptr<UIView> background_;
    std::shared_ptr<UIView> hairline_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> barTintColor_;
    bool translucent_ = true;
    DelegateRef<UITabBarDelegate> delegate_;
    ResponderRef<UITabBarController> manager_;
};
