/*
 * Runs a stack of screens under a navigation bar. Pushes, pops and replacements edit the stack
 * first, sort the affected controllers into the arriving and leaving lists, and then ask showTop
 * to bring the container into line. startTransition packs the move into a request whose callbacks
 * place the views, settle or undo the stack change and pick up work that waited. The back swipe
 * takes the same route, but the finger drives its progress and it can be cancelled. Layout keeps
 * its hands off the child view while a transition runs and is redone at the end. The state has no
 * lock and belongs to the main thread.
 */
#include "platform/uikit/UINavigationController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/Transitions.h"

// The stack and the screen shown. stack_ is the model; shown_ is the controller whose view
// is in the container. They differ only while a transition runs or waits:
//  (1) every change of the stack ends in showTop(), which starts a transition from shown_
//      to the top, or (during one) marks pending_ so that the transition's end starts the
//      next one;
//  (2) a pushed controller is in arriving_ until it has been shown (or popped unshown), a
//      popped one in leaving_ until its view is off (both are children meanwhile);
//  (3) shown_ changes when a transition starts, and back when it is cancelled.

namespace {

// Here it times only the end of a swipe: endInteractivePop scales it by the distance left.
constexpr NSTimeInterval kSlideDuration = 0.35;
// Share of the container's width by which the screen underneath starts to the left in a back
// swipe: 120 points in a container 400 wide.
constexpr CGFloat kSlideParallax = 0.3;
constexpr CGFloat kFlickVelocity = 300;  // points per second that finish a back swipe

// The navigation controller's view: lays out the bar and the shown view, and lets the back
// swipe begin only when a pop can.
class NavigationView : public UIView {
public:
    NavigationView(const CGRect& frame, UINavigationController* controller)
        : UIView(frame), controller_(controller) {}
    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (UINavigationController* c = controller_.get()) c->layoutContent();
    }
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override {
        UINavigationController* c = controller_.get();
        if (c && &recognizer == c->interactivePopGestureRecognizer().get())
            return c->canBeginInteractivePop();
        return UIView::gestureRecognizerShouldBegin(recognizer);
    }

private:
    // Checked for null at each use, because the view is shared and may outlive the controller it
    // was made for.
    ResponderRef<UINavigationController> controller_;
};

CGRect shifted(CGRect rect, CGFloat dx) {
    rect.origin.x += dx;
    return rect;
}

template <class V, class T>
bool contains(const V& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Does nothing when the value is absent, so callers need not look first. The value must not be a
// reference into the same list, since std::remove moves elements while it still compares; loops
// that erase therefore walk a copy.
template <class V, class T>
void erase(V& list, const T& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

// The bar and the gesture exist before any view is loaded, so both can be configured early. The
// screen's width is a first guess that layoutContent replaces.
UINavigationController::UINavigationController() {
    navigationBar_ = std::make_shared<UINavigationBar>(
        CGRect::make(0, 0, UIScreen::mainScreen()->bounds().size.width, UINavigationBar::kHeight));
    navigationBar_->setManagingController(this);
    popGesture_ = std::make_shared<UIScreenEdgePanGestureRecognizer>();
    popGesture_->setEdges(UIRectEdgeLeft);
    popGesture_->addTarget(this, &UINavigationController::handleEdgePan);
    popGesture_->setDelegate(this);
}

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root)
    : UINavigationController() {
    // No view is loaded yet, so showTop takes its settling path: the root hears
    // didMoveToParentViewController at once and its view is not created. A null root leaves the
    // stack empty.
    if (root) pushViewController(std::move(root), false);
}

UINavigationController::~UINavigationController() = default;

// --- Stack

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller,
                                                bool animated) {
    assertMainThread();
    if (!controller) return;
    if (controller->isKindOfClass<UINavigationController>()) {
        NSLog("UINavigationController: pushing a navigation controller is not supported");
        return;
    }
    // A popped controller stays a child while it waits in leaving_. Pushing it again then takes it
    // back instead of adding it as a child a second time.
    const bool returning = controller->parentPointer() == this && contains(leaving_, controller);
    if (contains(stack_, controller) ||
        (!returning && (controller->parentPointer() || controller->presentingViewController()))) {
        NSLog("UINavigationController: %s is already shown elsewhere and cannot be pushed",
              controller->className().c_str());
        return;
    }
    if (returning)
        erase(leaving_, controller);
    else
        addChildViewController(controller);
    stack_.push_back(controller);
    if (controller != shown_) arriving_.push_back(controller);
    showTop(animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    assertMainThread();
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    // Once out of arriving_, a controller popped before its push has ended is not told that it
    // arrived.
    erase(arriving_, popped);
    popped->willMoveToParentViewController(nullptr);
    leaving_.push_back(popped);
    showTop(animated);
    return popped;
}

UINavigationController::Controllers UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    assertMainThread();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) {
        NSLog("UINavigationController: cannot pop to a controller that is not in the stack");
        return {};
    }
    // Copied before the erase, which invalidates these iterators. With a stack of A, B, C, D,
    // popping to B returns C, D; popping to the current top returns an empty list and starts
    // nothing.
    Controllers popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (const auto& c : popped) {
        erase(arriving_, c);
        c->willMoveToParentViewController(nullptr);
        leaving_.push_back(c);
    }
    if (!popped.empty()) showTop(animated);
    return popped;
}

UINavigationController::Controllers UINavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.empty()) return {};
    // The argument refers to an element of stack_ itself. That holds because popToViewController
    // erases only behind it, which leaves the first element in place.
    return popToViewController(stack_.front(), animated);
}

// Replaces the whole stack, dropping nulls and repeats. With A, B on the stack, a request for A,
// C, C gives A, C: B goes to leaving_, C becomes a child and waits in arriving_, and A hears
// nothing. An empty list is accepted and empties the stack.
void UINavigationController::setViewControllers(Controllers controllers, bool animated) {
    assertMainThread();
    Controllers list;
    for (auto& c : controllers) {
        if (!c || contains(list, c)) continue;
        if (c->isKindOfClass<UINavigationController>() ||
            (c->parentPointer() != this && c->presentingViewController())) {
            NSLog("UINavigationController: %s cannot be in the stack", c->className().c_str());
            continue;
        }
        list.push_back(std::move(c));
    }
    // Both loops compare the new list with the old stack_, so stack_ may be replaced only after
    // them.
    for (const auto& old : stack_) {
        if (contains(list, old)) continue;
        erase(arriving_, old);
        old->willMoveToParentViewController(nullptr);
        leaving_.push_back(old);
    }
    for (const auto& c : list) {
        if (contains(stack_, c)) continue;
        if (c->parentPointer() == this && contains(leaving_, c))
            erase(leaving_, c);
        else
            addChildViewController(c);
        if (c != shown_) arriving_.push_back(c);
    }
    stack_ = std::move(list);
    showTop(animated);
}

// Ends a popped controller's stay. It remains a child if it was pushed back meanwhile, and is left
// alone if it has another parent by now. Its view is removed only when it sits directly in the
// container, so a view that has moved elsewhere is not pulled out.
void UINavigationController::leaveStack(const std::shared_ptr<UIViewController>& controller) {
    erase(leaving_, controller);
    if (contains(stack_, controller) || controller->parentPointer() != this) return;
    if (controller->viewIfLoaded() &&
        controller->viewIfLoaded()->superviewPointer() == container_.get())
        controller->viewIfLoaded()->removeFromSuperview();
    controller->removeFromParentViewController();
}

// (1)
void UINavigationController::showTop(bool animated) {
    if (transitioning_) {
        // Changes made during a transition fold into one follow-up, and the last caller's animated
        // flag wins: an animated push followed by an unanimated pop continues without animation.
        pending_ = true;
        pendingAnimated_ = animated;
        return;
    }
    auto top = topViewController();
    // Without a loaded view there is nothing to move, and loadView will show whatever is on top by
    // then. The top can also equal shown_ when changes cancelled each other out, such as a push
    // and a pop during one transition.
    if (!isViewLoaded() || top == shown_) {
        // Nothing to move: settle who arrived and who left (2).
        for (const auto& c : Controllers(leaving_)) {
            if (c != shown_) leaveStack(c);
        }
        // Walks a copy because each pass erases from arriving_. The entry goes before the call, so
        // a controller that changes the stack from its callback does not find itself still listed.
        for (const auto& c : Controllers(arriving_)) {
            erase(arriving_, c);
            c->didMoveToParentViewController(this);
        }
        if (isViewLoaded()) {
            updateBarItems();
            layoutContent();
        }
        updateBottomBar();
        return;
    }
    startTransition(animated, false);
}

// Expects the stack to be changed already, shown_ still to be the old screen, and no transition to
// be running. It gathers everything in a request, switches the state over and hands the request to
// Transitions::run; the rest happens in the callbacks.
void UINavigationController::startTransition(bool animated, bool interactive) {
    auto from = shown_;
    auto to = topViewController();
    // Off screen the move still goes through the transition code, but without animation or
    // appearance calls.
    const bool visible = isVisible() && view()->window() != nullptr;
    animated = animated && visible;
    // Controllers popped before they were ever shown go at once (2).
    for (const auto& c : Controllers(leaving_)) {
        // The outgoing controller is spared because its view is still needed for the move; done
        // lets it go.
        if (c != from) leaveStack(c);
    }
    // Reached when setViewControllers empties the stack, since pops keep the root. No transition
    // runs, so the old view comes off here, and shown_ is cleared before its controller leaves.
    if (!to) {
        if (from && from->viewIfLoaded()) from->viewIfLoaded()->removeFromSuperview();
        shown_ = nullptr;
        if (from) leaveStack(from);
        updateBarItems();
        return;
    }
    // The direction follows from whether the new top is new to the stack. Replacing A, B, C by A,
    // D counts as a push of D, replacing it by A, B as a pop.
    const bool push = contains(arriving_, to);
    const auto op = push ? UINavigationControllerOperationPush : UINavigationControllerOperationPop;
    // Controllers put under the top without being shown have arrived (2).
    for (const auto& c : Controllers(arriving_)) {
        if (c == to) continue;
        erase(arriving_, c);
        c->didMoveToParentViewController(this);
    }

    detail::TransitionRequest r;
    r.container = container_;
    r.from = from;
    r.to = to;
    r.fromView = from ? from->view() : nullptr;
    r.toView = to->view();
    r.fromInitial = r.fromFinal = r.fromView ? r.fromView->frame() : CGRectZero;
    CGFloat top = 0, bottom = 0;
    r.toFinal = frameForChild(*to, &top, &bottom);
    r.animated = animated;
    r.interactive = interactive;
    r.appearance = visible;
    if (animated) {
        // The delegate is not asked for an interactive pop: handleEdgePan has already asked and
        // got no animator.
        if (!interactive) {
            if (auto delegate = delegate_.lock())
                r.animator = delegate->navigationControllerAnimationControllerForOperation(
                    *this, op, from, to);
        }
        if (!r.animator) r.animator = detail::Transitions::slide(push);
    }
    // Set before run so that code called during the transition can read them; done clears both.
    // The outgoing controller counts as leaving only if it is off the stack, which is not so when
    // it is merely covered by a push.
    to->setMovingToParent(push);
    if (from) from->setMovingFromParent(!contains(stack_, from));
    to->setLayoutGuides(top, bottom);

    // The callbacks hold this reference rather than an owning pointer, so a running transition
    // does not keep the navigation controller alive; each one checks it first.
    ResponderRef<UINavigationController> self(this);
    auto fromView = r.fromView;
    auto toView = r.toView;
    const CGRect fromStart = r.fromInitial, toEnd = r.toFinal;
    r.willStart = [self, to, animated, interactive, fromView, toView, fromStart, toEnd] {
        UINavigationController* nav = self.get();
        if (!nav) return;
        nav->updateBarItems();
        if (interactive) {
            nav->container_->insertSubviewBelowSubview(toView, fromView.get());
            const CGFloat w = nav->container_->bounds().size.width;
            // The starting frames must take effect at once, or an enclosing animation would slide
            // the views to where the swipe begins.
            UIView::performWithoutAnimation([&] {
                toView->setFrame(shifted(toEnd, -w * kSlideParallax));
                fromView->setFrame(fromStart);
            });
        }
        if (auto delegate = nav->delegate_.lock())
            delegate->navigationControllerWillShowViewController(*nav, to, animated);
    };
    if (interactive) {
        auto container = container_;
        // Maps progress to positions. In a container 400 wide at p = 0.5 the top view is 200
        // points to the right and the lower one 60 to the left of its final place; at p = 1 the
        // first is just off screen and the second is home.
        r.onUpdate = [container, fromView, toView, fromStart, toEnd](double p) {
            const CGFloat w = container->bounds().size.width;
            fromView->setFrame(shifted(fromStart, w * p));
            toView->setFrame(shifted(toEnd, -w * kSlideParallax * (1 - p)));
        };
    }
    r.finish = [self, from, to, interactive, animated](bool didComplete) {
        if (UINavigationController* nav = self.get())
            nav->finishTransition(from, to, didComplete, interactive, animated);
    };
    // Bookkeeping after the views are settled. It compares against shown_, so finishTransition
    // must already have put shown_ back after a cancel.
    r.done = [self, from, to, animated](bool didComplete) {
        UINavigationController* nav = self.get();
        if (!nav) return;
        // The controllers and the delegate called below may drop the last owner of this navigation
        // controller; this keeps it alive to the end of the callback.
        auto keep = nav->sharedFromThis<UINavigationController>();
        to->setMovingToParent(false);
        if (from) from->setMovingFromParent(false);
        // Both tests matter: a controller popped during its own push is in neither list and hears
        // no arrival.
        if (didComplete && contains(nav->arriving_, to) && contains(nav->stack_, to)) {
            erase(nav->arriving_, to);
            to->didMoveToParentViewController(nav);
        }
        for (const auto& c : Controllers(nav->leaving_)) {
            if (c != nav->shown_) nav->leaveStack(c);
        }
        // Cleared before the delegate is called, so a push or pop made from its did-show call
        // starts at once instead of being queued.
        nav->transitioning_ = false;
        nav->interactive_.reset();
        if (didComplete) {
            if (auto delegate = nav->delegate_.lock())
                delegate->navigationControllerDidShowViewController(*nav, to, animated);
        }
        nav->setNeedsStatusBarAppearanceUpdate();
        nav->updateBottomBar();
        nav->layoutContent();
        // Runs what was asked for meanwhile. If the delegate has just started a transition itself,
        // startTransition has cleared pending_ and set shown_ to the top, so nothing is started
        // twice.
        if (nav->pending_ || nav->topViewController() != nav->shown_) {
            nav->pending_ = false;
            nav->showTop(nav->pendingAnimated_);
        }
    };

    // This state must be in place before run. A transition may complete inside that call, and a
    // flag set afterwards would stay true and block every later change.
    transitioning_ = true;
    pending_ = false;
    shown_ = to;  // (3)
    auto context = detail::Transitions::run(std::move(r));
    // If run has already completed, done has reset interactive_, and storing the context now would
    // leave a finished one behind.
    if (interactive && !context->isComplete()) interactive_ = context;
}

void UINavigationController::finishTransition(const std::shared_ptr<UIViewController>& from,
                                              const std::shared_ptr<UIViewController>& to,
                                              bool didComplete, bool, bool) {
    if (didComplete) {
        if (from && from != to && from->viewIfLoaded() &&
            from->viewIfLoaded()->superviewPointer() == container_.get())
            from->viewIfLoaded()->removeFromSuperview();
        return;
    }
    // Cancelled: the from-controller stays on top (3).
    if (to != from && to->viewIfLoaded() &&
        to->viewIfLoaded()->superviewPointer() == container_.get())
        to->viewIfLoaded()->removeFromSuperview();
    shown_ = from;
    if (from) {
        // Whether the old screen is still in the stack tells which operation was cancelled. With
        // A, B, a swipe leaves A in the stack and B in leaving_, and cancelling puts B back. A
        // cancelled push of B over A finds A in the stack and moves B to leaving_, where done
        // picks it up.
        auto it = std::find(stack_.begin(), stack_.end(), from);
        if (it == stack_.end()) {  // a cancelled pop: the screen comes back
            erase(leaving_, from);
            stack_.push_back(from);
        } else {  // a cancelled push: what was pushed over it leaves
            for (auto above = it + 1; above != stack_.end(); ++above) {
                erase(arriving_, *above);
                (*above)->willMoveToParentViewController(nullptr);
                leaving_.push_back(*above);
            }
            stack_.erase(it + 1, stack_.end());
        }
        // The old screen is the top again, so no queued change is left to run.
        pending_ = false;
    }
    if (from && from->viewIfLoaded()) {
        // The swipe has shifted this view, so its frame is computed afresh. The guide lengths are
        // dropped here, because layoutContent sets them when done calls it.
        CGFloat top = 0, bottom = 0;
        from->viewIfLoaded()->setFrame(frameForChild(*from, &top, &bottom));
    }
    updateBarItems();
}

// --- Bar

bool UINavigationController::isNavigationBarHidden() const {
    // A bar that is still sliding out already counts as hidden, so layout gives its space to the
    // child during the animation.
    return navigationBar_->isHidden() || hidingBar_;
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    assertMainThread();
    if (hidden == isNavigationBarHidden()) return;
    if (!isViewLoaded() || !animated || !isVisible()) {
        // Also calls off a running hide, whose completion returns when it finds the flag cleared.
        hidingBar_ = false;
        navigationBar_->setHidden(hidden);
        if (isViewLoaded()) layoutContent();
        return;
    }
    ResponderRef<UINavigationController> self(this);
    if (hidden) {
        // Set before the animation so that layoutContent inside it moves the bar above the top
        // edge. The bar is really hidden only at the end, or it would vanish without sliding.
        hidingBar_ = true;
        UIView::animateWithDuration(
            UINavigationControllerHideShowBarDuration,
            [self] {
                if (UINavigationController* nav = self.get()) nav->layoutContent();
            },
            [self](bool) {
                UINavigationController* nav = self.get();
                if (!nav || !nav->hidingBar_) return;
                nav->hidingBar_ = false;
                nav->navigationBar_->setHidden(true);
            });
        return;
    }
    hidingBar_ = false;
    const CGRect onScreen = navigationBar_->frame();
    // Puts the bar just above the view and makes it visible without animation, which gives the
    // slide below its starting point.
    UIView::performWithoutAnimation([&] {
        navigationBar_->setFrame(CGRect::make(0, -UINavigationBar::kHeight, onScreen.size.width,
                                              UINavigationBar::kHeight));
        navigationBar_->setHidden(false);
    });
    UIView::animateWithDuration(UINavigationControllerHideShowBarDuration, [self] {
        if (UINavigationController* nav = self.get()) nav->layoutContent();
    });
}

// Hands over the full list, bottom first, so the same call serves a push, a replaced stack and a
// cancelled swipe.
void UINavigationController::updateBarItems() {
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (const auto& c : stack_) items.push_back(c->navigationItem());
    navigationBar_->setItemsFromController(std::move(items));
    if (isViewLoaded()) navigationBar_->layoutIfNeeded();
}

void UINavigationController::navigationBarBackButtonTapped() {
    if (transitioning_) return;  // the platform takes no taps while screens move
    popViewControllerAnimated(true);
}

void UINavigationController::updateBottomBar() {
    auto tabs = tabBarController();
    if (!tabs) return;
    bool hide = false;
    // Starts above the root, whose own wish is ignored. One controller that wants the bar hidden
    // keeps it hidden even when covered: if B asks for it in A, B, C, the tab bar returns only
    // once B is gone.
    for (size_t i = 1; i < stack_.size(); ++i) hide = hide || stack_[i]->hidesBottomBarWhenPushed();
    tabs->setTabBarHiddenByPush(hide);
}

// --- Layout

CGFloat UINavigationController::statusBarHeight() const {
    const CGFloat height = UIApplication::sharedApplication()->statusBarFrame().size.height;
    if (height <= 0 || !viewIfLoaded()) return height > 0 ? height : 0;
    const auto& view = viewIfLoaded();
    if (view->window()) {
        const CGPoint origin = view->convertPointToView(CGPoint{0, 0}, nullptr);
        if (origin.y >= height) return 0;
    }
    return height;
}

// Returns the child's frame and, through top and bottom, how much of it the bars cover. Taking a
// status bar of 20 and a navigation bar of 44: a child extending under the bar gets y = 0 and top
// = 64, one below it y = 64 and top = 0, and with the bar hidden y = 0 and top = 20.
CGRect UINavigationController::frameForChild(UIViewController& child, CGFloat* top,
                                             CGFloat* bottom) const {
    const CGRect b = viewIfLoaded() ? viewIfLoaded()->bounds() : UIScreen::mainScreen()->bounds();
    const CGFloat status = statusBarHeight();
    const bool barShown = !isNavigationBarHidden();
    const CGFloat barBottom = status + (barShown ? UINavigationBar::kHeight : 0);
    const bool underTop =
        (child.edgesForExtendedLayout() & UIRectEdgeTop) &&
        (navigationBar_->isTranslucent() || child.extendedLayoutIncludesOpaqueBars());
    const CGFloat y = barShown && !underTop ? barBottom : 0;
    *top = std::max<CGFloat>(0, (barShown ? barBottom : status) - y);
    const CGFloat ownBottom = bottomLayoutGuideLength();
    CGFloat height = b.size.height - y;
    // A child reaching under the bottom edge keeps the full height and learns the covered length;
    // otherwise the height shrinks by it and nothing is covered.
    if (child.edgesForExtendedLayout() & UIRectEdgeBottom) {
        *bottom = ownBottom;
    } else {
        height -= ownBottom;
        *bottom = 0;
    }
    return CGRect::make(0, y, b.size.width, std::max<CGFloat>(0, height));
}

void UINavigationController::layoutContent() {
    const auto& view = viewIfLoaded();
    if (!view) return;
    const CGRect b = view->bounds();
    container_->setFrame(b);
    const CGFloat status = statusBarHeight();
    navigationBar_->setBackgroundExtension(status);
    const bool barShown = !isNavigationBarHidden();
    navigationBar_->setFrame(CGRect::make(0, barShown ? status : -UINavigationBar::kHeight,
                                          b.size.width, UINavigationBar::kHeight));
    // The transition owns the child frames while it runs, and setting them here would make a
    // moving view jump. The bar and container are still placed.
    if (transitioning_ || !shown_) return;
    if (const auto& shownView = shown_->viewIfLoaded()) {
        CGFloat top = 0, bottom = 0;
        shownView->setFrame(frameForChild(*shown_, &top, &bottom));
        shown_->setLayoutGuides(top, bottom);
    }
}

void UINavigationController::loadView() {
    auto view = std::make_shared<NavigationView>(UIScreen::mainScreen()->bounds(), this);
    container_ = std::make_shared<UIView>(view->bounds());
    container_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
    // Added before the bar, so that the bar is drawn over the screens.
    view->addSubview(container_);
    navigationBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view->addSubview(navigationBar_);
    view->addGestureRecognizer(popGesture_);
    // Must precede the calls at the end, since layoutContent returns at once while no view is
    // loaded.
    setView(view);
    // The top goes in directly, without a transition. Its arrival was already reported by showTop
    // when it was pushed.
    if (auto top = topViewController()) {
        shown_ = top;
        container_->addSubview(top->view());
    }
    updateBarItems();
    layoutContent();
}

// --- Status bar

UIViewController* UINavigationController::childViewControllerForStatusBarHidden() const {
    // shown_ changes as a transition starts, so the incoming screen decides from then on, and the
    // old one again after a cancel.
    return shown_.get();
}

UIViewController* UINavigationController::childViewControllerForStatusBarStyle() const {
    return shown_.get();
}

// --- Back swipe

bool UINavigationController::canBeginInteractivePop() const {
    // The last test makes sure that the view under the finger really belongs to the top of the
    // stack.
    return stack_.size() > 1 && !transitioning_ && isViewLoaded() && shown_ == stack_.back();
}

bool UINavigationController::gestureRecognizerShouldBegin(UIGestureRecognizer&) {
    return stack_.size() > 1;
}

void UINavigationController::handleEdgePan(UIGestureRecognizer& recognizer) {
    auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
    const auto& view = viewIfLoaded();
    if (!view) return;
    // At least 1, because the translation is divided by it.
    const CGFloat width = std::max<CGFloat>(1, view->bounds().size.width);
    switch (recognizer.state()) {
        case UIGestureRecognizerStateBegan: {
            // Checked again although the view has asked before, since the stack may have changed
            // by the time the gesture begins.
            if (!canBeginInteractivePop()) return;
            auto from = stack_.back();
            auto to = stack_[stack_.size() - 2];
            if (auto delegate = delegate_.lock()) {
                // The answer only decides between an ordinary and an interactive pop.
                // startTransition asks again for the animator it uses, so a delegate can be asked
                // twice for one swipe.
                if (delegate->navigationControllerAnimationControllerForOperation(
                        *this, UINavigationControllerOperationPop, from, to)) {
                    popViewControllerAnimated(true);  // the delegate's animator, not interactive
                    return;
                }
            }
            // The same steps as popViewControllerAnimated, except that startTransition is called
            // directly, because showTop always asks for a transition that is not interactive.
            stack_.pop_back();
            erase(arriving_, from);
            from->willMoveToParentViewController(nullptr);
            leaving_.push_back(from);
            startTransition(true, true);
            if (interactive_)
                interactive_->updateInteractiveTransition(pan.translationInView(view.get()).x /
                                                          width);
            return;
        }
        case UIGestureRecognizerStateChanged:
            if (interactive_)
                interactive_->updateInteractiveTransition(pan.translationInView(view.get()).x /
                                                          width);
            return;
        case UIGestureRecognizerStateEnded: {
            if (!interactive_) return;
            const double p = interactive_->percentComplete();
            const CGFloat velocity = pan.velocityInView(view.get()).x;
            // Speed outweighs distance. At 30 percent a flick of 350 points per second finishes
            // the pop; at 60 percent a slow lift finishes it too, but a flick of 400 back to the
            // left cancels it.
            endInteractivePop(velocity > kFlickVelocity || (p > 0.5 && velocity > -kFlickVelocity));
            return;
        }
        case UIGestureRecognizerStateCancelled:
        case UIGestureRecognizerStateFailed:
            endInteractivePop(false);
            return;
        default:
            return;
    }
}

void UINavigationController::endInteractivePop(bool finish) {
    // A local owner, needed because done resets interactive_ while the animation's callbacks still
    // use the context.
    auto context = interactive_;
    if (!context || context->isComplete()) return;
    const double p = context->percentComplete();
    if (finish)
        context->finishInteractiveTransition();
    else
        context->cancelInteractiveTransition();
    auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
    if (auto coordinator = to ? to->transitionCoordinator() : nullptr)
        coordinator->interactionDidEnd();
    const double target = finish ? 1 : 0;
    // Only the remaining distance is paid for: from 60 percent, finishing takes 0.35 * 0.4 = 0.14
    // seconds and cancelling 0.21. Close to the target the floor of 0.05 applies.
    const NSTimeInterval duration = std::max(0.05, kSlideDuration * std::fabs(target - p));
    // Setting the progress to its target inside the block animates the frames that onUpdate
    // assigns. completeTransition waits for the end, so the views are not taken out while still
    // moving.
    UIView::animateWithDuration(
        duration, 0, UIViewAnimationOptionCurveEaseOut,
        [context, target] { context->updateInteractiveTransition(target); },
        [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
}
