/*
 * Gives a plain button the look and press feedback of a sheet row. The constructor installs the
 * title colour and the touch handlers, so subclasses and both factories share them, and the
 * factories then add the action before setUpRow fills in the text.
 */
#include "ui/QVActioinSheetItem.h"

#include "platform/graphics/UIColor.h"
#include "ui/detail/WidgetActions.h"

QVActioinSheetItem::QVActioinSheetItem(const CGRect& frame) : UIButton(frame) { commonInit(); }

void QVActioinSheetItem::commonInit() {
    setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    addTarget(this, &QVActioinSheetItem::onTouchDown, UIControlEventTouchDown);
    // Releases outside are included so that a press dragged off the row also restores full alpha,
    // although it does not run the row's action.
    addTarget(this, &QVActioinSheetItem::onTouchUp,
              UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
}

std::shared_ptr<QVActioinSheetItem> QVActioinSheetItem::initWithTitle(const std::string& title,
                                                                      std::function<void()> action,
                                                                      bool withTopMargin) {
    auto item = std::make_shared<QVActioinSheetItem>();
    detail::addTouchUpInsideBlock(*item, std::move(action));
    item->setUpRow(title, withTopMargin);
    return item;
}

void QVActioinSheetItem::setUpRow(const std::string& title, bool topMargin) {
    setTitle(title, UIControlStateNormal);
    setBackgroundColor(UIColor::whiteColor());
    withTopMargin = topMargin;
}

void QVActioinSheetItem::setItemTitleColor(std::shared_ptr<UIColor> color) {
    setTitleColor(std::move(color), UIControlStateNormal);
}

void QVActioinSheetItem::onTouchDown() { setAlpha(0.6); }

void QVActioinSheetItem::onTouchUp() { setAlpha(1.0); }
