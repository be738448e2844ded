#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class FollowerCell;
class UINib;
class User;

// Hears a tap on a FollowerCell.
class FollowerCellDelegate {
public:
    virtual ~FollowerCellDelegate() = default;
    virtual void onTapCell(FollowerCell& cell) = 0;
};

// One user in a list of users (followers, writers, search results): avatar (radius 15)
// and name; a tap anywhere on the row goes to the delegate. From the layout file
// "FollowerCell", under the same reuse identifier. The cell keeps neither its delegate nor
// its outlets alive. Thread: main thread only.
class FollowerCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "FollowerCell";

    using UITableViewCell::UITableViewCell;
    ~FollowerCell() override;

    static std::shared_ptr<UINib> nib();

    void fillData(const User& user);
    void awakeFromNib() override;
    void onTapCell(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<FollowerCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<FollowerCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<FollowerCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> userNameLabel;

private:
    DelegateRef<FollowerCellDelegate> delegate_;
};
