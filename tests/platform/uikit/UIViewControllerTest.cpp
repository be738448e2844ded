// Groups: the view (loading once, layout files named after the class); window roots;
// modal presentation and dismissal (appearance order with and without animation,
// completions on the virtual clock, links, refusals, queued requests, nested dismissal,
// custom animators, the status bar); child controllers; type tests; memory warnings.
#include <gtest/gtest.h>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "tests/platform/uikit/ControllerTesting.h"

namespace {

// Each test drives controllers through the window and the virtual clock of the base fixture, then
// compares the calls they logged. Reading the log with take() also empties it, so each expected
// list covers only what happened since the last take().
class UIViewControllerTest : public ControllerTest {
protected:
    // A root controller R in the window.
    std::shared_ptr<RecordingViewController> installRoot() {
        // Setting the root loads its view and, as the window is showing, makes it appear at once.
        // The take() drops those calls, and the farewell of any earlier root, so that a test
        // starts from an empty log.
        auto root = make("R");
        window_->setRootViewController(root);
        take();
        return root;
    }
};

// --- The view

TEST_F(UIViewControllerTest, LoadsItsViewOnceOnFirstUse) {
    auto c = make("A");
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_TRUE(take().empty());
    // The first view() call loads the view and the second must hand back the same one. The log is
    // read only after both, so a second load would show up as another "A:didLoad".
    const auto view = c->view();
    EXPECT_EQ(c->view(), view);
    EXPECT_EQ(take(), (CallLog{"A:didLoad"}));
    // The controller is in no window yet, so its size can only come from the screen.
    EXPECT_EQ(view->frame(), UIScreen::mainScreen()->bounds());
    // The view passes unhandled events to its controller.
    EXPECT_EQ(view->nextResponder(), c.get());
}

// A controller hears of every layout pass of its view, before and after the
// view lays out its subviews.
class LoggingView : public UIView {
public:
    // The log is borrowed, not owned: it must outlive any layout pass of this view.
    explicit LoggingView(std::vector<std::string>* log)
        : UIView(CGRect::make(0, 0, 100, 100)), log_(log) {}
    // The entry is written after the base class has done its work. If the controller were told
    // from inside UIView::layoutSubviews, "did" would come before "layout" and the expected order
    // would break.
    void layoutSubviews() override {
        UIView::layoutSubviews();
        log_->push_back("layout");
    }

private:
    std::vector<std::string>* log_;
};

// The controller and its view write to one list, which is what makes their relative order
// testable.
class LayoutWatcher : public UIViewController {
public:
    std::vector<std::string> calls;
    // Setting the view here replaces the default loading, so no layout file is looked up for this
    // class.
    void loadView() override { setView(std::make_shared<LoggingView>(&calls)); }
    void viewWillLayoutSubviews() override { calls.push_back("will"); }
    void viewDidLayoutSubviews() override { calls.push_back("did"); }
};

TEST_F(UIViewControllerTest, HearsOfEachLayoutPassOfItsView) {
    auto c = std::make_shared<LayoutWatcher>();
    // A new view still owes its first layout pass. It is run and its entries are cleared, so that
    // only the pass caused by the resize below is compared.
    c->view()->layoutIfNeeded();
    c->calls.clear();
    // The width grows from 100 to 150. A changed size is what makes the view need layout again;
    // without it layoutIfNeeded would find nothing to do.
    c->view()->setFrame(CGRect::make(0, 0, 150, 100));
    c->view()->layoutIfNeeded();
    EXPECT_EQ(c->calls, (std::vector<std::string>{"will", "layout", "did"}));
}

// A screen whose views come from the layout file named after it.
class ProfileScreen : public UIViewController {
public:
    // Weak, because the root view owns the avatar as its subview; the outlet only points at it.
    std::weak_ptr<UIView> avatar;  // outlet
    // Counts viewDidLoad calls, to show that a view built from a layout file still ends in exactly
    // one of them.
    int loads = 0;
    void viewDidLoad() override { ++loads; }
};

TEST_F(UIViewControllerTest, BuildsItsViewFromTheLayoutFileNamedAfterItsClass) {
    UIResponder* seenOwner = nullptr;
    // The name matches the class, which is how the controller finds the layout without being given
    // a name. The owner passed in is the controller that is loading.
    UINib::registerLayout("ProfileScreen", [&seenOwner](UINibBuilder& b, UIResponder* owner) {
        seenOwner = owner;
        auto root = b.make<UIView>(CGRect::make(0, 0, 300, 400));
        auto avatar = b.make<UIView>(CGRect::make(10, 10, 60, 60));
        root->addSubview(avatar);
        // The cast is unchecked, so this layout may only be loaded by a ProfileScreen.
        static_cast<ProfileScreen*>(owner)->avatar = avatar;
        // Two top level views are returned and the owner's view is never set, so the first one
        // becomes the view. The 300 x 400 frame checked below tells them apart.
        return std::vector<std::shared_ptr<UIView>>{root, b.make<UIView>()};
    });
    auto screen = std::make_shared<ProfileScreen>();
    EXPECT_EQ(screen->className(), "ProfileScreen");  // the namespace is left out
    const auto& view = screen->view();
    EXPECT_EQ(seenOwner, screen.get());
    EXPECT_EQ(view->frame(), CGRect::make(0, 0, 300, 400));
    // An assertion rather than an expectation, since the next line would follow a null pointer if
    // the avatar had not been connected or had already been freed.
    ASSERT_NE(screen->avatar.lock(), nullptr);
    EXPECT_EQ(screen->avatar.lock()->superview(), view);
    EXPECT_EQ(screen->loads, 1);
}

TEST_F(UIViewControllerTest, NamedLayoutFilesAndAViewSetByTheFileWin) {
    // The file returns two views and sets the second as the owner's view. An explicit setView wins
    // over the rule that takes the first: the result is 200 x 100, not 10 x 10.
    UINib::registerLayout("SharedPanel", [](UINibBuilder& b, UIResponder* owner) {
        auto first = b.make<UIView>(CGRect::make(0, 0, 10, 10));
        auto main = b.make<UIView>(CGRect::make(0, 0, 200, 100));
        static_cast<UIViewController*>(owner)->setView(main);  // the file's "view" outlet
        return std::vector<std::shared_ptr<UIView>>{first, main};
    });
    // The name given to the constructor is used instead of the class name.
    auto named = std::make_shared<UIViewController>("SharedPanel");
    EXPECT_EQ(named->view()->frame(), CGRect::make(0, 0, 200, 100));

    // A name that was asked for but is not registered does not fail the load. The controller falls
    // back to a view of the screen's size and logs the missing name.
    LogCapture log;
    auto missing = std::make_shared<UIViewController>("NoSuchLayout");
    EXPECT_EQ(missing->view()->frame(), UIScreen::mainScreen()->bounds());
    EXPECT_TRUE(log.contains("NoSuchLayout"));
}

// --- Window roots

TEST_F(UIViewControllerTest, AWindowRootAppearsAndDisappearsWithTheWindow) {
    // A window of its own, not shown yet, separates loading from appearing. Its 200 x 300 size
    // differs from the screen's, so the frame check proves that the root was resized to fit.
    auto hidden = std::make_shared<UIWindow>(CGRect::make(0, 0, 200, 300));
    auto a = make("A");
    hidden->setRootViewController(a);
    // Installing a root loads its view even in a window that is not showing, but no appearance
    // call is made until the window is shown.
    EXPECT_EQ(take(), (CallLog{"A:didLoad"}));
    EXPECT_EQ(a->view()->superview(), hidden);
    EXPECT_EQ(a->view()->frame(), CGRect::make(0, 0, 200, 300));
    // The responder chain goes from the root's view to its controller and from there to the
    // window.
    EXPECT_EQ(a->nextResponder(), hidden.get());

    hidden->makeKeyAndVisible();
    EXPECT_EQ(take(), (CallLog{"A:willAppear", "A:didAppear"}));
    EXPECT_TRUE(a->isVisible());

    auto b = make("B");
    // In a visible window the two roots change over in interleaved order: both "will" calls come
    // before both "did" calls, the outgoing controller first in each pair.
    hidden->setRootViewController(b);
    EXPECT_EQ(take(), (CallLog{"B:didLoad", "A:willDisappear", "B:willAppear", "A:didDisappear",
                               "B:didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);

    // Hiding the window counts as disappearing for its root, although the root stays installed.
    hidden->setHidden(true);
    EXPECT_EQ(take(), (CallLog{"B:willDisappear", "B:didDisappear"}));
}

// --- Presentation

struct ControllerFlavour {
    const char* name;
    bool animated;
};
// Both flavours run through the same test body; only the moment at which the later calls arrive
// differs.
constexpr ControllerFlavour kControllerFlavours[] = {
    {.name = "without animation", .animated = false}, {.name = "animated", .animated = true}};

TEST_F(UIViewControllerTest, PresentAndDismissCallAppearanceInOrder) {
    for (const ControllerFlavour& f : kControllerFlavours) {
        SCOPED_TRACE(f.name);
        // The previous round ends with its controller dismissed, so the new root takes over a
        // window with no presentation in it.
        auto root = installRoot();
        auto p = make("P");
        int completions = 0;
        root->presentViewController(p, f.animated, [&] { ++completions; });
        if (f.animated) {
            EXPECT_EQ(take(), (CallLog{"P:didLoad", "R:willDisappear", "P:willAppear"}));
            EXPECT_EQ(completions, 0);
            // Stops just short of the end to show that the completion waits for the whole
            // duration; the last 0.01 then finishes it.
            clock_.advanceBy(UIViewController::kPresentationDuration - 0.01);
            EXPECT_EQ(completions, 0);
            clock_.advanceBy(0.01);
        }
        // What is left in the log depends on the flavour. Animated, the first three calls were
        // taken when the animation began, which leaves two. Without animation nothing was taken
        // yet, so all five come together.
        CallLog expected = {"R:didDisappear", "P:didAppear"};
        if (!f.animated)
            expected.insert(expected.begin(), {"P:didLoad", "R:willDisappear", "P:willAppear"});
        EXPECT_EQ(take(), expected);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(root->presentedViewController(), p);
        EXPECT_EQ(p->presentingViewController(), root);
        EXPECT_EQ(p->view()->window(), window_);
        EXPECT_EQ(root->view()->window(), nullptr);  // covered whole, it leaves the window

        // The presented controller is asked to dismiss itself. With nothing presented on top of
        // it, the request ends its own presentation.
        p->dismissViewControllerAnimated(f.animated, [&] { ++completions; });
        EXPECT_EQ(root->view()->window(), window_);  // back before anything moves
        if (f.animated) {
            EXPECT_EQ(take(), (CallLog{"P:willDisappear", "R:willAppear"}));
            clock_.advanceBy(UIViewController::kPresentationDuration);
            expected = {"P:didDisappear", "R:didAppear"};
        } else {
            // Unanimated, the four calls run within the dismiss call itself and the clock is not
            // moved.
            expected = {"P:willDisappear", "R:willAppear", "P:didDisappear", "R:didAppear"};
        }
        EXPECT_EQ(take(), expected);
        EXPECT_EQ(completions, 2);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(p->presentingViewController(), nullptr);
        EXPECT_EQ(p->view()->window(), nullptr);
        // The one remaining subview is the root's view, put back directly into the window.
        EXPECT_EQ(window_->subviews().size(), 1u);  // no container left behind
    }
}

// Flags a presented controller sees during its calls.
class FlagWatcher : public UIViewController {
public:
    // The flags are noted during the calls because they hold only while the transition runs; the
    // test finds both false again afterwards.
    std::vector<std::string> seen;
    void viewWillAppear(bool animated) override {
        seen.push_back(std::string("willAppear presented=") + (isBeingPresented() ? "1" : "0") +
                       " animated=" + (animated ? "1" : "0"));
    }
    void viewDidDisappear(bool) override {
        seen.push_back(std::string("didDisappear dismissed=") + (isBeingDismissed() ? "1" : "0"));
    }
};

TEST_F(UIViewControllerTest, APresentedControllerKnowsItIsBeingPresentedAndDismissed) {
    auto root = installRoot();
    auto watcher = std::make_shared<FlagWatcher>();
    root->presentViewController(watcher, true);
    // The presentation must be over before the dismissal is asked for. A request made during a
    // transition waits for it, and "didDisappear" would then still be missing when the list is
    // compared.
    clock_.advanceBy(1);
    // Dismissed through the presenter this time. The watcher is told of it all the same.
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(watcher->seen, (std::vector<std::string>{"willAppear presented=1 animated=1",
                                                       "didDisappear dismissed=1"}));
    EXPECT_FALSE(watcher->isBeingPresented());
    EXPECT_FALSE(watcher->isBeingDismissed());
}

TEST_F(UIViewControllerTest, AChildPresentsThroughItsOutermostContainer) {
    auto child = make("C");
    // The child sits inside the navigation controller, which is the window's root and so the
    // outermost container.
    auto nav = std::make_shared<UINavigationController>(child);
    window_->setRootViewController(nav);
    auto p = make("P");
    // The request is made on the child but carried out by the container. Both then answer the
    // presented controller, while the link back from it names the container only.
    child->presentViewController(p, false);
    EXPECT_EQ(nav->presentedViewController(), p);
    EXPECT_EQ(child->presentedViewController(), p);
    EXPECT_EQ(p->presentingViewController(), nav);
    // The navigation controller counts what is presented over it as visible, ahead of the top of
    // its own stack.
    EXPECT_EQ(nav->visibleViewController(), p);
    // Dismissing from the child ends the presentation too.
    child->dismissViewControllerAnimated(false);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(child->view()->window(), window_);
}

TEST_F(UIViewControllerTest, RefusesPresentationsThatCannotHappen) {
    auto root = installRoot();
    auto p = make("P");
    // This standing presentation is the state that each case below runs into and must leave alone.
    root->presentViewController(p, false);
    take();
    // One refused request: who presents, whom, and a part of the message it must log.
    struct Case {
        const char* name;
        std::shared_ptr<UIViewController> presenter, presented;
        const char* logged;
    };
    auto stranger = make("S");  // its view is in no window
    // In the last case the root is covered and its view is out of the window, yet it still counts
    // as shown because it is part of the presentation chain.
    const Case cases[] = {
        {.name = "already presenting",
         .presenter = root,
         .presented = make("Q"),
         .logged = "already presenting"},
        {.name = "presenter not in a window",
         .presenter = stranger,
         .presented = make("Q"),
         .logged = "not in the window hierarchy"},
        {.name = "presenting what is on screen",
         .presenter = p,
         .presented = root,
         .logged = "already shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a message logged by an earlier one cannot satisfy
        // this check.
        LogCapture log;
        bool completed = false;
        c.presenter->presentViewController(c.presented, false, [&] { completed = true; });
        // A refused request drops its completion instead of running it. Callers cannot count on
        // the completion to learn of a refusal.
        EXPECT_FALSE(completed);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(root->presentedViewController(), p);
    }
    take();
    EXPECT_TRUE(take().empty());
}

TEST_F(UIViewControllerTest, DismissingWithNothingPresentedRunsTheCompletionAtOnce) {
    auto root = installRoot();
    bool completed = false;
    // Animation is asked for, but there is nothing to animate: the completion runs inside the
    // call, without the clock moving, and no controller hears anything.
    root->dismissViewControllerAnimated(true, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(take().empty());
}

TEST_F(UIViewControllerTest, RequestsMadeDuringATransitionWaitForIt) {
    auto root = installRoot();
    auto p = make("P");
    auto q = make("Q");
    std::vector<std::string> done;
    // Only the first request starts at once. The other two are queued and run in the order they
    // were made, each starting when the one before it ends.
    root->presentViewController(p, true, [&] { done.push_back("presented P"); });
    root->dismissViewControllerAnimated(true, [&] { done.push_back("dismissed P"); });
    root->presentViewController(q, true, [&] { done.push_back("presented Q"); });
    // The link is set when the presentation starts, not when it finishes.
    EXPECT_EQ(root->presentedViewController(), p);
    // Three steps of one duration each finish exactly one transition apiece: P is up after the
    // first, gone after the second, and Q is up after the third.
    clock_.advanceBy(UIViewController::kPresentationDuration);
    EXPECT_EQ(done, (std::vector<std::string>{"presented P"}));
    clock_.advanceBy(UIViewController::kPresentationDuration);
    EXPECT_EQ(done, (std::vector<std::string>{"presented P", "dismissed P"}));
    clock_.advanceBy(UIViewController::kPresentationDuration);
    EXPECT_EQ(done, (std::vector<std::string>{"presented P", "dismissed P", "presented Q"}));
    EXPECT_EQ(root->presentedViewController(), q);
    // Q loads its view only after the root has appeared again, which shows that a queued request
    // does no work ahead of its turn.
    EXPECT_EQ(take(), (CallLog{"P:didLoad", "R:willDisappear", "P:willAppear", "R:didDisappear",
                               "P:didAppear", "P:willDisappear", "R:willAppear", "P:didDisappear",
                               "R:didAppear", "Q:didLoad", "R:willDisappear", "Q:willAppear",
                               "R:didDisappear", "Q:didAppear"}));
}

TEST_F(UIViewControllerTest, DismissingFromTheBottomTakesEverythingAbove) {
    auto root = installRoot();
    auto p = make("P");
    auto q = make("Q");
    root->presentViewController(p, false);
    // P presents in its turn, so the chain is R, P, Q, with each controller linked to the next.
    p->presentViewController(q, false);
    EXPECT_EQ(p->presentedViewController(), q);
    EXPECT_EQ(window_->subviews().size(), 2u);  // the two containers; R and P are covered
    take();
    // One animated transition removes the whole chain, so advancing the clock by a single duration
    // is enough.
    root->dismissViewControllerAnimated(true);
    clock_.advanceBy(UIViewController::kPresentationDuration);
    // P was covered all along: only the top and the root hear anything.
    EXPECT_EQ(take(),
              (CallLog{"Q:willDisappear", "R:willAppear", "Q:didDisappear", "R:didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(p->presentedViewController(), nullptr);
    EXPECT_EQ(q->presentingViewController(), nullptr);
    // Both containers are gone, and the root's view is back in the window by itself.
    EXPECT_EQ(window_->subviews(), (std::vector<std::shared_ptr<UIView>>{root->view()}));
}

// An animator that fades the presented view in over one second and notes what its context
// held.
class FadeIn : public UIViewControllerAnimatedTransitioning {
public:
    std::vector<std::string> notes;
    // This must agree with the length of the animation started in animateTransition, which is also
    // one second.
    NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>&) override {
        return 1;
    }
    // The context supplies the views and the container, and the animator does the rest: it adds
    // the incoming view, places it, fades it in and reports the end.
    void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override {
        auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
        auto toView = context->viewForKey(UITransitionContextToViewKey);
        notes.push_back(toView == to->view() ? "to view by key" : "wrong to view");
        notes.push_back(context->finalFrameForViewController(to) ==
                                context->containerView()->bounds()
                            ? "full container"
                            : "wrong frame");
        // The animator has to add the incoming view to the container itself and give it its final
        // frame.
        context->containerView()->addSubview(toView);
        toView->setFrame(context->finalFrameForViewController(to));
        // Set outside the animation block, so it takes effect at once and gives the fade its
        // starting value of 0.
        toView->setAlpha(0);
        // The transition ends only when completeTransition is called, so it is called from the
        // animation's completion. Without it the presentation would never finish. The lambda holds
        // the context, which keeps it alive until then.
        UIView::animateWithDuration(
            1, [toView] { toView->setAlpha(1); },
            [context](bool) { context->completeTransition(!context->transitionWasCancelled()); });
    }
    // Called once the transition has been completed, which is why its note is the last of the
    // three.
    void animationEnded(bool completed) override {
        notes.push_back(completed ? "ended completed" : "ended cancelled");
    }
};

// Supplies an animator for presenting only. It is kept as a member so that the test can read its
// notes afterwards.
class FadeInDelegate : public UIViewControllerTransitioningDelegate {
public:
    std::shared_ptr<FadeIn> animator = std::make_shared<FadeIn>();
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(const std::shared_ptr<UIViewController>&,
                                              const std::shared_ptr<UIViewController>&,
                                              const std::shared_ptr<UIViewController>&) override {
        return animator;
    }
};

TEST_F(UIViewControllerTest, ATransitioningDelegatesAnimatorPresentsOnTheVirtualClock) {
    auto root = installRoot();
    auto p = make("P");
    // Held in a local for the whole test, so the delegate stays alive however the controller
    // refers to it.
    auto delegate = std::make_shared<FadeInDelegate>();
    p->setTransitioningDelegate(delegate);
    bool completed = false;
    bool alongside = false;
    root->presentViewController(p, true, [&] { completed = true; });
    // The coordinator exists only while a transition runs: it is there right after the animated
    // request and null again once the second has passed.
    ASSERT_NE(p->transitionCoordinator(), nullptr);
    // No animation is added alongside, only a completion, which must have run by the end of the
    // transition.
    p->transitionCoordinator()->animateAlongsideTransition(
        {}, [&](UIViewControllerTransitionCoordinator&) { alongside = true; });
    clock_.advanceBy(0.5);
    EXPECT_FALSE(completed);
    // The view's own alpha is already 1 here, the target value. The presentation layer holds the
    // value in flight, about 0.5 halfway through the second.
    EXPECT_NEAR(p->view()->layer()->presentationLayer()->opacity(), 0.5, 0.05);
    clock_.advanceBy(0.5);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(alongside);
    EXPECT_EQ(p->transitionCoordinator(), nullptr);
    EXPECT_EQ(delegate->animator->notes,
              (std::vector<std::string>{"to view by key", "full container", "ended completed"}));
}

TEST_F(UIViewControllerTest, ThePresentedControllerDecidesTheStatusBar) {
    auto root = installRoot();
    auto app = UIApplication::sharedApplication();
    auto p = make("P");
    // Set before presenting, so the status bar takes up the answer as part of the presentation.
    p->hidesStatusBar = true;
    root->presentViewController(p, false);
    EXPECT_TRUE(app->isStatusBarHidden());
    p->hidesStatusBar = false;
    EXPECT_TRUE(app->isStatusBarHidden());  // until it asks for an update
    p->setNeedsStatusBarAppearanceUpdate();
    EXPECT_FALSE(app->isStatusBarHidden());
    // The bar is hidden once more so that the dismissal has something to undo. Otherwise it would
    // be visible already and the last check would prove nothing.
    p->hidesStatusBar = true;
    p->setNeedsStatusBarAppearanceUpdate();
    root->dismissViewControllerAnimated(false);
    EXPECT_FALSE(app->isStatusBarHidden());
}

// Shown upright only.
class PortraitScreen : public UIViewController {
public:
    unsigned supportedInterfaceOrientations() const override {
        return UIInterfaceOrientationMaskPortrait;
    }
};

TEST_F(UIViewControllerTest, APresentedScreenTurnsTheInterfaceToAnOrientationItSupports) {
    auto root = installRoot();
    auto app = UIApplication::sharedApplication();
    // Landscape to begin with: the first controller allows it, so nothing turns, while the second
    // allows portrait only and forces the change.
    app->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    root->presentViewController(make("P"), false);  // any but upside down
    EXPECT_EQ(root->interfaceOrientation(), UIInterfaceOrientationLandscapeLeft);
    // The first screen has to go before the next one comes, as a controller that is already
    // presenting refuses a second request.
    root->dismissViewControllerAnimated(false);
    root->presentViewController(std::make_shared<PortraitScreen>(), false);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
}

// --- Child controllers

TEST_F(UIViewControllerTest, ChildrenHearParentChangesAndTheirParentsAppearance) {
    auto parent = make("R");
    auto child = make("C");
    child->recordParents = true;
    // Adding a child calls its willMove itself, but didMove is left to the caller once the view is
    // in place.
    parent->addChildViewController(child);
    // The parent's view is evaluated before the argument, so the parent loads first and then the
    // child. The expected log relies on that order.
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    EXPECT_EQ(child->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    window_->setRootViewController(parent);
    // Appearance calls go to the parent first and then to the child, once for "will" and once for
    // "did".
    EXPECT_EQ(take(), (CallLog{"C:willMoveToParent", "R:didLoad", "C:didLoad", "C:didMoveToParent",
                               "R:willAppear", "C:willAppear", "R:didAppear", "C:didAppear"}));

    // Removal mirrors adding: the caller announces the move with a null parent, and
    // removeFromParentViewController then calls didMove itself. Taking the view out by hand adds
    // no appearance calls to the log.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(take(), (CallLog{"C:willMoveToNoParent", "C:didMoveToNoParent"}));
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
    // A child whose view is not in the parent's view hears nothing.
    window_->setHidden(true);
    EXPECT_EQ(take(), (CallLog{"R:willDisappear", "R:didDisappear"}));
}

TEST_F(UIViewControllerTest, TransitionFromSwapsTwoChildren) {
    auto parent = make("R");
    auto a = make("A");
    auto b = make("B");
    parent->addChildViewController(a);
    parent->addChildViewController(b);
    // Only A's view is put in; B is a child whose view has not been loaded yet.
    parent->view()->addSubview(a->view());
    window_->setRootViewController(parent);
    take();
    bool finished = false;
    // The method swaps the views as well as the appearance calls: B's view is loaded and added,
    // and A's is removed when the 0.3 seconds are over. The empty block means there is nothing
    // more to animate.
    parent->transitionFromViewController(
        a, b, 0.3, 0, [] {}, [&](bool f) { finished = f; });
    EXPECT_EQ(take(), (CallLog{"B:didLoad", "A:willDisappear", "B:willAppear"}));
    clock_.advanceBy(0.3);
    EXPECT_TRUE(finished);
    EXPECT_EQ(take(), (CallLog{"A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->superview(), parent->view());
}

// --- Types and system events

class ListScreen : public UIViewController {};
class BookListScreen : public ListScreen {};

TEST_F(UIViewControllerTest, TypeTestsFollowTheClassHierarchy) {
    // Held through a base pointer on purpose: the answers must come from the object's real class,
    // not from the type of the pointer.
    std::shared_ptr<UIViewController> c = std::make_shared<BookListScreen>();
    EXPECT_TRUE(c->isKindOfClass<UIViewController>());
    EXPECT_TRUE(c->isKindOfClass<ListScreen>());
    EXPECT_TRUE(c->isKindOfClass<BookListScreen>());
    EXPECT_FALSE(c->isKindOfClass<UINavigationController>());
    EXPECT_TRUE(c->isMemberOfClass<BookListScreen>());
    // The membership test takes the exact class only, so the direct parent class is refused here
    // although the kind test accepts it.
    EXPECT_FALSE(c->isMemberOfClass<ListScreen>());
}

class WarnedScreen : public UIViewController {
public:
    int warnings = 0;
    void didReceiveMemoryWarning() override { ++warnings; }
};

TEST_F(UIViewControllerTest, MemoryWarningsReachEveryController) {
    // Neither controller is in a window or has loaded its view. Being alive is enough to be
    // warned, and each must be warned once.
    auto a = std::make_shared<WarnedScreen>();
    auto b = std::make_shared<WarnedScreen>();
    UIApplication::sharedApplication()->simulateMemoryWarning();
    EXPECT_EQ(a->warnings, 1);
    EXPECT_EQ(b->warnings, 1);
}

}  // namespace
