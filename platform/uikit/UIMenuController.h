#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/CGGeometry.h"

class UIResponder;
class UIView;

// The edit menu (the platform's UIMenuController): one shared menu of the standard edit
// actions ("cut:", "copy:", "paste:", "select:", "selectAll:") for the first responder.
//
// Showing: setMenuVisible(true) asks the first responder, for each standard action,
// canPerformAction(action, this); the menu shows the actions it answers true for and
// stays hidden when there are none (or there is no first responder). A responder may
// hide the menu from inside that question. The menu is a state the kit keeps: where it
// points (targetRect in the target view) and which actions it offers; it is not drawn.
// State belongs to the running application: a new shared application starts with the
// menu hidden.
// Thread: main thread only.
class UIMenuController {
public:
    static constexpr const char* kStandardActions[] = {
        "cut:", "copy:", "paste:", "select:", "selectAll:"};

    static UIMenuController& sharedMenuController();

    bool isMenuVisible() const { return visible_; }
    void setMenuVisible(bool visible) { setMenuVisible(visible, false); }
    // animated only changes how it would appear; the state changes at once.
    void setMenuVisible(bool visible, bool animated);
    // Where the menu points, in the view's coordinates.
    void setTargetRect(const CGRect& rect, const std::shared_ptr<UIView>& view);
    CGRect targetRect() const { return targetRect_; }
    std::shared_ptr<UIView> targetView() const { return targetView_.lock(); }
    // The actions the shown menu offers, in the standard order; empty while hidden.
    const std::vector<std::string>& visibleActions() const { return actions_; }

private:
    friend struct MenuControllerState;
    UIMenuController() = default;

    bool visible_ = false;
    CGRect targetRect_ = CGRectZero;
    std::weak_ptr<UIView> targetView_;
    std::vector<std::string> actions_;
};
