/*
 * Checks edgePanGesture against one navigation controller whose view starts with its own
 * back-swipe recognizer, loses it, then gains a plain pan and two edge pans, so each expectation
 * depends on the recognizers that earlier lines left there.
 */
#include <gtest/gtest.h>

#include "app/UINavigationController+GetEdgePanGesture.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIView.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

class UINavigationControllerGetEdgePanGestureTest : public UIKitTest {};

}  // namespace

// The back swipe's recognizer is found among the view's others; a view that carries none
// answers nothing.
TEST_F(UINavigationControllerGetEdgePanGestureTest, FindsTheFirstEdgePanOfTheView) {
    auto navigation =
        std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    EXPECT_EQ(edgePanGesture(*navigation), navigation->interactivePopGestureRecognizer());

    auto view = navigation->view();
    view->removeGestureRecognizer(navigation->interactivePopGestureRecognizer().get());
    EXPECT_EQ(edgePanGesture(*navigation), nullptr);

    // It stays on the view ahead of the edge pans, so the last check must pass over it.
    view->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>());
    EXPECT_EQ(edgePanGesture(*navigation), nullptr) << "a plain pan is no edge pan";
    auto first = std::make_shared<UIScreenEdgePanGestureRecognizer>();
    view->addGestureRecognizer(first);
    // A second match is added so that the result shows the earliest one wins.
    view->addGestureRecognizer(std::make_shared<UIScreenEdgePanGestureRecognizer>());
    EXPECT_EQ(edgePanGesture(*navigation), first);
}
