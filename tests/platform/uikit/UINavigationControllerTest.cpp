// Groups: pushes and pops (appearance and parent calls in order with and without animation,
// pop to root, set the stack, requests during a transition); the delegate's animator on
// the virtual clock (and one that cancels); the back swipe (its delegate, the root, views
// following the finger, cancelling); the bar (items, back button, hiding, child frames);
// the tab bar and the status bar.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/platform/uikit/ControllerTesting.h"

namespace {

// Drives a navigation controller in a test window and compares its stack, its views and the calls
// its screens get. The stack changes as soon as a request is made, while the screens follow in a
// transition timed by a virtual clock, so a test can look before, during and after it. The
// recording screens, the animator and the delegate write to one shared log, which shows the order
// of calls between them as well as within each. take() hands over that log and empties it, so a
// test calls it after any setup whose calls don't belong to its next expectation.
constexpr NSTimeInterval kSlide = 0.35;

class UINavigationControllerTest : public ControllerTest {
protected:
    // A navigation controller with root A as the window's root.
    std::shared_ptr<UINavigationController> installNav() {
        // A new root on each call, so a test that loops over cases starts every pass with a fresh
        // screen and stack.
        a_ = make("A");
        a_->setTitle("A");
        auto nav = std::make_shared<UINavigationController>(a_);
        window_->setRootViewController(nav);
        // Becoming the window's root makes A load and appear. Those calls are dropped here, so a
        // test's log opens with its own first transition.
        take();
        return nav;
    }
    // Replaced by each installNav(). The tab bar test, which nests the controller deeper, assigns
    // it itself.
    std::shared_ptr<RecordingViewController> a_;
    TouchDriver driver_;
};

// One pass of a transition test. The same flag goes into the request and into expectTransition, so
// what is asked for and what is expected can't drift apart.
struct Flavour {
    const char* name;
    bool animated;
};
constexpr Flavour kFlavours[] = {{.name = "without animation", .animated = false},
                                 {.name = "animated", .animated = true}};

// Expected calls of a transition: the will-calls at once, the did-calls after the slide
// (or at once without animation).
void expectTransition(const Flavour& f, CallLog& log, VirtualClock& clock, const CallLog& first,
                      const CallLog& second) {
    CallLog all = first;
    if (f.animated) {
        // Checked before the clock moves: a did-call that came too early would make the log longer
        // than first.
        EXPECT_EQ(log, first);
        log.clear();
        clock.advanceBy(kSlide);
        EXPECT_EQ(log, second);
    } else {
        // Without animation both halves are logged by the time the request returns, so they are
        // compared as one list. For the push of B that is 4 + 3 = 7 entries in a row.
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(log, all);
    }
    // Callers run several transitions in a row and rely on starting each with an empty log.
    log.clear();
}

TEST_F(UINavigationControllerTest, PushAndPopCallAppearanceInOrder) {
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        auto nav = installNav();
        auto b = make("B");
        // Parent calls are logged only for a screen that asks for them. The other tests leave this
        // off, which is why their lists hold no willMoveToParent or didMoveToParent.
        b->recordParents = true;
        nav->pushViewController(b, f.animated);
        // Read before the clock moves, so in the animated pass this holds while the slide is still
        // running.
        EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_, b}));
        EXPECT_EQ(nav->topViewController(), b);
        EXPECT_EQ(b->navigationController(), nav);
        // The parent calls enclose the rest: B hears of its parent before its view is even loaded,
        // and hears that the move is done only after both screens have finished.
        expectTransition(f, *log_, clock_,
                         {"B:willMoveToParent", "B:didLoad", "A:willDisappear", "B:willAppear"},
                         {"A:didDisappear", "B:didAppear", "B:didMoveToParent"});
        // A covered screen stays in the stack, but its view leaves the tree once the transition is
        // over.
        EXPECT_EQ(a_->view()->superview(), nullptr);
        EXPECT_EQ(b->view()->window(), window_);

        // Returned at once, though in the animated pass B is still on screen and keeps its parent
        // until the slide ends.
        EXPECT_EQ(nav->popViewControllerAnimated(f.animated), b);
        EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_}));
        expectTransition(f, *log_, clock_,
                         {"B:willMoveToNoParent", "B:willDisappear", "A:willAppear"},
                         {"B:didDisappear", "A:didAppear", "B:didMoveToNoParent"});
        EXPECT_EQ(b->parentViewController(), nullptr);
        EXPECT_EQ(b->navigationController(), nullptr);
        EXPECT_EQ(b->view()->superview(), nullptr);
        // The root never pops.
        EXPECT_EQ(nav->popViewControllerAnimated(f.animated), nullptr);
        // A refused pop makes no calls either.
        EXPECT_TRUE(take().empty());
    }
}

// Notes whether it is moving to or from its parent while it appears or disappears.
class MoveWatcher : public UIViewController {
public:
    std::vector<std::string> seen;
    // Asked inside the call because the answer holds only while the move lasts.
    void viewWillAppear(bool) override {
        seen.push_back(isMovingToParentViewController() ? "appears pushed" : "appears");
    }
    void viewDidDisappear(bool) override {
        seen.push_back(isMovingFromParentViewController() ? "gone popped" : "gone");
    }
};

// Four steps give four entries: the watcher is pushed, covered by C, uncovered when C pops, and
// popped itself. Only the first and last are moves to or from the parent; being covered or
// uncovered must not look like one.
TEST_F(UINavigationControllerTest, ControllersKnowWhetherTheyArePushedOrPopped) {
    auto nav = installNav();
    auto watcher = std::make_shared<MoveWatcher>();
    nav->pushViewController(watcher, true);
    clock_.advanceBy(kSlide);
    nav->pushViewController(make("C"), false);
    nav->popViewControllerAnimated(false);
    nav->popViewControllerAnimated(true);
    clock_.advanceBy(kSlide);
    EXPECT_EQ(watcher->seen,
              (std::vector<std::string>{"appears pushed", "gone", "appears", "gone popped"}));
    // The flag falls back once the pop has ended.
    EXPECT_FALSE(watcher->isMovingFromParentViewController());
}

TEST_F(UINavigationControllerTest, PopToRootAndSetTheStack) {
    auto nav = installNav();
    auto b = make("B"), c = make("C"), d = make("D");
    // Without animation each push is finished before the next, so B and C are covered and off
    // screen by now and only D is showing.
    for (const auto& x : {b, c, d}) nav->pushViewController(x, false);
    take();
    auto popped = nav->popToRootViewControllerAnimated(true);
    // The popped screens come back in stack order, lowest first, without the root that stays.
    EXPECT_EQ(popped, (UINavigationController::Controllers{b, c, d}));
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_}));
    EXPECT_EQ(b->parentViewController(), nullptr);  // not on screen: gone at once
    EXPECT_EQ(d->parentViewController(), nav);      // still moving out
    clock_.advanceBy(kSlide);
    EXPECT_EQ(d->parentViewController(), nullptr);
    // Only the two screens on the move hear anything.
    EXPECT_EQ(take(),
              (CallLog{"D:willDisappear", "A:willAppear", "D:didDisappear", "A:didAppear"}));

    {
        LogCapture log;
        // B was popped above, so there is nothing to go back to: the call changes nothing, returns
        // an empty list and logs why.
        EXPECT_TRUE(nav->popToViewController(b, true).empty());
        EXPECT_TRUE(log.contains("not in the stack"));
    }

    auto e = make("E");
    // A stays and E is new on top, so this plays as a push of E without animation, with the same
    // appearance calls.
    nav->setViewControllers({a_, e}, false);
    EXPECT_EQ(nav->topViewController(), e);
    EXPECT_EQ(take(), (CallLog{"E:didLoad", "A:willDisappear", "E:willAppear", "A:didDisappear",
                               "E:didAppear"}));
    // A controller may be in one stack once.
    LogCapture log;
    nav->pushViewController(e, false);
    nav->pushViewController(std::make_shared<UINavigationController>(), false);
    // Both pushes were refused, the first because E is in this stack already and the second
    // because of the kind of controller. A and E remain.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(log.contains("already shown elsewhere"));
    EXPECT_TRUE(log.contains("pushing a navigation controller"));
}

TEST_F(UINavigationControllerTest, ChangesDuringATransitionWaitForIt) {
    auto nav = installNav();
    auto b = make("B"), c = make("C");
    nav->pushViewController(b, true);
    // Asked for while B's slide is running, so its transition has to queue.
    nav->pushViewController(c, true);
    // The stack changes at once; the screens follow one transition at a time.
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_, b, c}));
    EXPECT_TRUE(nav->isTransitioning());
    // One slide ends B's transition and starts C's straight away. That is why B's didAppear and
    // its willDisappear come out of the same advance.
    clock_.advanceBy(kSlide);
    EXPECT_EQ(take(), (CallLog{"B:didLoad", "A:willDisappear", "B:willAppear", "A:didDisappear",
                               "B:didAppear", "C:didLoad", "B:willDisappear", "C:willAppear"}));
    clock_.advanceBy(kSlide);
    EXPECT_EQ(take(), (CallLog{"B:didDisappear", "C:didAppear"}));
    EXPECT_FALSE(nav->isTransitioning());

    // A screen pushed and popped while another moves is never shown.
    auto d = make("D");
    // The stack goes from A B C to A B, then A B D, then A B again, all before C has moved out.
    // When C's pop ends, B is both on screen and on top, so no further transition is due.
    nav->popViewControllerAnimated(true);
    nav->pushViewController(d, true);
    nav->popViewControllerAnimated(true);
    // Time for two slides, so a needless second transition would show up in the log.
    clock_.advanceBy(2 * kSlide);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(take(),
              (CallLog{"C:willDisappear", "B:willAppear", "C:didDisappear", "B:didAppear"}));
    // Being in the stack for a moment doesn't load a view; only being shown does.
    EXPECT_FALSE(d->isViewLoaded());
    EXPECT_EQ(d->parentViewController(), nullptr);
}

// --- The delegate's animator

// Pushes by sliding the new view down from the top over half a second; or cancels.
class DropIn : public UIViewControllerAnimatedTransitioning {
public:
    explicit DropIn(std::shared_ptr<CallLog> log, bool cancels = false)
        : log_(std::move(log)), cancels_(cancels) {}
    NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>&) override {
        // The same half second as the animation below. Keep the two equal, as the tests step the
        // clock by this length.
        return 0.5;
    }
    void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override {
        auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
        auto from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
        auto toView = context->viewForKey(UITransitionContextToViewKey);
        const CGRect end = context->finalFrameForViewController(to);
        // The animator has to put the incoming view into the container itself. It starts one full
        // height above its place: for a final frame of 320 by 480 at the origin, y runs from -480
        // to 0.
        context->containerView()->addSubview(toView);
        toView->setFrame(
            CGRect::make(end.origin.x, -end.size.height, end.size.width, end.size.height));
        // The casts are unchecked, so this animator may only run between two
        // RecordingViewControllers.
        log_->push_back("animator:from " + static_cast<RecordingViewController&>(*from).name() +
                        " to " + static_cast<RecordingViewController&>(*to).name());
        // Copied so that the completion block needs no pointer back to this animator. The block
        // holds the context, which keeps that alive until the end.
        const bool cancels = cancels_;
        UIView::animateWithDuration(
            0.5, [toView, end] { toView->setFrame(end); },
            [context, cancels](bool) { context->completeTransition(!cancels); });
    }
    // Comes after the screens' did-calls and, when the transition completed, before the delegate's
    // didShow.
    void animationEnded(bool completed) override {
        log_->push_back(completed ? "animator:ended" : "animator:cancelled");
    }

private:
    std::shared_ptr<CallLog> log_;
    bool cancels_;
};

// Supplies a DropIn for pushes and nothing for pops, and notes what it was asked. It writes to the
// screens' log so that its calls can be placed among theirs.
class DropInDelegate : public UINavigationControllerDelegate {
public:
    explicit DropInDelegate(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    // Read when an animator is made, so it has to be set before the push it should affect.
    bool cancels = false;
    // The last operation asked about, kept even when no animator was given for it.
    UINavigationControllerOperation asked = UINavigationControllerOperationNone;
    void navigationControllerWillShowViewController(UINavigationController&, const Controller& c,
                                                    bool) override {
        log_->push_back("delegate:willShow " + static_cast<RecordingViewController&>(*c).name());
    }
    void navigationControllerDidShowViewController(UINavigationController&, const Controller& c,
                                                   bool) override {
        log_->push_back("delegate:didShow " + static_cast<RecordingViewController&>(*c).name());
    }
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController&,
                                                        UINavigationControllerOperation op,
                                                        const Controller&,
                                                        const Controller& to) override {
        asked = op;
        // No animator means that the controller falls back to its own slide. The kind check is
        // there because DropIn casts the incoming screen to read its name.
        if (op != UINavigationControllerOperationPush ||
            !to->isKindOfClass<RecordingViewController>())
            return nullptr;
        return std::make_shared<DropIn>(log_, cancels);
    }

private:
    std::shared_ptr<CallLog> log_;
};

TEST_F(UINavigationControllerTest, TheDelegatesAnimatorRunsOnTheVirtualClock) {
    auto nav = installNav();
    auto delegate = std::make_shared<DropInDelegate>(log_);
    nav->setDelegate(delegate);
    auto b = make("B");
    nav->pushViewController(b, true);
    EXPECT_EQ(delegate->asked, UINavigationControllerOperationPush);
    // All of this happens inside the push, before the clock moves: the delegate hears of B after
    // B's own willAppear, and only then does the animator start.
    EXPECT_EQ(take(), (CallLog{"B:didLoad", "A:willDisappear", "B:willAppear",
                               "delegate:willShow B", "animator:from A to B"}));
    clock_.advanceBy(0.25);
    // Half of the time has gone, so the view is half way from -480 to 0. The moving position is in
    // the presentation layer; the view's own frame already holds the end value.
    EXPECT_NEAR(b->view()->layer()->presentationLayer()->frame().origin.y, -240, 2);
    clock_.advanceBy(kSlide - 0.25);  // past the kit's own slide: still moving
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_TRUE(take().empty());
    // 0.25 + 0.10 + 0.15 makes up the animator's half second.
    clock_.advanceBy(0.5 - kSlide);
    EXPECT_EQ(take(),
              (CallLog{"A:didDisappear", "B:didAppear", "animator:ended", "delegate:didShow B"}));
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(b->view()->frame(), window_->bounds());

    // A pop without an animator from the delegate slides.
    nav->popViewControllerAnimated(true);
    // The delegate was asked about the pop as well, and declined.
    EXPECT_EQ(delegate->asked, UINavigationControllerOperationPop);
    clock_.advanceBy(kSlide);
    EXPECT_EQ(nav->topViewController(), a_);
}

TEST_F(UINavigationControllerTest, ACancelledTransitionKeepsTheSourceScreen) {
    auto nav = installNav();
    auto delegate = std::make_shared<DropInDelegate>(log_);
    // Set before the push, since the animator takes the value when it is made.
    delegate->cancels = true;
    nav->setDelegate(delegate);
    auto b = make("B");
    nav->pushViewController(b, true);
    clock_.advanceBy(0.5);
    // Cancelling turns the appearance calls round. B had begun to appear, so it gets willDisappear
    // and didDisappear without ever a didAppear, and A gets willAppear and didAppear. The delegate
    // heard willShow but gets no didShow.
    EXPECT_EQ(take(),
              (CallLog{"B:didLoad", "A:willDisappear", "B:willAppear", "delegate:willShow B",
                       "animator:from A to B", "B:willDisappear", "A:willAppear", "B:didDisappear",
                       "A:didAppear", "animator:cancelled"}));
    // The push is undone completely: B is out of the stack, has no parent and its view is out of
    // the tree.
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(a_->view()->window(), window_);
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_FALSE(nav->isTransitioning());
}

// --- The back swipe

// Lets the swipe begin or not, as the screens' base class does.
class SwipeGate : public UIGestureRecognizerDelegate {
public:
    bool allow = true;
    // Counts the questions, which tells a swipe that was refused from one that never got as far as
    // asking.
    int asked = 0;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override {
        ++asked;
        return allow;
    }
};

TEST_F(UINavigationControllerTest, AnEdgeSwipePopsOnlyWhenItsDelegateAllows) {
    auto nav = installNav();
    auto b = make("B");
    nav->pushViewController(b, false);
    take();
    auto gate = std::make_shared<SwipeGate>();
    nav->interactivePopGestureRecognizer()->setDelegate(gate);
    // The recognizer is on the navigation controller's view, where screens find it.
    const auto& recognizers = nav->view()->gestureRecognizers();
    EXPECT_NE(
        std::find(recognizers.begin(), recognizers.end(), nav->interactivePopGestureRecognizer()),
        recognizers.end());

    gate->allow = false;
    // From 5 points off the left edge across 245 of the 320 points in 0.3 seconds. The same drag
    // pops further down, so here the refusal alone is what stops it.
    driver_.drag({5, 200}, {250, 200}, 0.3);
    // More than enough for a transition to finish, so one that had started by mistake would be
    // seen.
    clock_.advanceBy(1);
    EXPECT_EQ(gate->asked, 1);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_TRUE(take().empty());

    gate->allow = true;
    driver_.drag({5, 200}, {250, 200}, 0.3);
    clock_.advanceBy(1);
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_}));
    // A completed swipe gives the same appearance calls as an animated pop.
    EXPECT_EQ(take(),
              (CallLog{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    EXPECT_EQ(a_->view()->frame(), window_->bounds());

    // At the root the swipe never begins, whatever the delegate says.
    const int asked = gate->asked;
    driver_.drag({5, 200}, {250, 200}, 0.3);
    clock_.advanceBy(1);
    EXPECT_EQ(gate->asked, asked);
    EXPECT_EQ(nav->topViewController(), a_);
    EXPECT_TRUE(take().empty());
}

TEST_F(UINavigationControllerTest, TheSwipedScreenFollowsTheFingerAndASlowShortSwipeCancels) {
    auto nav = installNav();
    auto b = make("B");
    nav->pushViewController(b, false);
    take();
    driver_.touchDown({5, 200});
    TouchDriver::wait(0.05);
    driver_.touchMove({30, 200});
    TouchDriver::wait(0.05);
    // The finger is now 160 points from where it went down at x = 5, half the width of 320. The
    // distance counts from the touch down, not from the first move.
    driver_.touchMove({165, 200});
    EXPECT_TRUE(nav->isTransitioning());
    // B is off the stack while the finger is still down, so a cancelled swipe has to put it back.
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_}));
    EXPECT_NEAR(b->view()->frame().origin.x, 160, 0.5);
    // The screen below starts three tenths of the width to the left, at -96, and moves in more
    // slowly than the finger. Half way through it stands at -48.
    EXPECT_NEAR(a_->view()->frame().origin.x, -320 * 0.3 * 0.5, 0.5);
    EXPECT_EQ(take(), (CallLog{"B:willDisappear", "A:willAppear"}));
    // Back towards the edge, slowly: the pop is cancelled.
    for (int x = 150; x >= 40; x -= 10) {
        // 10 points in 0.1 seconds is a slow 100 points a second, and the finger ends only 35
        // points from its start. Neither speed nor distance then speaks for the pop.
        TouchDriver::wait(0.1);
        driver_.touchMove({static_cast<double>(x), 200});
    }
    // Holds still before letting go, so the lift carries no speed of its own.
    TouchDriver::wait(0.1);
    driver_.touchUp({40, 200});
    clock_.advanceBy(1);
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_, b}));
    // The opposite will-calls come first and each then gets its did-call, so both screens end with
    // balanced pairs.
    EXPECT_EQ(take(),
              (CallLog{"A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(b->view()->frame(), window_->bounds());
    EXPECT_EQ(a_->view()->superview(), nullptr);
    EXPECT_EQ(b->parentViewController(), nav);
}

// --- The bar

TEST_F(UINavigationControllerTest, TheBarShowsTheTopItemAndItsBackButtonPops) {
    auto nav = installNav();
    auto b = make("B");
    b->setTitle("Second");
    nav->pushViewController(b, false);
    const auto& bar = nav->navigationBar();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->topItem(), b->navigationItem());
    EXPECT_EQ(bar->backItem(), a_->navigationItem());
    EXPECT_EQ(bar->displayedTitle(), "Second");
    EXPECT_EQ(bar->frame(),
              CGRect::make(0, 20, 320, UINavigationBar::kHeight));  // under the status bar
    auto back = bar->backButtonView();
    ASSERT_NE(back, nullptr);
    // A title change shows at once; pushing onto a managed bar is refused.
    b->setTitle("Renamed");
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->displayedTitle(), "Renamed");
    {
        LogCapture log;
        bar->pushNavigationItem(std::make_shared<UINavigationItem>("stray"));
        // Still the items of A and B: a managed bar takes its items from the controller's stack,
        // and changing them directly would put the two out of step.
        EXPECT_EQ(bar->items().size(), 2u);
        EXPECT_TRUE(log.contains("manages"));
    }
    take();
    // No target view means window coordinates, which is what the touch driver needs. The tap lands
    // in the middle of the button wherever layout has put it.
    const CGRect f = back->convertRectToView(back->bounds(), nullptr);
    driver_.tap({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
    // Checked before the clock moves: the tap changes the stack at once, just as a pop from code
    // does.
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{a_}));
    clock_.advanceBy(kSlide);
    EXPECT_EQ(take(),
              (CallLog{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    bar->layoutIfNeeded();
    // With only the root's item left there is nothing to go back to, so the button is gone.
    EXPECT_EQ(bar->backButtonView(), nullptr);
}

TEST_F(UINavigationControllerTest, ChildViewsExtendUnderTheBarsAsTheyAsk) {
    struct Case {
        const char* name;
        unsigned edges;
        bool translucent, includesOpaque, barHidden;
        CGRect frame;
        // How far the bars reach into the screen's own view. It is 0 when the frame already starts
        // below them.
        CGFloat topGuide;
    };
    // The bars take 20 + 44 = 64 points, which leaves 480 - 64 = 416. A screen either reaches
    // under them and gets 64 as its guide, or starts below them and gets 0. With the bar hidden
    // even a screen without extended edges has the full height, and the guide keeps only the 20
    // points of the status bar.
    const Case cases[] = {
        {.name = "under a translucent bar",
         .edges = UIRectEdgeAll,
         .translucent = true,
         .includesOpaque = false,
         .barHidden = false,
         .frame = CGRect::make(0, 0, 320, 480),
         .topGuide = 64},
        {.name = "no extended edges",
         .edges = UIRectEdgeNone,
         .translucent = true,
         .includesOpaque = false,
         .barHidden = false,
         .frame = CGRect::make(0, 64, 320, 416),
         .topGuide = 0},
        {.name = "opaque bar",
         .edges = UIRectEdgeAll,
         .translucent = false,
         .includesOpaque = false,
         .barHidden = false,
         .frame = CGRect::make(0, 64, 320, 416),
         .topGuide = 0},
        {.name = "opaque bar, included",
         .edges = UIRectEdgeAll,
         .translucent = false,
         .includesOpaque = true,
         .barHidden = false,
         .frame = CGRect::make(0, 0, 320, 480),
         .topGuide = 64},
        {.name = "bar hidden",
         .edges = UIRectEdgeNone,
         .translucent = true,
         .includesOpaque = false,
         .barHidden = true,
         .frame = CGRect::make(0, 0, 320, 480),
         .topGuide = 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto nav = installNav();
        a_->setEdgesForExtendedLayout(c.edges);
        a_->setExtendedLayoutIncludesOpaqueBars(c.includesOpaque);
        nav->navigationBar()->setTranslucent(c.translucent);
        nav->setNavigationBarHidden(c.barHidden);
        // Frame and guide are read only after a layout pass has applied the settings above.
        nav->view()->layoutIfNeeded();
        EXPECT_EQ(a_->view()->frame(), c.frame);
        EXPECT_EQ(a_->topLayoutGuideLength(), c.topGuide);
    }
}

TEST_F(UINavigationControllerTest, AScrollViewFirstInTheScreenTakesTheBarsAsInsets) {
    std::vector<std::pair<const UIView*, UIEdgeInsets>> adjusted;
    auto scroller = std::make_shared<UIView>();  // stands for the kit's scroll view
    // The adjuster is set on the class, not on one controller, and refers to locals of this test.
    // It returns true only for the view it has handled.
    UIViewController::setScrollViewInsetAdjuster([&](UIView& view, const UIEdgeInsets& insets) {
        if (&view != scroller.get()) return false;
        adjusted.emplace_back(&view, insets);
        return true;
    });
    auto nav = installNav();
    auto b = make("B");
    b->view()->addSubview(scroller);
    nav->pushViewController(b, false);
    auto c = make("C");
    c->setAutomaticallyAdjustsScrollViewInsets(false);
    // A view has one parent, so this takes the scroller out of B's view and makes it the first
    // view in C's.
    c->view()->addSubview(scroller);
    nav->pushViewController(c, false);
    // Cleared before the assertion below, which may leave the test early; the adjuster must not
    // outlive the locals it refers to.
    UIViewController::setScrollViewInsetAdjuster({});
    // Only B's push adjusted it, since C opted out.
    ASSERT_EQ(adjusted.size(), 1u);
    EXPECT_EQ(adjusted[0].second, UIEdgeInsets::make(64, 0, 0, 0));
}

TEST_F(UINavigationControllerTest, HidingTheBarWithAnimationTakesItsTime) {
    auto nav = installNav();
    // Makes the screen's frame depend on the bar, so the space it gains and loses can be seen.
    a_->setEdgesForExtendedLayout(UIRectEdgeNone);
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->navigationBar()->isHidden());  // still sliding away
    // The screen takes the whole window at once and doesn't wait for the bar to finish sliding.
    EXPECT_EQ(a_->view()->frame(), window_->bounds());
    clock_.advanceBy(UINavigationControllerHideShowBarDuration);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    nav->setNavigationBarHidden(false, true);
    // When showing, the bar is unhidden at the start of its slide; when hiding, only at the end is
    // it hidden.
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    EXPECT_EQ(a_->view()->frame(), CGRect::make(0, 64, 320, 416));
}

TEST_F(UINavigationControllerTest, APushedScreenMayHideTheTabBar) {
    a_ = make("A");
    // Built by hand because the controller has to sit inside a tab bar controller instead of being
    // the window's root.
    auto nav = std::make_shared<UINavigationController>(a_);
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({nav, make("T")});
    window_->setRootViewController(tabs);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    auto b = make("B");
    b->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(b, true);
    clock_.advanceBy(kSlide);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(nav->tabBarController(), tabs);
    // B has no tab bar controller as its direct parent; it is found further up, through the
    // navigation controller.
    EXPECT_EQ(b->tabBarController(), tabs);
    nav->popViewControllerAnimated(true);
    clock_.advanceBy(kSlide);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(UINavigationControllerTest, TheTopScreenDecidesTheStatusBar) {
    auto nav = installNav();
    auto b = make("B");
    b->hidesStatusBar = true;
    auto app = UIApplication::sharedApplication();
    nav->pushViewController(b, true);
    // A still decides while B slides in; the change comes when the transition ends.
    EXPECT_FALSE(app->isStatusBarHidden());
    clock_.advanceBy(kSlide);
    EXPECT_TRUE(app->isStatusBarHidden());
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(nav->navigationBar()->frame().origin.y, 0);  // no status bar to sit under
    // Without animation, so A's choice is back as soon as the call returns.
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(app->isStatusBarHidden());
}

// The bar follows the status bar also when the app hides or shows it itself (not through a
// screen's preference): 44 points at the top without it, below its 20 points with it.
TEST_F(UINavigationControllerTest, TheBarFollowsTheStatusBarSetByTheApp) {
    auto nav = installNav();
    auto app = UIApplication::sharedApplication();
    clock_.settle();
    EXPECT_EQ(nav->navigationBar()->frame().origin.y, 20);
    // Hidden first and then shown, so the second pass checks the way back from the first.
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        app->setStatusBarHidden(hidden);
        clock_.settle();
        const CGRect bar = nav->navigationBar()->frame();
        EXPECT_EQ(app->isStatusBarHidden(), hidden);
        EXPECT_EQ(bar.origin.y, hidden ? 0 : 20);
        EXPECT_EQ(bar.size.height, 44);
    }
}

}  // namespace
