/*
 * Builds a settings row in code under a layout file name and refills it for whichever item it
 * shows. The builder makes the cell with its labels and line and hands them over as outlets; a
 * later fill writes the item's texts, line and tap action into the row. Filling also records
 * whether the item wants a gap on top, and the next layout pass turns that flag into a shorter
 * content view.
 */
#include "ui/QVBaseTableViewCell.h"

#include <algorithm>

#include "platform/graphics/UIFont.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "QVBaseTableViewCell" (designed at 375 x 50): the title 20 points in at
// the left, the value right-aligned 20 points from the right edge, both in the body font,
// and a hairline from the title's left edge to the right edge at the foot.
std::vector<std::shared_ptr<UIView>> buildSettingsRowLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<QVBaseTableViewCell>(CGRect::make(0, 0, 375, 50));
    // The cell is clear and its content view white, so the strip that layoutSubviews uncovers at
    // the top shows what lies behind the cell.
    cell->setBackgroundColor(UIColor::clearColor());
    UIView& root = *cell->contentView();
    root.setBackgroundColor(UIColor::whiteColor());
    auto left = b.make<UILabel>(CGRect::make(20, 0, 200, 50));
    left->setFont(UIFont::fontWithName("FZSYJW--GB1-0", 15));
    left->setTextColor(UIColor::colorWithWhite(74 / 255.0, 1));
    left->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin |
                              UIViewAutoresizingFlexibleHeight);
    // 175 + 180 = 355 leaves 20 points of the 375 free at the right; the flexible left margin
    // keeps that gap as the row widens.
    auto right = b.make<UILabel>(CGRect::make(175, 0, 180, 50));
    right->setFont(UIFont::fontWithName("FZSYJW--GB1-0", 14));
    right->setTextColor(UIColor::colorWithWhite(0.6, 1));
    right->setTextAlignment(NSTextAlignment::Right);
    right->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                               UIViewAutoresizingFlexibleHeight);
    auto line = b.make<UIView>(CGRect::make(20, 49.5, 355, 0.5));
    line->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                              UIViewAutoresizingFlexibleTopMargin);
    root.addSubview(left);
    root.addSubview(right);
    root.addSubview(line);
    cell->setLeftLabel(left);
    cell->setRightLabel(right);
    cell->setSeparatorLine(line);
    return {cell};
}

}  // namespace

std::shared_ptr<UINib> QVBaseTableViewCell::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildSettingsRowLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

void QVBaseTableViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
}

void QVBaseTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    if (!topMargin_) return;
    const CGRect whole = contentView()->frame();
    // A 50 point row with a margin gets a body 30 points high that starts 20 lower; a row under 20
    // points high gets an empty body, not a negative height.
    const CGFloat margin = std::min(kTopMargin, whole.size.height);
    contentView()->setFrame(CGRect::make(whole.origin.x, whole.origin.y + margin, whole.size.width,
                                         whole.size.height - margin));
}

void QVBaseTableViewCell::fillDataWithItem(const QVSettingItem& item) {
    if (const auto left = leftLabel()) left->setText(item.leftString);
    if (const auto right = rightLabel()) {
        if (item.rightAttrString)
            right->setAttributedText(*item.rightAttrString);
        else
            right->setText(item.rightString);
    }
    if (const auto line = separatorLine()) line->setHidden(!item.needSeparatorLine);
    if (topMargin_ != item.needTopMargin) {
        topMargin_ = item.needTopMargin;
        setNeedsLayout();
    }
    // Made once and kept while the row is reused: a new recognizer on each fill would leave the
    // older ones running their items' actions too.
    if (!tap_) {
        tap_ = std::make_shared<UITapGestureRecognizer>();
        addGestureRecognizer(tap_);
    }
    // The recognizer serves the item shown now, and only that one.
    tap_->removeTarget(nullptr);
    tap_->addTarget([item](UIGestureRecognizer&) { item.sendAction(); });
}
