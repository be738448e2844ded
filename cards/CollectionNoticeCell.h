#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class CollectionNoticeCell;
class Notice;
class UINib;

// Hears the taps of a CollectionNoticeCell.
class CollectionNoticeCellDelegate {
public:
    virtual ~CollectionNoticeCellDelegate() = default;
    virtual void onTapAvatar(CollectionNoticeCell& cell) = 0;
    virtual void onTapTextCard(CollectionNoticeCell& cell) = 0;
    virtual void onTapBookName(CollectionNoticeCell& cell) = 0;
};

// A notice that a card of the user was collected into a book (type 1) or recommended to
// the home feed (type 4): the card's text on one line above, and below it the collector's
// avatar, name and book, or the recommendation line without avatar. Taps: the avatar and
// the book name to their own relays, the rest of the cell (the card text too) to
// onTapTextCard.
//
// From the layout file "CollectionNoticeCell" (83 points high), under the same reuse
// identifier. The cell keeps the notice last filled in, not its delegate or outlets.
// Thread: main thread only.
class CollectionNoticeCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CollectionNoticeCell";
    static constexpr double kLeadingWithAvatar = 53;
    static constexpr double kLeadingWithoutAvatar = 15;

    using UITableViewCell::UITableViewCell;
    ~CollectionNoticeCell() override;

    static std::shared_ptr<UINib> nib();

    // Type 1: avatar shown, the bottom line at 53 points, "%@ 收藏到 " and "「%@」". Type 4:
    // avatar hidden, the line at 15 points, "已被系统推荐至首页" and no book name. Other
    // types change neither. Always: the card's text on one line, the author's avatar.
    void fillData(const std::shared_ptr<Notice>& notice);
    const std::shared_ptr<Notice>& notice() const { return notice_; }

    void awakeFromNib() override;

    void onTapAvatar(UIGestureRecognizer& recognizer);
    void onTapBookName(UIGestureRecognizer& recognizer);
    void onTapTextCard(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<CollectionNoticeCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<CollectionNoticeCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<CollectionNoticeCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UILabel> topLabel;
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> userNameLabel;
    std::weak_ptr<UILabel> bookNameLabel;
    std::weak_ptr<NSLayoutConstraint> bottomTextLeadingCons;

private:
    DelegateRef<CollectionNoticeCellDelegate> delegate_;
    std::shared_ptr<Notice> notice_;
};
