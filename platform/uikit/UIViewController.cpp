/*
 * Implements screen controllers that build their view on demand, hand appearance calls down a tree
 * of children, and cover one another over a whole window. Presenting and dismissing each have two
 * halves: the public call finds a window and enqueues a request, and presentNow or dismissNow
 * checks the situation again, fills a TransitionRequest and gives it to detail::Transitions::run,
 * whose finish callback updates the links and whose done callback lets the queue go on.
 * Presentation links sit on root ancestors, so a call on a nested child acts for its whole
 * container tree. Before calling overridable hooks, several methods take a shared reference to the
 * controller, so a hook that drops the last outside owner cannot destroy it midway.
 */
#include "platform/uikit/UIViewController.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/Transitions.h"

// How presentations work. A presentation is kept on the outermost container of the
// controller asked to present (the presenter):
//  (1) presenter->presented_ holds the presented controller strongly; the presented one
//      points back with presenting_ and keeps the container view it sits in (a full-window
//      view added on top of the window) and the window.
//  (2) Once a presentation has ended, the presenter's view is out of the window (it is
//      covered whole); hiddenViewSuperview_ says where it goes back. A dismissal puts it
//      back (below the dismissed container) before anything moves, and again at the end
//      in case an animator moved it into its container.
//  (3) Presentations and dismissals of one window run one at a time (a TransitionQueue
//      kept on the window); a request is checked when it runs, not when it is made.

namespace {

// Created on first use and not deleted, so it can be reached during static initialization and at
// exit. It starts as an empty function, which setLayoutGuides tests before calling.
UIViewController::ScrollViewInsetAdjuster& insetAdjuster() {
    static auto* adjuster = new UIViewController::ScrollViewInsetAdjuster;
    return *adjuster;
}

// The address of the static key, not its value, identifies the entry on the window. The first
// request creates the queue; later ones for the same window get the same object. Callers receive
// their own shared reference, so the queue outlives a window that goes away during the call.
std::shared_ptr<detail::TransitionQueue> presentationQueue(UIWindow& window) {
    static const char key = 0;
    if (auto* queue = window.associatedObjectAs<std::shared_ptr<detail::TransitionQueue>>(&key))
        return *queue;
    auto queue = std::make_shared<detail::TransitionQueue>();
    window.setAssociatedObject(&key, queue);
    return queue;
}

// presentViewController builds its log message before the controller has been checked for null,
// hence the null case.
std::string describeController(const UIViewController* controller) {
    return controller ? controller->className() : std::string("nothing");
}

// Marks the views of every controller shown from root for layout (the status bar moved).
void relayout(UIViewController* root) {
    // Uses viewIfLoaded, so moving the status bar does not load the views of controllers that have
    // not been shown yet.
    if (!root) return;
    if (const auto& view = root->viewIfLoaded()) view->setNeedsLayout();
    for (const auto& child : root->childViewControllers()) relayout(child.get());
    relayout(root->presentedViewController().get());
}

}  // namespace

// An empty name makes loadView look for a layout file named after the class.
UIViewController::UIViewController() : UIViewController(std::string()) {}

UIViewController::UIViewController(std::string nibName) : nibName_(std::move(nibName)) {
    assertMainThread();
    // The observer holds a weak reference because the destructor is what unregisters it: a strong
    // one would keep the controller alive through its own registration. No shared pointer to this
    // exists yet during construction either.
    ResponderRef<UIViewController> self(this);
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [self](const NSNotification&) {
            if (UIViewController* c = self.get()) {
                // An override may release the last owner of the controller; this keeps it alive
                // until the call returns.
                auto keep = c->sharedFromThis<UIViewController>();
                c->didReceiveMemoryWarning();
            }
        },
        UIApplicationDidReceiveMemoryWarningNotification);
}

UIViewController::~UIViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // A presenter that goes while presenting takes what it presents off the screen.
    for (auto c = presented_; c; c = c->presented_) {
        // Follows the chain upwards, so with A presenting B and B presenting C, the end of A takes
        // the containers of both B and C off the window. The loop variable is a shared pointer and
        // keeps each controller alive while its successor is read.
        if (c->presentationContainer_) c->presentationContainer_->removeFromSuperview();
    }
    // Children can live on through other owners, and must then no longer name this controller as
    // their parent.
    for (const auto& child : children_) child->parent_ = nullptr;
}

// Takes the dynamic type, so a subclass gets its own name, and falls back to the mangled name if
// demangling fails. The search for "::" starts at the first '<' and goes backwards, which keeps
// template arguments whole: "ns::Box<ns::Item>" becomes "Box<ns::Item>", not "Item>". Without a
// '<' it starts at the end of the string.
std::string UIViewController::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle allocates its result with malloc; the text has been copied into name by now,
    // and free accepts null.
    std::free(demangled);
    const size_t angle = name.find('<');
    const size_t colons = name.rfind("::", angle);
    if (colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

// --- The view

const std::shared_ptr<UIView>& UIViewController::view() {
    assertMainThread();
    // viewDidLoad runs after view_ is set, so it may call view() freely. A loadView override must
    // not call view() before it has set one: view_ would still be null and loading would start
    // again without end.
    if (!view_) {
        auto keep = sharedFromThis<UIViewController>();
        loadView();
        // An override of loadView may return without setting a view; callers still get a non-null
        // one.
        if (!view_) setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
        viewDidLoad();
    }
    return view_;
}

// After setView(nullptr) the next view() loads again and viewDidLoad runs a second time.
void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view == view_) return;
    // The old view is detached only if it still points here; another controller may have taken it
    // over in the meantime.
    if (view_ && view_->viewControllerResponder() == this)
        view_->setViewControllerResponder(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewControllerResponder(this);
}

void UIViewController::loadView() {
    const std::string name = nibName_.empty() ? className() : nibName_;
    if (UINib::hasLayout(name)) {
        auto topLevel = UINib::loadNibNamed(name, this);
        // Building the file may already have called setView through its owner; the first top-level
        // view is used only if that did not happen.
        if (!view_ && !topLevel.empty()) setView(topLevel.front());
    } else if (!nibName_.empty()) {
        // Only a name given explicitly is worth a message. Having no layout file named after the
        // class is the normal case for controllers that build their view in code.
        NSLog("UIViewController: no layout file named \"%s\" for %s; using a plain view",
              nibName_.c_str(), className().c_str());
    }
    if (!view_) setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
}

// --- Appearance

bool UIViewController::isVisible() const {
    // Disappearing counts as not visible. That lets beginAppearanceTransition(true) be accepted
    // halfway through a disappearance, which is how a cancelled transition turns back.
    return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
}

// Works on a copy of the children, since the hooks may add or remove some. Children whose view is
// not loaded, or sits outside this view, are passed over.
void UIViewController::forwardAppearance(const std::function<void(UIViewController&)>& call) {
    if (!shouldAutomaticallyForwardAppearanceMethods() || !view_) return;
    auto children = children_;
    for (const auto& child : children) {
        const auto& childView = child->viewIfLoaded();
        if (childView && childView->isDescendantOfView(view_.get())) call(*child);
    }
}

// Moves the state before calling the hook, so a repeated call in the same direction, even from
// inside the hook, does nothing. Children apply the same test to their own state, so one that was
// already told does not hear it twice. The animated flag is stored for the matching did-call.
void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    assertMainThread();
    auto keep = sharedFromThis<UIViewController>();
    if (isAppearing) {
        if (isVisible()) return;
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        // Loads the view first, so viewDidLoad comes before viewWillAppear and forwardAppearance
        // has a view to compare the children with.
        view();
        viewWillAppear(animated);
        forwardAppearance(
            [animated](UIViewController& c) { c.beginAppearanceTransition(true, animated); });
    } else {
        if (!isVisible()) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
        forwardAppearance(
            [animated](UIViewController& c) { c.beginAppearanceTransition(false, animated); });
    }
}

// Completes whichever direction was begun last. From a settled state it returns without
// forwarding, so an unmatched end has no effect; a child added after the begin is likewise still
// Disappeared and ignores the forwarded call.
void UIViewController::endAppearanceTransition() {
    assertMainThread();
    auto keep = sharedFromThis<UIViewController>();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    forwardAppearance([](UIViewController& c) { c.endAppearanceTransition(); });
}

// --- Titles and bar items

void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // Items that do not exist yet are not created for this; they take title_ when they are first
    // asked for.
    if (navigationItem_) navigationItem_->setTitle(title_);
    if (tabBarItem_) tabBarItem_->setTitle(title_);
}

const std::shared_ptr<UINavigationItem>& UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>(title_);
    return navigationItem_;
}

const std::shared_ptr<UITabBarItem>& UIViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<UITabBarItem>(title_, nullptr, 0);
    return tabBarItem_;
}

void UIViewController::setTabBarItem(std::shared_ptr<UITabBarItem> item) {
    // Passing nullptr drops the item, and the next tabBarItem() makes a fresh one from the title.
    tabBarItem_ = std::move(item);
    if (auto tabs = tabBarController()) tabs->viewControllerTabBarItemsChanged();
}

// --- Containment

std::shared_ptr<UIViewController> UIViewController::parentViewController() const {
    return parent_.lock();
}

UIViewController* UIViewController::rootAncestor() {
    UIViewController* c = this;
    while (UIViewController* p = c->parent_.get()) c = p;
    return c;
}

const UIViewController* UIViewController::rootAncestor() const {
    // The walk changes nothing, so casting const away just shares the loop; the result is const
    // again for the caller.
    return const_cast<UIViewController*>(this)->rootAncestor();
}

void UIViewController::addChildViewController(std::shared_ptr<UIViewController> child) {
    assertMainThread();
    if (!child || child.get() == this || child->parent_.get() == this) return;
    // Refuses a child that is one of this controller's ancestors. Such a link would close a ring,
    // and the loops that follow parent_ upwards, rootAncestor among them, would not end.
    for (UIViewController* a = this; a; a = a->parent_.get()) {
        if (a == child.get()) {
            NSLog("UIViewController: %s cannot become a child of its own descendant %s",
                  child->className().c_str(), className().c_str());
            return;
        }
    }
    // Presentation links belong to outermost containers. A presented controller given a parent
    // would stop being its own root ancestor, and lookups from it would miss its presenting_ link.
    if (child->presenting_) {
        NSLog("UIViewController: %s is presented and cannot become a child of %s",
              child->className().c_str(), className().c_str());
        return;
    }
    // The old parent gives up its strong reference here; the by-value parameter keeps the child
    // alive. The child hears didMoveToParentViewController(nullptr) before it hears of the new
    // parent.
    if (child->parent_) child->removeFromParentViewController();
    // Called before the links change, so parentViewController() is still nullptr inside the hook.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = ResponderRef<UIViewController>(this);
}

void UIViewController::removeFromParentViewController() {
    assertMainThread();
    UIViewController* parent = parent_.get();
    if (!parent) return;
    auto& siblings = parent->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& c) { return c.get() == this; });
    // Takes over the parent's reference before the erase. Without it, erasing could destroy this
    // controller while the rest of the method still uses it.
    std::shared_ptr<UIViewController> keep;
    if (it != siblings.end()) {
        keep = std::move(*it);
        siblings.erase(it);
    }
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

void UIViewController::transitionFromViewController(const std::shared_ptr<UIViewController>& from,
                                                    const std::shared_ptr<UIViewController>& to,
                                                    NSTimeInterval duration, unsigned options,
                                                    std::function<void()> animations,
                                                    std::function<void(bool finished)> completion) {
    assertMainThread();
    if (!from || !to || from->parent_.get() != this || to->parent_.get() != this) {
        NSLog("UIViewController: %s can only swap two of its own children", className().c_str());
        return;
    }
    auto superview = from->view()->superview();
    if (!superview) {
        NSLog("UIViewController: the view of %s is in no superview", from->className().c_str());
        return;
    }
    // Read once and captured, so the end calls match the begin calls even if this controller's own
    // visibility changes during the animation.
    const bool visible = isVisible();
    const bool animated = duration > 0;
    // Otherwise the incoming child's viewDidLoad would run between the outgoing one's
    // will-disappear and its own will-appear.
    to->view();  // loaded before anything is called
    if (visible) {
        from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    superview->addSubview(to->view());
    UIView::animateWithDuration(
        duration, 0, options, std::move(animations),
        [from, to, visible, completion = std::move(completion)](bool finished) {
            // Reads view_ at completion time rather than calling view(), which would load a new
            // view if the old one was dropped during the animation. The view leaves before the
            // did-calls run.
            if (from->view_) from->view_->removeFromSuperview();
            if (visible) {
                from->endAppearanceTransition();
                to->endAppearanceTransition();
            }
            if (completion) completion(finished);
        });
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Starts at the parent, so a navigation controller does not find itself. The walk passes
    // through containers of other kinds.
    for (UIViewController* p = parent_.get(); p; p = p->parent_.get()) {
        if (auto* nav = dynamic_cast<UINavigationController*>(p))
            return nav->sharedFromThis<UINavigationController>();
    }
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
    // For a screen in a navigation controller inside a tab bar controller, the first step finds
    // the navigation controller, fails the cast, and the second returns the tab bar controller.
    for (UIViewController* p = parent_.get(); p; p = p->parent_.get()) {
        if (auto* tabs = dynamic_cast<UITabBarController*>(p))
            return tabs->sharedFromThis<UITabBarController>();
    }
    return nullptr;
}

// --- Presentation

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    // The link is kept on the root ancestor, so a nested child gives the same answer as its
    // outermost container.
    return rootAncestor()->presented_;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    return rootAncestor()->presenting_.lock();
}

std::shared_ptr<UIViewControllerTransitionCoordinator> UIViewController::transitionCoordinator()
    const {
    // The controller's own coordinator wins; otherwise the nearest ancestor's is used, so a child
    // can animate along with its container's transition.
    for (const UIViewController* c = this; c; c = c->parent_.get()) {
        if (c->coordinator_) return c->coordinator_;
    }
    return nullptr;
}

namespace {

// The window a presentation from this presenter happens in: its view's, or (while its view
// is covered by what it presents) the window of its presentation.
std::shared_ptr<UIWindow> presentationWindowOf(UIViewController* presenter) {
    if (const auto& view = presenter->viewIfLoaded()) {
        if (auto window = view->window()) return window;
    }
    if (auto presented = presenter->presentedViewController()) {
        if (const auto& view = presented->viewIfLoaded()) return view->window();
    }
    if (auto presenting = presenter->presentingViewController())
        return presentationWindowOf(presenting->rootAncestor());
    return nullptr;
}

}  // namespace

void UIViewController::presentViewController(std::shared_ptr<UIViewController> controller,
                                             bool animated, std::function<void()> completion) {
    assertMainThread();
    // This window serves to choose the queue and to refuse hopeless requests early. presentNow
    // looks it up again, because requests ahead in the queue may change what is on screen.
    auto window = presentationWindowOf(rootAncestor());
    if (!window) {
        NSLog(
            "UIViewController: attempt to present %s on %s, whose view is not in the window "
            "hierarchy",
            describeController(controller.get()).c_str(), className().c_str());
        return;
    }
    // The queued closure owns both controllers, so they survive until their turn.
    auto self = sharedFromThis<UIViewController>();
    presentationQueue(*window)->enqueue(
        [self, controller, animated, completion](const std::function<void()>& done) {
            self->presentNow(controller, animated, completion, done);
        });
}

// Each way out has to reach done, directly on a refusal or through r.done, or the window's later
// requests would stay waiting. Refusals do not run the completion. The presenter is looked up now,
// since the receiver may have changed parents while the request waited.
void UIViewController::presentNow(std::shared_ptr<UIViewController> controller, bool animated,
                                  std::function<void()> completion,
                                  const std::function<void()>& done) {
    auto presenter = rootAncestor()->sharedFromThis<UIViewController>();
    if (!controller) return done();
    if (presenter->presented_) {
        NSLog("UIViewController: attempt to present %s on %s, which is already presenting %s",
              controller->className().c_str(), presenter->className().c_str(),
              presenter->presented_->className().c_str());
        return done();
    }
    const auto& controllerView = controller->viewIfLoaded();
    bool below = false;  // the controller presents the presenter, directly or not
    // Climbs from the presenter through presenting_. If A presents B and B is asked to present A,
    // the walk sees B, then A, and refuses; a controller asked to present itself is caught at the
    // first step.
    for (UIViewController* c = presenter.get(); c && !below; c = c->presenting_.get())
        below = c == controller.get();
    if (below || controller->parent_ || controller->presenting_ || controller->presented_ ||
        (controllerView && controllerView->window())) {
        NSLog("UIViewController: %s is already shown and cannot be presented by %s",
              controller->className().c_str(), presenter->className().c_str());
        return done();
    }
    // Reads view_ instead of view(), so a request that will be refused does not load the
    // presenter's view.
    std::shared_ptr<UIWindow> window =
        presenter->view_ ? presenter->view_->window() : std::shared_ptr<UIWindow>();
    if (!window) {
        NSLog(
            "UIViewController: attempt to present %s on %s, whose view is not in the window "
            "hierarchy",
            controller->className().c_str(), presenter->className().c_str());
        return done();
    }

    auto app = UIApplication::sharedApplication();
    // The mask has bit n set for orientation n, so shifting 1 by the current orientation tests
    // whether the controller supports it.
    if (!(controller->supportedInterfaceOrientations() & (1u << app->statusBarOrientation())))
        app->setStatusBarOrientation(controller->preferredInterfaceOrientationForPresentation());

    // The links and the container are in place before controller->view() below may load the view,
    // so viewDidLoad can already ask for presentingViewController().
    presenter->presented_ = controller;
    controller->presenting_ = ResponderRef<UIViewController>(presenter.get());
    controller->presentationWindow_ = window;
    auto container = std::make_shared<UIView>(window->bounds());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleHeight);
    window->addSubview(container);
    controller->presentationContainer_ = container;
    const auto& view = controller->view();
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // While this is set, setNeedsStatusBarAppearanceUpdate stops below the controller, so the
    // status bar keeps following the presenter until the transition ends.
    controller->beingPresented_ = true;

    detail::TransitionRequest r;
    r.container = container;
    r.from = presenter;
    r.to = controller;
    r.fromView = presenter->view_;
    r.toView = view;
    // The presenter's view does not move: it starts and ends at the container's bounds while the
    // new view comes in over it.
    r.fromInitial = r.fromFinal = container->bounds();
    r.toFinal = container->bounds();
    r.animated = animated;
    r.appearance = presenter->isVisible();
    if (animated) {
        // The delegate is asked first and may answer null, which falls back to the controller's
        // transition style. It gets both the presenter, an outermost container, and the receiver
        // of the original call, which may be a child deep inside it.
        if (auto delegate = controller->transitioningDelegate())
            r.animator = delegate->animationControllerForPresentedController(
                controller, presenter, sharedFromThis<UIViewController>());
        if (!r.animator)
            r.animator = detail::Transitions::modal(true, controller->modalTransitionStyle_);
    }
    // On completion this hides the covered view; on cancellation it undoes the container and links
    // set above, so the same controller can be presented again.
    r.finish = [presenter, controller, container](bool didComplete) {
        const auto& presenterView = presenter->view_;
        if (didComplete) {
            if (presenterView && presenterView->superview()) {  // (2)
                // Remembered only if the view still has a superview. If an animator already took
                // it out, nothing is stored and a dismissal falls back to the superview of the
                // container.
                presenter->hiddenViewSuperview_ = presenterView->superview();
                presenterView->removeFromSuperview();
            }
            return;
        }
        container->removeFromSuperview();
        controller->presentationContainer_.reset();
        controller->presentationWindow_.reset();
        controller->presenting_ = nullptr;
        presenter->presented_.reset();
    };
    r.done = [presenter, controller, completion, done](bool didComplete) {
        // Cleared before the status bar update, which would otherwise still stop below this
        // controller. The completion runs before done, so a presentation it asks for waits its
        // turn in the queue.
        controller->beingPresented_ = false;
        presenter->setNeedsStatusBarAppearanceUpdate();
        if (didComplete && completion) completion();
        done();
    };
    detail::Transitions::run(std::move(r));
}

void UIViewController::dismissViewControllerAnimated(bool animated,
                                                     std::function<void()> completion) {
    assertMainThread();
    UIViewController* root = rootAncestor();
    // A controller that presents something dismisses that; otherwise it is itself the one to go.
    // With A presenting B and B presenting C, a call on B or on C removes C, and a call on A
    // removes B and C.
    UIViewController* presenter = root->presented_ ? root : root->presenting_.get();
    // presented_ can be read here without a test because presentNow sets both links together and
    // the finish callbacks clear them together.
    std::shared_ptr<UIWindow> window =
        presenter ? presenter->presented_->presentationWindow_.lock() : nullptr;
    if (!window) {
        if (completion) completion();
        return;
    }
    auto self = sharedFromThis<UIViewController>();
    presentationQueue(*window)->enqueue(
        [self, animated, completion](const std::function<void()>& done) {
            self->dismissNow(animated, completion, done);
        });
}

namespace {

// Puts a presenting view back under the container of what it presented (2).
void restorePresentingView(UIView& view, const std::shared_ptr<UIView>& superview,
                           const std::shared_ptr<UIView>& presentedContainer) {
    // Prefers the remembered superview and falls back to the one holding the container. With
    // neither, the view stays out.
    auto target = superview            ? superview
                  : presentedContainer ? presentedContainer->superview()
                                       : nullptr;
    if (!target) return;
    std::shared_ptr<UIView> keep = view.sharedFromThis<UIView>();
    // The two are siblings when the presenter's view sat directly in the window. If the presenter
    // was itself presented, its view belongs in its own container instead, and goes to the bottom
    // there.
    if (presentedContainer && presentedContainer->superviewPointer() == target.get())
        target->insertSubviewBelowSubview(keep, presentedContainer.get());
    else
        target->insertSubviewAtIndex(keep, 0);
}

}  // namespace

void UIViewController::dismissNow(bool animated, std::function<void()> completion,
                                  const std::function<void()>& done) {
    UIViewController* root = rootAncestor();
    UIViewController* presenterPointer = root->presented_ ? root : root->presenting_.get();
    // An earlier request in the queue may have dismissed it already. The caller's wish is then
    // fulfilled, so the completion still runs.
    if (!presenterPointer || !presenterPointer->presented_) {
        if (completion) completion();
        return done();
    }
    auto presenter = presenterPointer->sharedFromThis<UIViewController>();
    auto dismissed = presenter->presented_;
    // With A presenting B and B presenting C, a dismissal by A gives the chain {B, C}. C is the
    // one that animates, straight to A; B's view is already out of the window and B is removed
    // without moving.
    std::vector<std::shared_ptr<UIViewController>> chain{dismissed};  // bottom to top
    while (chain.back()->presented_) chain.push_back(chain.back()->presented_);
    auto top = chain.back();
    auto container = top->presentationContainer_;
    // The lowest container of the chain. The presenter's view goes beneath this one, so it lies
    // below everything that is being dismissed.
    auto firstContainer = dismissed->presentationContainer_;
    auto savedSuperview = presenter->hiddenViewSuperview_.lock();
    const auto& presenterView = presenter->view();
    if (!presenterView->superview())
        restorePresentingView(*presenterView, savedSuperview, firstContainer);

    for (const auto& c : chain) c->beingDismissed_ = true;
    detail::TransitionRequest r;
    r.container = container;
    r.from = top;
    r.to = presenter;
    r.fromView = top->view_;
    r.toView = presenterView;
    r.fromInitial = container ? container->bounds() : CGRectZero;
    // Taken after the view was put back, so it is the frame in its real superview.
    r.toInitial = r.toFinal = presenterView->frame();
    r.animated = animated;
    r.appearance = top->isVisible();
    // The presenter's view already stands in its own place outside the container.
    r.addsToView = false;
    if (animated) {
        // The topmost controller is the one that moves, so its delegate and style decide, even
        // when the call dismisses several at once.
        if (auto delegate = top->transitioningDelegate())
            r.animator = delegate->animationControllerForDismissedController(top);
        if (!r.animator) r.animator = detail::Transitions::modal(false, top->modalTransitionStyle_);
    }
    r.finish = [presenter, chain, savedSuperview, firstContainer](bool didComplete) {
        const auto& shownView = presenter->view_;
        if (!didComplete) {
            // A cancelled dismissal takes the presenter's view out of the window again. The links
            // and hiddenViewSuperview_ stay untouched, so a later dismissal can start from the
            // same state.
            if (shownView && shownView->superview()) shownView->removeFromSuperview();
            return;
        }
        // An animator may have moved the presenting view into its container.
        if (shownView && savedSuperview && shownView->superviewPointer() != savedSuperview.get()) {
            shownView->removeFromSuperview();
            restorePresentingView(*shownView, savedSuperview, firstContainer);
        }
        presenter->hiddenViewSuperview_.reset();
        // Unlinks from the top down. The captured chain holds strong references, so resetting
        // presented_ does not destroy a controller while the loop still uses it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto& c = *it;
            if (c->presentationContainer_) c->presentationContainer_->removeFromSuperview();
            c->presentationContainer_.reset();
            c->presentationWindow_.reset();
            c->presenting_ = nullptr;
            c->presented_.reset();
            c->hiddenViewSuperview_.reset();
        }
        presenter->presented_.reset();
    };
    r.done = [presenter, chain, completion, done](bool didComplete) {
        // Cleared for either outcome, since a cancelled dismissal leaves these controllers
        // presented.
        for (const auto& c : chain) c->beingDismissed_ = false;
        presenter->setNeedsStatusBarAppearanceUpdate();
        if (didComplete && completion) completion();
        done();
    };
    detail::Transitions::run(std::move(r));
}

// --- Status bar

UIViewController* UIViewController::statusBarDecider(bool forStyle) {
    UIViewController* c = this;
    // Follows the chosen child from container to container. A controller that names itself ends
    // the walk, and the depth limit ends it if two controllers name each other.
    for (int depth = 0; depth < 64; ++depth) {
        UIViewController* child = forStyle ? c->childViewControllerForStatusBarStyle()
                                           : c->childViewControllerForStatusBarHidden();
        if (!child || child == c) break;
        c = child;
    }
    return c;
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
    assertMainThread();
    auto window = presentationWindowOf(rootAncestor());
    if (!window || window->isHidden()) return;
    const auto& root = window->rootViewController();
    if (!root) return;
    // Climbs to the last presented controller but stops below one still arriving.
    UIViewController* top = root.get();
    while (top->presented_ && !top->presented_->beingPresented_) top = top->presented_.get();
    auto app = UIApplication::sharedApplication();
    // Hiding and style follow separate child chains, so two different controllers may decide them.
    UIViewController* hiding = top->statusBarDecider(false);
    UIViewController* styling = top->statusBarDecider(true);
    const bool hidden = hiding->prefersStatusBarHidden();
    // Hiding or showing it lays the controllers out again (statusBarFrameDidChange).
    if (hidden != app->isStatusBarHidden())
        app->setStatusBarHidden(hidden, hiding->preferredStatusBarUpdateAnimation());
    const UIStatusBarStyle style = styling->preferredStatusBarStyle();
    if (style != app->statusBarStyle()) app->setStatusBarStyle(style);
}

void UIViewController::statusBarFrameDidChange() {
    assertMainThread();
    for (const auto& window : UIWindow::allWindows())
        if (window) relayout(window->rootViewController().get());
}

// --- Layout under bars

void UIViewController::setScrollViewInsetAdjuster(ScrollViewInsetAdjuster adjuster) {
    // Views laid out earlier are not revisited; the adjuster takes effect at the next change of a
    // controller's guides.
    insetAdjuster() = std::move(adjuster);
}

bool UIViewController::hasScrollViewInsetAdjuster() { return static_cast<bool>(insetAdjuster()); }

void UIViewController::setLayoutGuides(CGFloat top, CGFloat bottom) {
    // Unchanged guides end here, so repeated layout passes do not overwrite insets that were
    // changed on the scroll view since.
    if (top == topLayoutGuide_ && bottom == bottomLayoutGuide_) return;
    topLayoutGuide_ = top;
    bottomLayoutGuide_ = bottom;
    const auto& adjuster = insetAdjuster();
    if (!adjustsScrollViewInsets_ || !adjuster || !view_) return;
    // Guides of 64 and 49 become insets of 64 at the top, 49 at the bottom and 0 at the sides.
    const UIEdgeInsets insets = UIEdgeInsets::make(top, 0, bottom, 0);
    // The adjuster returns true if the view took the insets. Otherwise the first subview gets one
    // try; deeper or later scroll views are left alone.
    if (adjuster(*view_, insets)) return;
    if (!view_->subviews().empty()) adjuster(*view_->subviews().front(), insets);
}

UIResponder* UIViewController::nextResponder() const {
    // A view in a superview continues through the view tree. The parent comes next, for a view
    // that is unloaded or not placed, and the presenting controller is the last resort.
    if (view_) {
        if (UIView* superview = view_->superviewPointer()) return superview;
    }
    if (UIViewController* parent = parent_.get()) return parent;
    return presenting_.get();
}
