#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIView.h"

class UIBarButtonItem;
class UINavigationBar;
class UINavigationItem;
class UINavigationController;
namespace detail {
class BarTitleView;
}

enum UIBarStyle { UIBarStyleDefault = 0, UIBarStyleBlack = 1 };

enum UIBarPosition {
    UIBarPositionAny = 0,
    UIBarPositionBottom = 1,
    UIBarPositionTop = 2,
    UIBarPositionTopAttached = 3,  // at the top of the screen: its background covers the status bar
};

// Where a bar says it stands. Optional, with defaults.
class UIBarPositioningDelegate {
public:
    virtual ~UIBarPositioningDelegate() = default;
    virtual UIBarPosition positionForBar(UIView& /*bar*/) { return UIBarPositionAny; }
};

// What a navigation bar's delegate may decide and hear (pushes and pops of items on a bar
// that no navigation controller manages). Optional, with defaults.
class UINavigationBarDelegate : public UIBarPositioningDelegate {
public:
    virtual bool navigationBarShouldPushItem(UINavigationBar& /*bar*/,
                                             const std::shared_ptr<UINavigationItem>& /*item*/) {
        return true;
    }
    virtual void navigationBarDidPushItem(UINavigationBar& /*bar*/,
                                          const std::shared_ptr<UINavigationItem>& /*item*/) {}
    virtual bool navigationBarShouldPopItem(UINavigationBar& /*bar*/,
                                            const std::shared_ptr<UINavigationItem>& /*item*/) {
        return true;
    }
    virtual void navigationBarDidPopItem(UINavigationBar& /*bar*/,
                                         const std::shared_ptr<UINavigationItem>& /*item*/) {}
};

// The bar at the top of a navigation stack (the platform's UINavigationBar): shows its top
// item's title, left and right bar button items, and a back button ("‹" and the title of
// the item below, or its backBarButtonItem's) that pops.
//
// Items: a stack of UINavigationItem. A bar that a navigation controller manages shows the
// items of its controllers; pushing or popping items on it directly is refused (logged),
// and its back button pops the controller. A bar of its own (for example in a screen's own
// layout) takes pushes and pops, asking and telling its delegate.
// Look: the bar is kHeight points high; its background is barTintColor, else a near-white
// (Default style) or near-black (Black style), a little transparent when translucent, with
// a hairline along the bottom edge. A bar at the top of the window (TopAttached, which a
// navigation controller's bar is under the status bar) draws its background up over the
// status bar. The title is drawn in titleTextAttributes (font, colour), else in the bold
// system font of 17 points, black (white for the Black style). Bar buttons take the bar's
// tintColor unless they have their own.
// Layout: left items from kEdgeMargin points in, right items from the right edge in, each
// kItemSpacing apart (a fixed space adds its width instead); the title is centred in the
// bar, and moved or shortened to stay clear of the buttons.
// Thread: main thread only.
class UINavigationBar : public UIView {
public:
    using Items = std::vector<std::shared_ptr<UINavigationItem>>;

    static constexpr CGFloat kHeight = 44;
    static constexpr CGFloat kEdgeMargin = 8;
    static constexpr CGFloat kItemSpacing = 8;

    explicit UINavigationBar(const CGRect& frame = CGRectZero);
    ~UINavigationBar() override;

    // --- Look
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    const std::shared_ptr<UIColor>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::shared_ptr<UIColor> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const TextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(TextAttributes attributes);

    // --- Items
    const Items& items() const { return items_; }
    std::shared_ptr<UINavigationItem> topItem() const;
    std::shared_ptr<UINavigationItem> backItem() const;
    void setItems(Items items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool animated = false);
    // The popped item, or nullptr (nothing to pop, refused by the delegate, or managed).
    std::shared_ptr<UINavigationItem> popNavigationItemAnimated(bool animated = false);
    void setDelegate(std::weak_ptr<UINavigationBarDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UINavigationBarDelegate* delegate() const { return delegate_.get(); }

    // --- What is shown (after layout)
    // The back button's view while one is shown, else nullptr.
    std::shared_ptr<UIView> backButtonView() const;
    // The title text shown (empty when a title view is shown instead).
    std::string displayedTitle() const;
    // What a tap on the back button does.
    void tapBackButton();

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

    // --- For the kit
    void navigationItemDidChange(UINavigationItem& item);
    // The navigation controller that manages the bar, and its way of setting the items.
    void setManagingController(UINavigationController* controller);
    UINavigationController* managingController() const { return manager_.get(); }
    void setItemsFromController(Items items);
    // How far the background reaches above the bar (set by a managing controller).
    void setBackgroundExtension(CGFloat extension);

private:
    void setShownItems(Items items);
    void updateBackground();
    std::shared_ptr<UIBarButtonItem> backButtonItem();

    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> barTintColor_;
    bool translucent_ = true;
    TextAttributes titleTextAttributes_;
    Items items_;
    DelegateRef<UINavigationBarDelegate> delegate_;
    ResponderRef<UINavigationController> manager_;
    CGFloat extension_ = 0;
    bool extensionSet_ = false;

    std::shared_ptr<UIView> background_;
    std::shared_ptr<UIView> hairline_;
    std::shared_ptr<detail::BarTitleView> titleLabel_;
    std::shared_ptr<UIBarButtonItem> backButtonItem_;
    bool showsBackButton_ = false;
    std::vector<std::shared_ptr<UIView>> shownViews_;  // item views placed by the last layout
};
