#pragma once

#include <memory>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

class UINib;

// A placeholder card in a horizontal collection view: a rounded white panel with a drop
// shadow, a grey picture area and a caption. It has nothing to fill; its host registers the
// layout file "ShortTextCardCollectionCell" (nib()) under kReuseIdentifier. The cell's
// content view follows its bounds in every layout pass (the kit's collection cell does so).
// Thread: main thread only.
class ShortTextCardCollectionCell : public UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ShortTextCardCollectionCellID";
    static constexpr const char* kLayoutFileName = "ShortTextCardCollectionCell";

    explicit ShortTextCardCollectionCell(const CGRect& frame = CGRectZero);
    ~ShortTextCardCollectionCell() override;

    // The layout file, registered with UINib on the first call; its first top-level view is
    // the cell.
    static std::shared_ptr<UINib> nib();

    // Rounds the panel (corner radius 5, clipped).
    void awakeFromNib() override;
    // Sets the framing view's shadow (its bounds' rectangle, black, offset 0, opacity 0.5,
    // radius 5).
    void drawRect(const CGRect& rect) override;

    // Outlets, filled (and held) by the layout file.
    std::shared_ptr<UIView> mainView;
    std::shared_ptr<UIView> wrapContentView;
    std::shared_ptr<UIImageView> topImageView;
    std::shared_ptr<UILabel> mainLabel;
};
