#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"

class UINavigationBar;
class UIScreenEdgePanGestureRecognizer;

enum UINavigationControllerOperation {
    UINavigationControllerOperationNone = 0,
    UINavigationControllerOperationPush = 1,
    UINavigationControllerOperationPop = 2,
};

// How long an animated setNavigationBarHidden takes.
inline constexpr NSTimeInterval UINavigationControllerHideShowBarDuration = 0.2;

// What a navigation controller tells its delegate and asks it. Optional, with defaults.
// Selectors that all begin with navigationController: are joined in camel case.
class UINavigationControllerDelegate {
public:
    using Controller = std::shared_ptr<UIViewController>;
    virtual ~UINavigationControllerDelegate() = default;
    // After the appearance calls that start a transition (or the change without one).
    virtual void navigationControllerWillShowViewController(UINavigationController& /*nav*/,
                                                            const Controller& /*shown*/,
                                                            bool /*animated*/) {}
    // Once the shown controller has appeared.
    virtual void navigationControllerDidShowViewController(UINavigationController& /*nav*/,
                                                           const Controller& /*shown*/,
                                                           bool /*animated*/) {}
    // An animator for an animated push or pop, or nullptr for the kit's own slide.
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController& /*nav*/,
                                                        UINavigationControllerOperation /*op*/,
                                                        const Controller& /*from*/,
                                                        const Controller& /*to*/) {
        return nullptr;
    }
};

// A stack of screens with a navigation bar (the platform's UINavigationController).
//
// Stack: viewControllers() changes as soon as a push or pop is asked for, and the stack's
// controllers are the navigation controller's children. The screen shown follows the top:
// an animated change runs a transition (the delegate's animator, or a slide) and a change
// asked for while one runs waits for it, then the shown screen moves straight to the top
// of that moment (screens pushed and popped in between never appear). A controller may be
// in the stack once; pushing one already in a stack, or a navigation controller, is
// refused (logged). Popping never removes the root.
// Appearance: while the navigation controller is on screen, the leaving top and the new
// one hear their calls (isMovingToParentViewController on a pushed one,
// isMovingFromParentViewController on a popped one); while it is not, nothing animates.
// A pushed controller hears didMoveToParentViewController(this) once it is shown (at once
// when nothing is on screen); a popped one willMoveToParentViewController(nullptr) at the
// pop and leaves the children once its view is off.
// Bar: the navigation bar shows the items of the stack's controllers (its back button
// pops). It sits under the status bar at the top of the window. A child's view fills the
// navigation controller's view when it extends under the top edge and the bar is
// translucent (or it includes opaque bars); otherwise it starts below the bar.
// Back swipe: interactivePopGestureRecognizer (a screen-edge pan from the left edge on the
// navigation controller's view) pops interactively: the top view follows the finger and
// the pop completes when the finger lifts past half the width or flicks right, else it is
// cancelled (the calls reverse, the stack is as before). Its delegate (this controller
// unless replaced) decides whether it may begin; it never begins at the root or during a
// transition, whatever the delegate says. When the delegate supplies an animator for the
// pop, the swipe starts an ordinary animated pop with it.
// Thread: main thread only.
class UINavigationController : public UIViewController, public UIGestureRecognizerDelegate {
public:
    using Controllers = std::vector<std::shared_ptr<UIViewController>>;

    UINavigationController();
    explicit UINavigationController(std::shared_ptr<UIViewController> root);
    ~UINavigationController() override;

    // --- Stack
    const Controllers& viewControllers() const { return stack_; }
    void setViewControllers(Controllers controllers, bool animated = false);
    std::shared_ptr<UIViewController> topViewController() const;
    // What is shown: the top, or the controller presented over the navigation controller.
    std::shared_ptr<UIViewController> visibleViewController() const;
    void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
    // The popped controller, or nullptr at the root.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    // The popped controllers, bottom first.
    Controllers popToRootViewControllerAnimated(bool animated);
    Controllers popToViewController(const std::shared_ptr<UIViewController>& controller,
                                    bool animated);
    // Whether a transition is running.
    bool isTransitioning() const { return transitioning_; }

    // --- Bar
    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // --- Back swipe
    const std::shared_ptr<UIScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer()
        const {
        return popGesture_;
    }

    // --- Delegate (held weakly, or a responder by pointer)
    void setDelegate(std::weak_ptr<UINavigationControllerDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    void clearDelegate() { delegate_.reset(); }
    UINavigationControllerDelegate* delegate() const { return delegate_.get(); }

    // --- UIViewController
    void loadView() override;
    UIViewController* childViewControllerForStatusBarHidden() const override;
    UIViewController* childViewControllerForStatusBarStyle() const override;
    // The default delegate's answer for the back swipe: more than one screen.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

    // --- For the kit
    void navigationBarBackButtonTapped();
    // Places the bar and the shown view (the navigation controller's view lays out).
    void layoutContent();
    // Whether the back swipe may begin now (more than one screen, no transition).
    bool canBeginInteractivePop() const;

private:
    void showTop(bool animated);
    void startTransition(bool animated, bool interactive);
    void finishTransition(const std::shared_ptr<UIViewController>& from,
                          const std::shared_ptr<UIViewController>& to, bool didComplete,
                          bool interactive, bool animated);
    void leaveStack(const std::shared_ptr<UIViewController>& controller);
    CGRect frameForChild(UIViewController& child, CGFloat* top, CGFloat* bottom) const;
    CGFloat statusBarHeight() const;
    void updateBarItems();
    void updateBottomBar();
    void handleEdgePan(UIGestureRecognizer& recognizer);
    void endInteractivePop(bool finish);

    Controllers stack_;
    std::shared_ptr<UIViewController> shown_;  // whose view is in the container
    Controllers leaving_;                      // popped, still shown or moving out
    Controllers arriving_;                     // pushed, not yet shown
    std::shared_ptr<UIView> container_;
    std::shared_ptr<UINavigationBar> navigationBar_;
    std::shared_ptr<UIScreenEdgePanGestureRecognizer> popGesture_;
    DelegateRef<UINavigationControllerDelegate> delegate_;
    bool transitioning_ = false;
    bool pending_ = false;  // the top changed during a transition
    bool pendingAnimated_ = false;
    bool hidingBar_ = false;  // an animated hide of the bar is running
    std::shared_ptr<UIViewControllerContextTransitioning> interactive_;
};
