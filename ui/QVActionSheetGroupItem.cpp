/*
 * Builds a white group with an optional title and places its picture buttons in a grid, walking
 * the subviews in order. Set column and add the buttons before doLayoutWithFrame, as neither step
 * triggers a layout here.
 */
#include "ui/QVActionSheetGroupItem.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UILabel.h"

QVActionSheetGroupItem::QVActionSheetGroupItem(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<QVActionSheetGroupItem> QVActionSheetGroupItem::initWithTitle(
    const std::string& title) {
    auto group = std::make_shared<QVActionSheetGroupItem>();
    group->setBackgroundColor(UIColor::whiteColor());
    if (!title.empty()) {
        group->titleLabel = std::make_shared<UILabel>();
        group->titleLabel->setFont(UIFont::systemFontOfSize(13));
        group->titleLabel->setTextColor(UIColor::blackColor());
        group->titleLabel->setTextAlignment(NSTextAlignment::Center);
        group->titleLabel->setText(title);
        group->addSubview(group->titleLabel);
    }
    return group;
}

void QVActionSheetGroupItem::doLayoutWithFrame(const CGRect& frame) {
    setFrame(frame);
    const CGFloat width = frame.size.width;
    if (titleLabel) titleLabel->setFrame(CGRect::make(0, 0, width, kTitleHeight));
    if (column <= 0) column = kDefaultColumns;

    const CGFloat cell = width / static_cast<CGFloat>(column);
    CGFloat top = titleLabel ? kTitleHeight : 0;
    CGFloat x = 0;
    for (const auto& subview : subviews()) {
        auto* button = dynamic_cast<QVActioinSheetImageItem*>(subview.get());
        // The title label is a subview too, and must not take up a cell.
        if (!button) continue;
        button->setFrame(CGRect::make(x, top, cell, kCellHeight));
        // The one-point tolerance absorbs rounding in the division. At width 320 with 4 columns
        // the cells are 80 wide; after the one at x 240 nothing is left, so a fifth button starts
        // at x 0, y 144 under a title.
        if (width - x - cell >= 1.0) {
            x += cell;
        } else {
            x = 0;
            top += kCellHeight;
        }
    }
}
