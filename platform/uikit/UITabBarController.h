#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/NSRange.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIViewController.h"

class UITabBar;

// What a tab bar controller asks and tells its delegate about taps on its tabs (choices
// made in code are not reported). Optional, with defaults.
class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(
        UITabBarController& /*tabs*/, const std::shared_ptr<UIViewController>& /*controller*/) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(
        UITabBarController& /*tabs*/, const std::shared_ptr<UIViewController>& /*controller*/) {}
};

// Screens side by side, one shown at a time, chosen with a tab bar at the bottom (the
// platform's UITabBarController).
//
// The view controllers are children; the tab bar shows their tabBarItem()s. The selected
// controller's view fills the tab bar controller's view when it extends under the bottom
// edge and the bar is translucent (or it includes opaque bars), or the bar is hidden;
// otherwise it ends above the bar. Changing the selection swaps the views at once; while
// the tab bar controller is on screen the two controllers hear their appearance calls.
// A tap on a tab asks the delegate, selects it (a tap on the selected tab of a navigation
// controller pops it to its root) and tells the delegate.
// selectedIndex is NSNotFound while there are no view controllers; an index out of range
// is ignored.
// Thread: main thread only.
class UITabBarController : public UIViewController {
public:
    using Controllers = std::vector<std::shared_ptr<UIViewController>>;

    UITabBarController();
    ~UITabBarController() override;

    const Controllers& viewControllers() const { return controllers_; }
    void setViewControllers(Controllers controllers, bool animated = false);
    NSUInteger selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(NSUInteger index);
    std::shared_ptr<UIViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);
    const std::shared_ptr<UITabBar>& tabBar() const { return tabBar_; }

    void setDelegate(std::weak_ptr<UITabBarControllerDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UITabBarControllerDelegate* delegate() const { return delegate_.get(); }

    // --- UIViewController
    void loadView() override;
    UIViewController* childViewControllerForStatusBarHidden() const override;
    UIViewController* childViewControllerForStatusBarStyle() const override;

    // --- For the kit
    void tabBarItemTapped(size_t index);
    void viewControllerTabBarItemsChanged();
    // A navigation controller among the tabs hides the bar while it shows a controller
    // that asks for it (hidesBottomBarWhenPushed); changes only, so that code hiding the
    // bar itself is left alone otherwise.
    void setTabBarHiddenByPush(bool hidden);
    void layoutContent();

private:
    void show(size_t index);
    CGRect frameForChild(UIViewController& child, CGFloat* top, CGFloat* bottom) const;

    Controllers controllers_;
    NSUInteger selectedIndex_ = NSNotFound;
    std::shared_ptr<UIViewController> shown_;
    std::shared_ptr<UITabBar> tabBar_;
    std::shared_ptr<UIView> container_;
    DelegateRef<UITabBarControllerDelegate> delegate_;
    bool hiddenByPush_ = false;
};
