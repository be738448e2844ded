/*
 * Lays out tab items and tracks which one is selected. The subview list is also the item list, so
 * an index is a position in it and foreign subviews would shift the numbering. A tapped item takes
 * its selected look itself before reporting here; selections made from code must add that look
 * afterwards.
 */
#include "ui/QVImageTabBar.h"

#include "platform/graphics/UIColor.h"

QVImageTabBar::QVImageTabBar(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
}

std::shared_ptr<QVImageTabBarItem> QVImageTabBar::itemAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= subviews().size()) return nullptr;
    return std::dynamic_pointer_cast<QVImageTabBarItem>(subviews()[static_cast<size_t>(index)]);
}

void QVImageTabBar::addItems(const std::vector<std::shared_ptr<QVImageTabBarItem>>& items) {
    // A copy, because removing views changes the list being walked.
    const auto old = subviews();
    for (const auto& view : old) view->removeFromSuperview();
    itemsCount_ = static_cast<int64_t>(items.size());
    // Returns before the division by the item count. With 4 items in 320 points a cell is 80 wide
    // and the third starts at x 160.
    if (items.empty()) return;
    const CGFloat cell = frame().size.width / static_cast<CGFloat>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        item->setIndex(static_cast<int32_t>(i));
        item->setFrame(CGRect::make(cell * static_cast<CGFloat>(i), 0, cell, frame().size.height));
        // Needs the frame set just above, as the icon is centred from it.
        item->reCalculateFrame();
        addSubview(item);
        item->setDelegate(this);
    }
    selectedIndex_ = 0;
    items.front()->setSelected();
}

void QVImageTabBar::didSelectQVItemAtIndex(int32_t index) {
    auto item = itemAt(index);
    if (item && item->isSelectable()) {
        // Must run before selectedIndex_ changes, while it still names the old item.
        if (auto current = itemAt(selectedIndex_)) current->changeStateToNormal();
        oldSelectedIndex_ = selectedIndex_;
        selectedIndex_ = index;
    }
    // Comes last, so the delegate already sees the new selectedIndex. It is also told of an index
    // without an item.
    if (auto delegate = delegate_.lock()) delegate->didSelectQVItemAtIndex(index);
}

void QVImageTabBar::didReSelectQVItemAtIndex(int32_t index) {
    if (auto delegate = delegate_.lock()) delegate->didReSelectQVItemAtIndex(index);
}

void QVImageTabBar::doSelectItemAtIndex(int32_t index) {
    if (index == selectedIndex_) return;
    didSelectQVItemAtIndex(index);
    if (auto item = itemAt(index)) item->setSelected();
}

void QVImageTabBar::cancelSelectAtIndex(int32_t) {
    if (oldSelectedIndex_ < 0) return;
    // Copied because the call below overwrites oldSelectedIndex_. After going from 0 to 2,
    // cancelling selects 0 again, tells the delegate, and the reset to -1 makes a second cancel do
    // nothing.
    const int32_t previous = oldSelectedIndex_;
    didSelectQVItemAtIndex(previous);
    oldSelectedIndex_ = -1;
    if (auto item = itemAt(previous)) item->setSelected();
}
