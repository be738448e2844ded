#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UILabel.h"

class ShortTextCardListCell;
class TextCard;
class UINib;
class VESKTextCardView_Short;

// Hears taps on a feed card cell; the home and card list screens open the card's detail.
class ShortTextCardListCellDelegate {
public:
    virtual ~ShortTextCardListCellDelegate() = default;
    virtual void onTapCell(ShortTextCardListCell& cell) = 0;
};

// The item of the horizontally scrolling card lists (the home feed and the card lists of a
// user, book or category): one card as a short card face inside a framing view with a soft
// drop shadow, with the creator line above it and the tag and counts lines at its foot. A
// tap anywhere on the cell goes to the tap delegate.
//
// Cells come from the layout file "ShortTextCardListCell" (nib()), under the reuse
// identifier kReuseIdentifier; cards whose template asks for a rectangular picture use
// ShortTextCardListCell_Rect under its identifier (registerCells does both,
// reuseIdentifierForTextCard chooses). When the file is loaded the cell styles itself once
// (awakeFromNib): rounded card face, a quarter turn of its own transform (the collection
// view puts the transform of its layout attributes in place of it, so the item shows
// upright), the tap recognizer, on a 480-point-high screen (AppContext::isIphone4) a framing
// view 0.6 times as wide as it is high in place of the file's ratio, and the card face's
// 58-point text panel margin.
//
// The cell does not keep its card alive (the host's list does) nor its delegate.
// Thread: main thread only.
class ShortTextCardListCell : public UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ShortTextCardListCell";
    static constexpr const char* kLayoutFileName = "ShortTextCardListCell";

    explicit ShortTextCardListCell(const CGRect& frame = CGRectZero);
    ~ShortTextCardListCell() override;

    // The layout file "ShortTextCardListCell", registered with UINib on the first call.
    // Its first top-level view is the cell.
    static std::shared_ptr<UINib> nib();
    // Registers the file under kReuseIdentifier and ShortTextCardListCell_Rect under its
    // identifier, as the card list screens do.
    static void registerCells(UICollectionView& collectionView);
    // The identifier a host dequeues for the card: the rectangular cell's when its
    // template's topImageType is not 0.
    static std::string reuseIdentifierForTextCard(const TextCard& card);

    // Shows the card: tag line, counts line, creator line (all from the card), then the
    // card face.
    void fillDataWithTextCard(const std::shared_ptr<TextCard>& card);
    // Writes the counts line again from the card shown (no text when there is none).
    void refreshCountString();
    // The tap recognizer's action: tells the tap delegate, when there is one.
    void onTapCell(UIGestureRecognizer& recognizer);

    void awakeFromNib() override;
    // Sets the framing view's shadow (its bounds' rectangle, black, offset 0, opacity 0.4,
    // radius 3).
    void drawRect(const CGRect& rect) override;

    // The tap delegate, not kept alive: an object held weakly, or a responder by pointer.
    void setTapDelegate(std::weak_ptr<ShortTextCardListCellDelegate> delegate) {
        tapDelegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             ShortTextCardListCellDelegate, T>) void setTapDelegate(T* delegate) {
        tapDelegate_.set(delegate);
    }
    std::shared_ptr<ShortTextCardListCellDelegate> tapDelegate() const {
        return tapDelegate_.lock();
    }

    // The card shown, while the host still holds it.
    std::shared_ptr<TextCard> textCard() const { return textCard_.lock(); }
    void setTextCard(const std::shared_ptr<TextCard>& card) { textCard_ = card; }

    // Outlets, filled by the layout file.
    std::weak_ptr<NSLayoutConstraint> aspectRatioCons;
    std::weak_ptr<UIView> mainView;
    std::weak_ptr<VESKTextCardView_Short> basicTextCardView;
    std::weak_ptr<UILabel> creatorInfoLabel;
    std::weak_ptr<UILabel> countsLabel;
    std::weak_ptr<UILabel> tagLabel;

private:
    DelegateRef<ShortTextCardListCellDelegate> tapDelegate_;
    std::weak_ptr<TextCard> textCard_;
};

// The feed card cell for cards whose template asks for a rectangular (full-width) top
// picture. Built from the same layout file, starting with the card face in the band shape
// (the face's fill then sets the shape from each card).
class ShortTextCardListCell_Rect : public ShortTextCardListCell {
public:
    static constexpr const char* kReuseIdentifier = "ShortTextCardListCell_Rect";

    // A cell loaded from the layout file "ShortTextCardListCell" (with an object of this
    // class as owner, so the file makes its cell of this class), its card face set to the
    // band shape, placed at frame.
    static std::shared_ptr<ShortTextCardListCell_Rect> initWithFrame(const CGRect& frame);

    using ShortTextCardListCell::ShortTextCardListCell;
};
