#pragma once

#include <memory>

#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class UINib;

// A row with a shadowed panel (mainView, the view the scroll-driven cell animation
// scales) holding a label. From the layout file "QVSlideScaleTableCell", registered by its
// screen under kReuseIdentifier. Thread: main thread only.
class QVSlideScaleTableCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "QVSLIDESCALETABLECELL";
    static constexpr const char* kLayoutFileName = "QVSlideScaleTableCell";

    using UITableViewCell::UITableViewCell;
    ~QVSlideScaleTableCell() override;

    static std::shared_ptr<UINib> nib();

    // Only the panel's shadow: its bounds' rectangle, black, offset 0, opacity 0.5, radius 5.
    void drawRect(const CGRect& rect) override;

    std::shared_ptr<UIView> mainView;
    std::shared_ptr<UILabel> myLabel;
};
