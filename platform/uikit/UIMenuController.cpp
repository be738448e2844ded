/*
 * Keeps one menu state for the running application and works out which edit actions it offers.
 * Fetching the shared menu resets it when the application has changed. Showing it asks the first
 * responder about each standard action, and the list is a snapshot of the answers at that call.
 */
#include "platform/uikit/UIMenuController.h"

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIView.h"

struct MenuControllerState {
    std::weak_ptr<UIApplication> app;
    UIMenuController menu;
};

namespace {

MenuControllerState& menuControllerState() {
    // Allocated once and never deleted, so no destructor runs for it at exit.
    static auto* state = new MenuControllerState;
    return *state;
}

}  // namespace

UIMenuController& UIMenuController::sharedMenuController() {
    assertMainThread();
    MenuControllerState& s = menuControllerState();
    auto app = UIApplication::sharedApplication();
    if (s.app.lock() != app) {
        // Assigned in place, so references handed out earlier stay valid and see the reset menu.
        s.menu = UIMenuController();
        s.app = app;
    }
    return s.menu;
}

void UIMenuController::setMenuVisible(bool visible, bool /*animated*/) {
    assertMainThread();
    if (!visible) {
        visible_ = false;
        actions_.clear();
        return;
    }
    std::vector<std::string> offered;
    if (UIResponder* responder = UIResponder::currentFirstResponder()) {
        for (const char* action : kStandardActions)
            if (responder->canPerformAction(action, this)) offered.emplace_back(action);
    }
    // The menu is hidden when nothing applies, and also when a responder hid it while
    // it was being asked (setMenuVisible(false) from inside canPerformAction).
    visible_ = !offered.empty();
    actions_ = visible_ ? std::move(offered) : std::vector<std::string>{};
}

void UIMenuController::setTargetRect(const CGRect& rect, const std::shared_ptr<UIView>& view) {
    targetRect_ = rect;
    // Held weakly: the menu does not own the view.
    targetView_ = view;
}
