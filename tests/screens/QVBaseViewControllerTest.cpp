// Groups: a root screen (no back arrow, the edge swipe never begins); a pushed screen
// (arrow at the left that pops animated, swipe pops); the swipe after another screen was
// pushed and popped over it; the table base screen.
#include <gtest/gtest.h>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "screens/QVBaseViewController.h"
#include "tests/platform/uikit/ControllerTesting.h"

namespace {

class QVBaseViewControllerTest : public ControllerTest {
protected:
    // Needs to come first in a test: push works on the navigation controller it returns, and the
    // window must hold that controller before any touch can reach its screens.
    std::shared_ptr<UINavigationController> showRoot(std::shared_ptr<UIViewController> root) {
        auto nav = std::make_shared<UINavigationController>(std::move(root));
        window_->setRootViewController(nav);
        settle();
        return nav;
    }
    void push(UINavigationController& nav, std::shared_ptr<UIViewController> screen) {
        nav.pushViewController(std::move(screen), true);
        // A whole second lets the animated push finish, so a drag or a tap that follows does not
        // fall into a running transition.
        clock_.advanceBy(1);
    }
    void swipeFromEdge() {
        // The drag starts 5 points from the left edge, where an edge pan can pick it up, and
        // covers 245 points in 0.3 seconds. The second after it lets a pop that has begun run to
        // its end.
        driver_.drag({5, 200}, {250, 200}, 0.3);
        clock_.advanceBy(1);
    }
    static std::shared_ptr<UIButton> baseScreenBackButton(UIViewController& screen) {
        const auto& items = screen.navigationItem()->leftBarButtonItems();
        // back() on an empty vector is undefined, so a screen without left items gives null here.
        // A last item whose custom view is no UIButton gives null too, through the cast below.
        if (items.empty()) return nullptr;
        return std::dynamic_pointer_cast<UIButton>(items.back()->customView());
    }

    TouchDriver driver_;
};

}  // namespace

TEST_F(QVBaseViewControllerTest, ARootScreenHasNoBackArrowAndTheSwipeNeverBegins) {
    auto root = std::make_shared<QVBaseViewController>();
    auto nav = showRoot(root);
    EXPECT_TRUE(root->navigationItem()->leftBarButtonItems().empty());
    EXPECT_NE(nav->interactivePopGestureRecognizer()->delegate(), root.get());
    // The screen is asked directly, because it is not the recognizer's delegate and the drag below
    // would not bring the question to it.
    EXPECT_FALSE(root->gestureRecognizerShouldBegin(*nav->interactivePopGestureRecognizer()));
    swipeFromEdge();
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(QVBaseViewControllerTest, APushedScreenGetsTheArrowAndTheSwipe) {
    auto root = std::make_shared<QVBaseViewController>();
    auto nav = showRoot(root);
    auto pushed = std::make_shared<QVBaseViewController>();
    push(*nav, pushed);
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate(), pushed.get());
    EXPECT_TRUE(pushed->gestureRecognizerShouldBegin(*nav->interactivePopGestureRecognizer()));

    auto arrow = baseScreenBackButton(*pushed);
    ASSERT_NE(arrow, nullptr);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(arrow->frame().size, (CGSize{22, 22}));
    arrow->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(nav->isTransitioning());  // popped with animation
    clock_.advanceBy(1);
    EXPECT_EQ(nav->topViewController(), root);

    // The same screen object goes on the stack a second time, so the swipe has to work on a later
    // appearance as well as on the first.
    push(*nav, pushed);
    swipeFromEdge();
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(QVBaseViewControllerTest, TheSwipeStillWorksAfterAnotherScreenWasPushedAndPopped) {
    auto nav = showRoot(std::make_shared<QVBaseViewController>());
    auto first = std::make_shared<QVBaseViewController>();
    auto second = std::make_shared<QVBaseViewController>();
    push(*nav, first);
    push(*nav, second);
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate(), second.get());
    nav->popViewControllerAnimated(true);
    clock_.advanceBy(1);
    second.reset();  // the popped screen is gone; the first claimed the swipe again
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate(), first.get());
    // The delegate check alone does not show that a pop follows. The drag does: it takes first off
    // and leaves the root as the one controller on the stack.
    swipeFromEdge();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(QVBaseViewControllerTest, ATableScreenGetsBothOnlyWhenPushed) {
    auto rootTable = std::make_shared<QVBaseTableViewController>();
    auto nav = showRoot(rootTable);
    EXPECT_TRUE(rootTable->navigationItem()->leftBarButtonItems().empty());
    EXPECT_NE(nav->interactivePopGestureRecognizer()->delegate(), rootTable.get());

    auto pushedTable = std::make_shared<QVBaseTableViewController>();
    push(*nav, pushedTable);
    // The helper's null result stands for a missing arrow, so this one check covers both an empty
    // item list and a last item that is no button.
    EXPECT_NE(baseScreenBackButton(*pushedTable), nullptr);
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate(), pushedTable.get());
    swipeFromEdge();
    EXPECT_EQ(nav->topViewController(), rootTable);
}
