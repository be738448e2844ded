/*
 * Decides from the depth of the navigation stack whether a screen gets a back arrow and takes over
 * the edge swipe. The plain base and the table base derive from different controllers, so their
 * shared logic sits in free helpers that both call. Loading adds the arrow, claiming makes the
 * screen the swipe recognizer's delegate, and the recognizer then asks it for permission.
 */
#include "screens/QVBaseViewController.h"

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "ui/UIViewController+BackButton.h"

namespace {

// Whether controller sits above the root of a navigation stack.
bool baseScreenIsPushed(const UIViewController& controller) {
    auto navigation = controller.navigationController();
    return navigation && navigation->viewControllers().size() >= 2;
}

// A template because the argument must convert to the gesture delegate as well as being a
// controller, and the two bases have no common class offering both.
template <class Screen>
void baseScreenClaimEdgeSwipe(Screen& screen) {
    if (auto navigation = screen.navigationController()) {
        navigation->interactivePopGestureRecognizer()->setDelegate(&screen);
    }
}

// A root screen refuses the swipe, as it has nothing beneath it to pop.
bool baseScreenMayBeginSwipe(const UIViewController& controller) {
    auto navigation = controller.navigationController();
    return navigation && navigation->viewControllers().size() > 1;
}

}  // namespace

void QVBaseViewController::addDefaultBackButton() { addBackButton(*this); }

void QVBaseViewController::addEdgeBack() { baseScreenClaimEdgeSwipe(*this); }

bool QVBaseViewController::gestureRecognizerShouldBegin(UIGestureRecognizer&) {
    return baseScreenMayBeginSwipe(*this);
}

// The depth is read at load time, so the screen must already be on its stack.
void QVBaseViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (baseScreenIsPushed(*this)) addDefaultBackButton();
}

void QVBaseViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (baseScreenIsPushed(*this)) addEdgeBack();
}

void QVBaseViewController::didReceiveMemoryWarning() {
    UIViewController::didReceiveMemoryWarning();
}

void QVBaseTableViewController::addDefaultBackButton() { addBackButton(*this); }

void QVBaseTableViewController::addEdgeBack() { baseScreenClaimEdgeSwipe(*this); }

bool QVBaseTableViewController::gestureRecognizerShouldBegin(UIGestureRecognizer&) {
    return baseScreenMayBeginSwipe(*this);
}

void QVBaseTableViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    if (baseScreenIsPushed(*this)) {
        addDefaultBackButton();
        addEdgeBack();
    }
}

void QVBaseTableViewController::didReceiveMemoryWarning() {
    UITableViewController::didReceiveMemoryWarning();
}
