#pragma once

#include <memory>
#include <type_traits>

#include "cards/DetailOperationView.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "ui/QVEasyTouchButton.h"

class TextCard;
class UINib;

// The card operations of the operation row: the same ten as the operation bar's.
using TextCardOperationCellDelegate = DetailOperationViewDelegate;

// A fuller form of a card's operations, as a 124-point table row: the creator line ("%@
// 创建于", "「%@」"), the collector line for a card that reached the reader through a
// collection ("%@ 收藏到", "「%@」"; closed when there is none), the tag line, the counts
// and the collect, comment, heart, more and back buttons. Each tap becomes one card
// operation sent to the operation delegate.
//
// From the layout file "TextCardOperationCell", under the same reuse identifier. The cell
// keeps neither its delegate nor its outlets alive. Thread: main thread only.
class TextCardOperationCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "TextCardOperationCell";
    static constexpr double kLineHeight = 30;

    using UITableViewCell::UITableViewCell;
    ~TextCardOperationCell() override;

    static std::shared_ptr<UINib> nib();
    static double cellHeightForTextCard(const TextCard* card) {
        (void)card;
        return 124.0;
    }

    // The collector line (shown, 30 high and 15 down, for a collector with a uid; else
    // closed and hidden), tags, creator line and counts. The heart is not set here.
    void fillDataWithTextCard(const TextCard& card);
    // Sizes the name and book labels of both lines and puts each book right after its name.
    void adjustLabelPosition();

    void awakeFromNib() override;
    // The bars' shadow.
    void drawRect(const CGRect& rect) override;

    void onTapCollect();
    void onTapComment();
    void onTapLike();
    void onTapShare();
    void onTapCreator();
    void onTapOriginBook();
    void onTapCollector();
    void onTapCollectedBook();
    void onTapBack();
    void onTapMore();

    void setOperationDelegate(std::weak_ptr<TextCardOperationCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             TextCardOperationCellDelegate, T>) void setOperationDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<TextCardOperationCellDelegate> operationDelegate() const {
        return delegate_.lock();
    }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIView> tagWrapView;
    std::weak_ptr<UIView> creatorWrapView;
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> userNameLabel;
    std::weak_ptr<UILabel> bookNameLabel;
    std::weak_ptr<UILabel> collectLabel;
    std::weak_ptr<UILabel> commentLabel;
    std::weak_ptr<QVEasyTouchButton> collectButton;
    std::weak_ptr<QVEasyTouchButton> heartButton;
    std::weak_ptr<QVEasyTouchButton> commentButton;
    std::weak_ptr<QVEasyTouchButton> moreButton;
    std::weak_ptr<UIView> sepLine;
    std::weak_ptr<UIView> collectView;
    std::weak_ptr<UIView> commentView;
    std::weak_ptr<UIView> likeView;
    std::weak_ptr<UIView> shareView;
    std::weak_ptr<UIView> collectInfoView;
    std::weak_ptr<UIImageView> c_avatarImageView;
    std::weak_ptr<UILabel> c_userNameLabel;
    std::weak_ptr<UILabel> c_bookNameLabel;
    std::weak_ptr<UILabel> tagLabel;
    std::weak_ptr<UIButton> backButton;
    std::weak_ptr<NSLayoutConstraint> collectInfoViewTopCons;
    std::weak_ptr<NSLayoutConstraint> collectInfoViewHeightCons;
    std::weak_ptr<NSLayoutConstraint> tagTopCons;

private:
    DelegateRef<TextCardOperationCellDelegate> delegate_;
};
