#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/uikit/UIButton.h"

// A full-width text row of the action sheet (QVActionSheet): a white button with a black
// title that dims to alpha 0.6 while pressed. The sheet lays rows out 44 points high, with a
// 1-point hairline above a row, or a 6-point gap when withTopMargin is set, and adds its own
// dismissal after the row's action.
//
// The row's action is a target and method (kept as UIControl keeps targets: a responder
// by pointer, any other object weakly) or a block, called on touch-up inside.
// Thread: main thread only.
class QVActioinSheetItem : public UIButton {
public:
    // Every way of making a row runs the common set-up (black title, the pressed alpha).
    explicit QVActioinSheetItem(const CGRect& frame = CGRectZero);

    // initWithTitle:target:action:withTopMargin:: a white row with the title and the action.
    template <class Target, class Method>
    static std::shared_ptr<QVActioinSheetItem> initWithTitle(const std::string& title,
                                                             Target&& target, Method action,
                                                             bool withTopMargin) {
        auto item = std::make_shared<QVActioinSheetItem>();
        item->addTarget(std::forward<Target>(target), action, UIControlEventTouchUpInside);
        item->setUpRow(title, withTopMargin);
        return item;
    }
    static std::shared_ptr<QVActioinSheetItem> initWithTitle(const std::string& title,
                                                             std::function<void()> action,
                                                             bool withTopMargin);

    // The title's colour in the normal state (black until set).
    void setItemTitleColor(std::shared_ptr<UIColor> color);
    void onTouchDown();  // alpha 0.6
    void onTouchUp();    // alpha 1.0

    // A 6-point gap above the row in the sheet instead of the 1-point hairline.
    bool withTopMargin = false;

protected:
    // Title for the normal state, white background, the margin flag.
    void setUpRow(const std::string& title, bool topMargin);

private:
    void commonInit();
};
