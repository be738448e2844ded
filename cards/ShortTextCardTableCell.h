#pragma once

#include <memory>
#include <type_traits>

#include "cards/QVVerticalTextLabel.h"
#include "cards/ShortTextCardVerticalContentLabel.h"
#include "platform/graphics/CATransform3D.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class ShortTextCardTableCell;
class TextCard;
class UINib;

// Hears taps on the card panel of a ShortTextCardTableCell.
class ShortTextCardTableCellDelegate {
public:
    virtual ~ShortTextCardTableCellDelegate() = default;
    virtual void onTapCell(ShortTextCardTableCell& cell) = 0;
};

// A short card as a row of a table turned on its side: a rounded white panel with a drop
// shadow, a circular picture at the top and, for vertical cards, the content in vertical
// columns with the title column at their right and the source column at their left, both
// pulled in next to content narrower than its label. Its host animates mainView while the
// table scrolls.
//
// Cells come from the layout file "ShortTextCardTableCell" (nib()) under kReuseIdentifier.
// When the file is loaded the cell styles itself once (awakeFromNib): rounded panel, no
// selection look, a quarter turn of its own transform (the turned table shows it upright),
// the file's column constants kept as defaults, and a tap recognizer on the panel (taps
// elsewhere in the cell are not reported). The shadow and the circle are set on the first
// draw only.
//
// The cell holds its card; its delegate is not kept alive. Thread: main thread only.
class ShortTextCardTableCell : public UITableViewCell, public VerticalContentLabelDelegate {
public:
    static constexpr const char* kReuseIdentifier = "ShortTextCardTableCell";
    static constexpr const char* kLayoutFileName = "ShortTextCardTableCell";

    explicit ShortTextCardTableCell(const CGRect& frame = CGRectZero);
    ~ShortTextCardTableCell() override;

    // The layout file, registered with UINib on the first call; its first top-level view is
    // the cell.
    static std::shared_ptr<UINib> nib();

    // Shows the card: the picture from its path (a card without one clears the picture and
    // cancels the load still running for the card before); for a vertical card the content
    // (faded at its end, centred left to right), the title (from the top) and the source
    // line (centred top to bottom). A card of another layout shows its picture and no text.
    void fillDataWithTextCard(const std::shared_ptr<TextCard>& card);
    // From the content label's measurement: content narrower than the label (by 2d) pulls
    // the title and source columns in by d; otherwise both go back to the file's constants.
    void didCalculateTextRectSize(CGSize size) override;
    // Records mainView's place: oldFrame with a width of 0.5625 x its height (whatever the
    // real width), and oldTrans, its layer's transform.
    void registerMainViewFrame();
    // The tap recognizer's action: tells the delegate, when it is still there.
    void onTapCell(UIGestureRecognizer& recognizer);

    void awakeFromNib() override;
    // The first draw sets mainView's shadow (its bounds' rectangle, black, offset 0, opacity
    // 0.4, radius 5) and rounds the picture into a circle; later draws change nothing.
    void drawRect(const CGRect& rect) override;

    void setDelegate(std::weak_ptr<ShortTextCardTableCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             ShortTextCardTableCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<ShortTextCardTableCellDelegate> delegate() const { return delegate_.lock(); }

    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }
    void setTextCard(std::shared_ptr<TextCard> card) { textCard_ = std::move(card); }
    bool hasShadow() const { return hasShadow_; }
    double defaultVerticalTitleLeadingCons() const { return defaultVerticalTitleLeadingCons_; }
    double defaultVerticalFromTrailingCons() const { return defaultVerticalFromTrailingCons_; }
    CGRect oldFrame() const { return oldFrame_; }
    void setOldFrame(const CGRect& frame) { oldFrame_ = frame; }
    const CATransform3D& oldTrans() const { return oldTrans_; }
    void setOldTrans(const CATransform3D& transform) { oldTrans_ = transform; }

    // Outlets, filled by the layout file; the owning ones hold their views.
    std::weak_ptr<NSLayoutConstraint> aspectRatioCons;
    std::shared_ptr<UIView> mainView;
    std::shared_ptr<UIView> wrapContentView;
    std::shared_ptr<UIImageView> topImage;
    std::shared_ptr<ShortTextCardVerticalContentLabel> mainLabel;
    std::weak_ptr<QVVerticalTextLabel> titleVerticalLabel;
    std::weak_ptr<QVVerticalTextLabel> fromVerticalLabel;
    std::weak_ptr<NSLayoutConstraint> verticalTitleLableLeadingCons;
    std::weak_ptr<NSLayoutConstraint> verticalFromLabelTrailingCons;
    std::weak_ptr<UILabel> tagLabel;  // not filled by this cell

private:
    bool hasShadow_ = false;
    DelegateRef<ShortTextCardTableCellDelegate> delegate_;
    std::shared_ptr<TextCard> textCard_;
    double defaultVerticalTitleLeadingCons_ = 0;
    double defaultVerticalFromTrailingCons_ = 0;
    CGRect oldFrame_;
    CATransform3D oldTrans_;
};
