#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class FollowNoticeCell;
class Notice;
class UINib;

// Hears the taps of a FollowNoticeCell.
class FollowNoticeCellDelegate {
public:
    virtual ~FollowNoticeCellDelegate() = default;
    virtual void onTapAvatar(FollowNoticeCell& cell) = 0;
};

// A notice of a new follower: avatar and "%@ 关注了你". A tap anywhere on the cell goes to
// onTapAvatar. From the layout file "FollowNoticeCell" (50 points high), under the same
// reuse identifier. The cell keeps neither its delegate nor its outlets alive.
// Thread: main thread only.
class FollowNoticeCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "FollowNoticeCell";

    using UITableViewCell::UITableViewCell;
    ~FollowNoticeCell() override;

    static std::shared_ptr<UINib> nib();

    void fillData(const Notice& notice);
    void awakeFromNib() override;
    void onTapAvatar(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<FollowNoticeCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<FollowNoticeCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<FollowNoticeCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> userNameLabel;

private:
    DelegateRef<FollowNoticeCellDelegate> delegate_;
};
