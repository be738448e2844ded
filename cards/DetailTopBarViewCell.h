#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class TextCard;
class UIGestureRecognizer;
class UINib;

// The six card operations the detail top bar can send.
class DetailTopBarViewDelegate {
public:
    virtual ~DetailTopBarViewDelegate() = default;
    virtual void onTapCreator() = 0;
    virtual void onTapOriginBook() = 0;
    virtual void onTapCollector() = 0;
    virtual void onTapCollectedBook() = 0;
    virtual void onTapCollectTextCard() = 0;
    virtual void onTapBack() = 0;
};

// Row 0 of a card detail page: a 44-point bar with the creator's round avatar, "%@ 创建于"
// and "「%@」". The avatar and the creator line send onTapCreator, the book onTapOriginBook;
// the rest of the bar takes no touches. From the layout file "DetailTopBarViewCell", under
// the same reuse identifier. The cell keeps neither its delegate nor its outlets alive.
// Thread: main thread only.
class DetailTopBarViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DetailTopBarViewCell";

    using UITableViewCell::UITableViewCell;
    ~DetailTopBarViewCell() override;

    static std::shared_ptr<UINib> nib();
    static double heightForTextCard(const TextCard* card) {
        (void)card;
        return 44.0;
    }

    // Avatar (cleared without a path), creator line and book.
    void fillDataWithTextCard(const TextCard& card);

    void awakeFromNib() override;
    // Rounds the avatar into a circle.
    void drawRect(const CGRect& rect) override;

    void onTapCreator();
    void onTapOriginBook();
    void onTapCollector();
    void onTapCollectedBook();
    void onTapBack();

    void setOperationDelegate(std::weak_ptr<DetailTopBarViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             DetailTopBarViewDelegate, T>) void setOperationDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<DetailTopBarViewDelegate> operationDelegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> creatorNameLabel;
    std::weak_ptr<UILabel> creatorBookNameLabel;
    std::shared_ptr<UIView> mainView;

private:
    DelegateRef<DetailTopBarViewDelegate> delegate_;
};
