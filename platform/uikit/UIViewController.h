#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIViewControllerTransitioning.h"

class UIView;
class UIWindow;
class UINavigationItem;
class UITabBarItem;
class UINavigationController;
class UITabBarController;
namespace detail {
class TransitionQueue;
struct Transitions;
}  // namespace detail

// Sets of interface orientations (bit n is UIInterfaceOrientation n).
enum UIInterfaceOrientationMask : unsigned {
    UIInterfaceOrientationMaskPortrait = 1u << UIInterfaceOrientationPortrait,
    UIInterfaceOrientationMaskLandscapeLeft = 1u << UIInterfaceOrientationLandscapeLeft,
    UIInterfaceOrientationMaskLandscapeRight = 1u << UIInterfaceOrientationLandscapeRight,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1u << UIInterfaceOrientationPortraitUpsideDown,
    UIInterfaceOrientationMaskLandscape =
        UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight,
    UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait |
                                    UIInterfaceOrientationMaskLandscape |
                                    UIInterfaceOrientationMaskPortraitUpsideDown,
    UIInterfaceOrientationMaskAllButUpsideDown =
        UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape,
};

// How a presented controller comes onto the screen.
enum UIModalTransitionStyle {
    UIModalTransitionStyleCoverVertical = 0,  // slides up from the bottom edge
    UIModalTransitionStyleFlipHorizontal,     // shown as a cross-dissolve (no 3D flip here)
    UIModalTransitionStyleCrossDissolve,      // fades in
    UIModalTransitionStylePartialCurl,        // shown as a cross-dissolve (no page curl here)
};

// A screen: manages one view tree, hears when it comes and goes, and takes part in the
// kit's containers (the platform's UIViewController).
//
// View: made on first use of view(): loadView builds it, then viewDidLoad runs. The default
// loadView builds the layout file (UINib.h) named nibName() (given to the constructor, else
// the controller's class name without namespaces, e.g. "DetailTextCardViewController"),
// with the controller as owner: the file's function fills the controller's outlets and may
// set its view; otherwise the file's first top-level view becomes the view. Without such a
// file the view is a plain view of the main screen's bounds.
//
// Appearance: viewWillAppear, viewDidAppear, viewWillDisappear and viewDidDisappear come in
// the order the platform gives them, for every transition (window root, push, pop, tab
// switch, presentation, dismissal): the leaving controller's will-disappear, the coming
// one's will-appear, then (after the animation, or at once without one) the leaving one's
// did-disappear and the coming one's did-appear. A controller hears each only when its
// state changes (a controller already on screen hears no second will-appear); a cancelled
// interactive transition reverses the calls. Only controllers in a visible window hear
// them. Containers tell their visible children (the navigation controller its top, the
// tab bar controller its selected one); other controllers forward their own calls to the
// children whose views are in their view (shouldAutomaticallyForwardAppearanceMethods).
//
// Presentation: presentViewController shows a controller over the whole window on behalf
// of the outermost container of the receiver; once it is on screen the presenting view
// leaves the window, and dismissal puts it back. A controller presents one controller at a
// time; asking again while one is presented, for a controller that is already shown
// somewhere, or from a controller whose view is in no window is refused (logged, the
// completion is not run). Presentations and dismissals of one window run one at a time:
// a request made while another is moving waits for it. Completions run once the
// presented controller has appeared (or the dismissed one disappeared); without animation
// that is before the call returns.
//
// Status bar: the controller on top (the last presented one, then down its containers'
// childViewControllerForStatusBarHidden and ...Style) decides whether the application's
// status bar is hidden and its style, at the end of each transition and on
// setNeedsStatusBarAppearanceUpdate.
//
// Type tests: isKindOfClass<T>() and isMemberOfClass<T>() test the C++ type.
// Ownership: a container holds its children and a presenting controller the controller it
// presents, strongly; parent and presenting links are back references.
// Thread: main thread only.
class UIViewController : public UIResponder {
public:
    static constexpr NSTimeInterval kPresentationDuration = 0.4;

    UIViewController();
    // The platform's initWithNibName:bundle: (an empty name: the class name).
    explicit UIViewController(std::string nibName);
    ~UIViewController() override;

    // --- The view
    // Loads the view when needed (loadView, then viewDidLoad).
    const std::shared_ptr<UIView>& view();
    const std::shared_ptr<UIView>& viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    // Sets (or with nullptr drops) the view; the view's next responder becomes this
    // controller.
    void setView(std::shared_ptr<UIView> view);
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Around each layout pass of the view (its layoutSubviews): before, and after.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The layout file's name given to the constructor (may be empty).
    const std::string& nibName() const { return nibName_; }
    // The controller's class name, without namespaces.
    std::string className() const;

    // --- Appearance
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // During the appearance calls of a presentation, dismissal, push or pop.
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    // For containers: start and end the appearance of this controller (each call happens
    // only when it changes the state, see above).
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Whether the controller is on screen (appearing or appeared).
    bool isVisible() const;
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // After UIApplicationDidReceiveMemoryWarningNotification.
    virtual void didReceiveMemoryWarning() {}

    // --- Titles and bar items
    const std::string& title() const { return title_; }
    // Also the title of the navigation item and the tab bar item.
    virtual void setTitle(std::string title);
    // Made on first use, with the controller's title.
    const std::shared_ptr<UINavigationItem>& navigationItem();
    const std::shared_ptr<UITabBarItem>& tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item);
    // Inside a tab bar controller, pushing this controller hides the tab bar.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // --- Containment
    std::shared_ptr<UIViewController> parentViewController() const;
    UIViewController* parentPointer() const { return parent_.get(); }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const {
        return children_;
    }
    // Makes child a child (taking it from another parent first); child hears
    // willMoveToParentViewController(this). The container adds the child's view and calls
    // child->didMoveToParentViewController(this).
    void addChildViewController(std::shared_ptr<UIViewController> child);
    // The container calls willMoveToParentViewController(nullptr) and removes the view
    // first; this leaves the parent and calls didMoveToParentViewController(nullptr).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}
    // Replaces the child from's view by the child to's (both children of this one) in the
    // same superview, animating with the view animation of the options; the two hear their
    // appearance calls when this controller is on screen. completion gets finished.
    void transitionFromViewController(const std::shared_ptr<UIViewController>& from,
                                      const std::shared_ptr<UIViewController>& to,
                                      NSTimeInterval duration, unsigned options,
                                      std::function<void()> animations,
                                      std::function<void(bool finished)> completion);
    // The nearest navigation (tab bar) controller among the ancestors, or nullptr.
    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UITabBarController> tabBarController() const;

    // --- Presentation
    void presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the controller this one (or its outermost container) presented, with
    // everything presented over it; on a presented controller (or inside one) it dismisses
    // that one. With nothing to dismiss the completion runs at once.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // The older form of presentViewController, without a completion.
    void presentModalViewController(std::shared_ptr<UIViewController> controller, bool animated) {
        presentViewController(std::move(controller), animated);
    }
    std::shared_ptr<UIViewController> presentedViewController() const;
    std::shared_ptr<UIViewController> presentingViewController() const;
    UIModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { modalTransitionStyle_ = style; }
    // Who animates this controller's presentation and dismissal (held weakly).
    void setTransitioningDelegate(std::weak_ptr<UIViewControllerTransitioningDelegate> delegate) {
        transitioningDelegate_ = std::move(delegate);
    }
    std::shared_ptr<UIViewControllerTransitioningDelegate> transitioningDelegate() const {
        return transitioningDelegate_.lock();
    }
    // The transition this controller (or its parent) takes part in now, or nullptr.
    std::shared_ptr<UIViewControllerTransitionCoordinator> transitionCoordinator() const;

    // --- Status bar
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual UIStatusBarAnimation preferredStatusBarUpdateAnimation() const {
        return UIStatusBarAnimationFade;
    }
    // The child that decides instead of this controller, or nullptr.
    virtual UIViewController* childViewControllerForStatusBarHidden() const { return nullptr; }
    virtual UIViewController* childViewControllerForStatusBarStyle() const { return nullptr; }
    void setNeedsStatusBarAppearanceUpdate();
    // The status bar was shown or hidden: marks the views of every controller in every window
    // for layout, so bars and layout guides move with it. UIApplication calls it.
    static void statusBarFrameDidChange();

    // --- Orientation
    // The orientations the screen can be shown in. A controller presented while the
    // interface is in an orientation it does not support turns the interface (the status
    // bar's orientation) to its preferred orientation first.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMaskAllButUpsideDown;
    }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return UIInterfaceOrientationPortrait;
    }
    UIInterfaceOrientation interfaceOrientation() const {
        return UIApplication::sharedApplication()->statusBarOrientation();
    }

    // --- Layout under bars
    // The edges along which the view extends under the bars of its containers (all by
    // default); a translucent bar covers the view there, an opaque one only with
    // extendedLayoutIncludesOpaqueBars.
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool includes) {
        extendedLayoutIncludesOpaqueBars_ = includes;
    }
    // Whether the insets of a scroll view that is the view (or its first subview) are set to
    // the parts covered by the status bar and the containers' bars.
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) {
        adjustsScrollViewInsets_ = adjusts;
    }
    // How far the status bar and the containers' bars cover the view at its top and
    // bottom, as its containers last laid it out.
    CGFloat topLayoutGuideLength() const { return topLayoutGuide_; }
    CGFloat bottomLayoutGuideLength() const { return bottomLayoutGuide_; }
    // How the scroll view part of the kit takes the insets: answers whether the view is a
    // scroll view and took them. Registered once by that part.
    using ScrollViewInsetAdjuster = std::function<bool(UIView& view, const UIEdgeInsets& insets)>;
    static void setScrollViewInsetAdjuster(ScrollViewInsetAdjuster adjuster);
    static bool hasScrollViewInsetAdjuster();

    // --- Type tests
    template <class T>
    bool isKindOfClass() const {
        if constexpr (std::is_base_of_v<T, UIViewController>)
            return true;
        else
            return dynamic_cast<const T*>(this) != nullptr;
    }
    template <class T>
    bool isMemberOfClass() const {
        return typeid(*this) == typeid(T);
    }

    // Next responder: the superview of the view, else the presenting controller.
    UIResponder* nextResponder() const override;

    // --- For the kit's containers
    // Lays the view out as a container placed it: sets the guides and, when asked for, the
    // scroll view insets.
    void setLayoutGuides(CGFloat top, CGFloat bottom);
    // The outermost container of this controller (itself when it has no parent).
    UIViewController* rootAncestor();
    const UIViewController* rootAncestor() const;
    void setTransitionCoordinator(std::shared_ptr<UIViewControllerTransitionCoordinator> c) {
        coordinator_ = std::move(c);
    }
    void setMovingToParent(bool moving) { movingToParent_ = moving; }
    void setMovingFromParent(bool moving) { movingFromParent_ = moving; }
    // The controller that decides the status bar now, from this one down.
    UIViewController* statusBarDecider(bool forStyle);

private:
    friend struct detail::Transitions;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    void forwardAppearance(const std::function<void(UIViewController&)>& call);
    void presentNow(std::shared_ptr<UIViewController> controller, bool animated,
                    std::function<void()> completion, const std::function<void()>& done);
    void dismissNow(bool animated, std::function<void()> completion,
                    const std::function<void()>& done);

    std::shared_ptr<UIView> view_;
    std::string nibName_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;

    ResponderRef<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;

    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false, beingDismissed_ = false;
    bool movingToParent_ = false, movingFromParent_ = false;

    // Presentation: presented_ is set on the controller that presents (an outermost
    // container); presenting_ and the container view on the presented one.
    std::shared_ptr<UIViewController> presented_;
    ResponderRef<UIViewController> presenting_;
    std::shared_ptr<UIView> presentationContainer_;
    std::weak_ptr<UIWindow> presentationWindow_;
    // Where the presenting view was while it was off the window for a presentation.
    std::weak_ptr<UIView> hiddenViewSuperview_;
    UIModalTransitionStyle modalTransitionStyle_ = UIModalTransitionStyleCoverVertical;
    std::weak_ptr<UIViewControllerTransitioningDelegate> transitioningDelegate_;
    std::shared_ptr<UIViewControllerTransitionCoordinator> coordinator_;

    unsigned edgesForExtendedLayout_ = UIRectEdgeAll;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool adjustsScrollViewInsets_ = true;
    CGFloat topLayoutGuide_ = 0, bottomLayoutGuide_ = 0;
};
