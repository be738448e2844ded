#pragma once

#include <memory>

#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "ui/QVSettingItem.h"

class UINib;
class UITapGestureRecognizer;

// A row of the settings screen: the item's title at the left, its value at the right
// (attributed when the item has attributed text), a line under the row when the item asks
// for one, and the item's action when the row is tapped. A reused row runs only the action
// of the item it was last filled with.
//
// A row whose item asks for a top margin keeps its top kTopMargin points clear, so the
// table's background shows as a gap above the group it opens; the row's body (its white
// ground, texts and line) fills the rest.
//
// Rows come from the layout file "QVBaseTableViewCell" (nib()) under kReuseIdentifier: a
// 375 x 50 row whose labels and line stretch with its width. The outlets are not owned.
// Thread: main thread only.
class QVBaseTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "QVBaseTableViewCell";
    static constexpr const char* kLayoutFileName = "QVBaseTableViewCell";
    static constexpr CGFloat kTopMargin = 20;

    explicit QVBaseTableViewCell(const CGRect& frame = CGRectZero) : UITableViewCell(frame) {}

    // The layout file, registered with UINib on the first call.
    static std::shared_ptr<UINib> nib();

    void fillDataWithItem(const QVSettingItem& item);

    std::shared_ptr<UILabel> leftLabel() const { return leftLabel_.lock(); }
    void setLeftLabel(const std::shared_ptr<UILabel>& label) { leftLabel_ = label; }
    std::shared_ptr<UILabel> rightLabel() const { return rightLabel_.lock(); }
    void setRightLabel(const std::shared_ptr<UILabel>& label) { rightLabel_ = label; }
    std::shared_ptr<UIView> separatorLine() const { return separatorLine_.lock(); }
    void setSeparatorLine(const std::shared_ptr<UIView>& line) { separatorLine_ = line; }
    // The row's tap recognizer, made on the first fill.
    const std::shared_ptr<UITapGestureRecognizer>& tapRecognizer() const { return tap_; }

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    std::weak_ptr<UILabel> leftLabel_;
    std::weak_ptr<UILabel> rightLabel_;
    std::weak_ptr<UIView> separatorLine_;
    std::shared_ptr<UITapGestureRecognizer> tap_;
    bool topMargin_ = false;
};
