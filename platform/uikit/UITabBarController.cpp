/*
 * Keeps a list of child controllers, a selected index and the controller whose view is actually in
 * the container, and brings the last in line with the other two. Taps arrive from the bar through
 * tabBarItemTapped(), choices in code through the setters, and both end in show(), which swaps the
 * views. Before the view is loaded only the index and the bar change; loadView() then puts the
 * selected view in. layoutContent() sets the frames and can be run at any time, as it does nothing
 * without a loaded view.
 */
#include "platform/uikit/UITabBarController.h"

#include <algorithm>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/Transitions.h"

namespace {

// The tab bar controller's view: lays out the bar and the shown view.
class TabBarControllerView : public UIView {
public:
    TabBarControllerView(const CGRect& frame, UITabBarController* controller)
        : UIView(frame), controller_(controller) {}
    void layoutSubviews() override {
        UIView::layoutSubviews();
        // Any layout pass of the view, such as one after a size change, also refits the container,
        // the bar and the shown child.
        if (UITabBarController* c = controller_.get()) c->layoutContent();
    }

private:
    ResponderRef<UITabBarController> controller_;
};

}  // namespace

UITabBarController::UITabBarController() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // The bar is made here and not in loadView(), so that items and selection can be set on it
    // before the view is loaded.
    tabBar_ = std::make_shared<UITabBar>(CGRect::make(0, screen.size.height - UITabBar::kHeight,
                                                      screen.size.width, UITabBar::kHeight));
    tabBar_->setManagingController(this);
}

UITabBarController::~UITabBarController() = default;

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    return selectedIndex_ < controllers_.size() ? controllers_[selectedIndex_] : nullptr;
}

void UITabBarController::setViewControllers(Controllers controllers, bool) {
    assertMainThread();
    Controllers list;
    for (auto& c : controllers) {
        // Nulls and repeats are dropped, the first occurrence keeping its place.
        if (!c || std::find(list.begin(), list.end(), c) != list.end()) continue;
        // A presented controller is turned away unless it is already a child of this one.
        if (c->parentPointer() != this && c->presentingViewController()) {
            NSLog("UITabBarController: %s is presented and cannot be a tab",
                  c->className().c_str());
            continue;
        }
        list.push_back(std::move(c));
    }
    // Must be read before controllers_ is replaced, as it looks the index up in the old list.
    auto previous = selectedViewController();
    // Runs over a copy, so the loop holds even if a parent callback changes controllers_.
    for (const auto& old : Controllers(controllers_)) {
        if (std::find(list.begin(), list.end(), old) != list.end()) continue;
        old->willMoveToParentViewController(nullptr);
        // The shown controller stays a child for now because its view is still in the container;
        // the finish step in show() removes it after the swap.
        if (old != shown_) old->removeFromParentViewController();
    }
    for (const auto& c : list) {
        if (c->parentPointer() == this) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    controllers_ = std::move(list);
    // The index may still refer to the old list at this point, so the bar's selected item can be
    // provisional until show() sets it again below.
    viewControllerTabBarItemsChanged();
    // Keep the selected controller when it stays, else the same index, else the first.
    auto it = std::find(controllers_.begin(), controllers_.end(), previous);
    // With A, B, C and B selected, the new list B, D selects index 0 (B stays), D, E keeps index 1
    // (now E), and D alone falls back to 0. NSNotFound, held while the list was empty, is also
    // past the end and becomes 0.
    if (it != controllers_.end())
        selectedIndex_ = static_cast<NSUInteger>(it - controllers_.begin());
    else if (selectedIndex_ >= controllers_.size())
        selectedIndex_ = controllers_.empty() ? NSNotFound : 0;
    show(selectedIndex_);
}

void UITabBarController::setSelectedIndex(NSUInteger index) {
    assertMainThread();
    if (index >= controllers_.size()) return;
    selectedIndex_ = index;
    show(index);
}

void UITabBarController::setSelectedViewController(
    const std::shared_ptr<UIViewController>& controller) {
    // A controller that is not among the tabs leaves the selection unchanged.
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    if (it != controllers_.end())
        setSelectedIndex(static_cast<NSUInteger>(it - controllers_.begin()));
}

void UITabBarController::viewControllerTabBarItemsChanged() {
    std::vector<std::shared_ptr<UITabBarItem>> items;
    // Items are made in the order of controllers_, which lets tabBarItemTapped() use the bar's
    // index directly.
    for (const auto& c : controllers_) items.push_back(c->tabBarItem());
    tabBar_->setItems(std::move(items));
    auto selected = selectedViewController();
    tabBar_->setSelectedItem(selected ? selected->tabBarItem() : nullptr);
}

// Swaps the shown view for the selected controller's (without animation).
void UITabBarController::show(size_t index) {
    auto to = index < controllers_.size() ? controllers_[index] : nullptr;
    tabBar_->setSelectedItem(to ? to->tabBarItem() : nullptr);
    // Without a loaded view there is nothing to swap, and loadView() will pick up the selection.
    // When the same controller stays, only the layout is refreshed, since bar or list may have
    // changed.
    if (!isViewLoaded() || to == shown_) {
        if (isViewLoaded()) layoutContent();
        return;
    }
    auto from = shown_;
    // False when setViewControllers() has dropped the outgoing controller, which then still has to
    // be removed as a child.
    const bool stays =
        from && std::find(controllers_.begin(), controllers_.end(), from) != controllers_.end();
    detail::TransitionRequest r;
    r.container = container_;
    r.from = from;
    r.to = to;
    r.fromView = from ? from->view() : nullptr;
    r.toView = to ? to->view() : nullptr;
    r.fromInitial = r.fromFinal = r.fromView ? r.fromView->frame() : CGRectZero;
    CGFloat top = 0, bottom = 0;
    if (to) {
        // The incoming view gets its final frame and guides before the swap, so it does not first
        // appear at another size.
        r.toFinal = frameForChild(*to, &top, &bottom);
        to->setLayoutGuides(top, bottom);
    }
    r.animated = false;
    r.appearance = isVisible() && view()->window() != nullptr;
    ResponderRef<UITabBarController> self(this);
    r.finish = [self, from, stays](bool) {
        UITabBarController* tabs = self.get();
        if (!tabs || !from) return;
        // The outgoing view is taken out only if it is still in this container; by now it may have
        // been placed elsewhere.
        if (from->viewIfLoaded() &&
            from->viewIfLoaded()->superviewPointer() == tabs->container_.get())
            from->viewIfLoaded()->removeFromSuperview();
        if (!stays) from->removeFromParentViewController();
    };
    r.done = [self](bool) {
        if (UITabBarController* tabs = self.get()) tabs->setNeedsStatusBarAppearanceUpdate();
    };
    // Set before the transition runs, so that layout and status bar queries made during it already
    // refer to the incoming controller.
    shown_ = to;
    detail::Transitions::run(std::move(r));
    layoutContent();
}

void UITabBarController::tabBarItemTapped(size_t index) {
    assertMainThread();
    if (index >= controllers_.size()) return;
    // Holds the controller for the whole tap, so it can be passed to the delegate at the end even
    // if the list changes meanwhile.
    auto controller = controllers_[index];
    auto delegate = delegate_.lock();
    // A refusal ends the tap here: no selection, no pop to the root and no second delegate call.
    if (delegate && !delegate->tabBarControllerShouldSelectViewController(*this, controller))
        return;
    // A repeated tap also reaches the delegate's did-select call below, whether or not there was a
    // navigation controller to pop.
    if (index == selectedIndex_) {
        if (auto* nav = dynamic_cast<UINavigationController*>(controller.get()))
            nav->popToRootViewControllerAnimated(true);
    } else {
        setSelectedIndex(index);
    }
    if (delegate) delegate->tabBarControllerDidSelectViewController(*this, controller);
}

void UITabBarController::setTabBarHiddenByPush(bool hidden) {
    if (hidden == hiddenByPush_) return;
    hiddenByPush_ = hidden;
    tabBar_->setHidden(hidden);
    // Needed after the bar is hidden or shown, because frameForChild() gives the child the bar's
    // height or takes it away.
    layoutContent();
}

// --- Layout

CGRect UITabBarController::frameForChild(UIViewController& child, CGFloat* top,
                                         CGFloat* bottom) const {
    const CGRect b = viewIfLoaded() ? viewIfLoaded()->bounds() : UIScreen::mainScreen()->bounds();
    const bool barShown = !tabBar_->isHidden();
    // In a view 568 points high, a child under the bar gets all 568 and a bottom guide of 49;
    // otherwise it gets 519 and a guide of 0.
    const bool under = (child.edgesForExtendedLayout() & UIRectEdgeBottom) &&
                       (tabBar_->isTranslucent() || child.extendedLayoutIncludesOpaqueBars());
    CGFloat height = b.size.height;
    *bottom = 0;
    if (barShown) {
        if (under)
            *bottom = UITabBar::kHeight;
        else
            height -= UITabBar::kHeight;
    }
    // The status bar covers the top of a view at the top of the window.
    CGFloat status = UIApplication::sharedApplication()->statusBarFrame().size.height;
    // A null target converts to window coordinates. With a status bar of 20, a view starting at y
    // 20 gets a top guide of 0, while one starting at y 10 gets the full 20.
    if (const auto& view = viewIfLoaded();
        view && view->window() && view->convertPointToView(CGPoint{0, 0}, nullptr).y >= status)
        status = 0;
    *top = std::max<CGFloat>(0, status);
    return CGRect::make(0, 0, b.size.width, std::max<CGFloat>(0, height));
}

void UITabBarController::layoutContent() {
    const auto& view = viewIfLoaded();
    if (!view) return;
    const CGRect b = view->bounds();
    container_->setFrame(b);
    tabBar_->setFrame(
        CGRect::make(0, b.size.height - UITabBar::kHeight, b.size.width, UITabBar::kHeight));
    // The container and the bar are placed even when there are no tabs.
    if (!shown_) return;
    if (const auto& shownView = shown_->viewIfLoaded()) {
        CGFloat top = 0, bottom = 0;
        shownView->setFrame(frameForChild(*shown_, &top, &bottom));
        shown_->setLayoutGuides(top, bottom);
    }
}

void UITabBarController::loadView() {
    auto view = std::make_shared<TabBarControllerView>(UIScreen::mainScreen()->bounds(), this);
    container_ = std::make_shared<UIView>(view->bounds());
    container_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
    // The container is added before the bar, so the bar is drawn over a child that extends under
    // it.
    view->addSubview(container_);
    tabBar_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin |
                                 UIViewAutoresizingFlexibleWidth);
    view->addSubview(tabBar_);
    setView(view);
    if (auto selected = selectedViewController()) {
        // The first child is added directly, without the transition that show() uses, as there is
        // no outgoing view.
        shown_ = selected;
        container_->addSubview(selected->view());
    }
    layoutContent();
}

UIViewController* UITabBarController::childViewControllerForStatusBarHidden() const {
    // The shown controller decides on the status bar; with no tabs this is null.
    return shown_.get();
}

UIViewController* UITabBarController::childViewControllerForStatusBarStyle() const {
    return shown_.get();
}
