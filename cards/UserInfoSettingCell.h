#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class UINib;

// Hears the settings header row.
class UserInfoSettingCellDelegate {
public:
    virtual ~UserInfoSettingCellDelegate() = default;
    virtual void onTapSetUserInfo() = 0;
};

// The first row of the settings screen: the signed-in user's avatar and name with an edit
// button; a tap on the button or anywhere on the row asks the host to open the profile
// panel. From the layout file "UserInfoSettingCell", under the same reuse identifier. The
// cell keeps neither its delegate nor its outlets alive. Thread: main thread only.
class UserInfoSettingCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "UserInfoSettingCell";

    using UITableViewCell::UITableViewCell;
    ~UserInfoSettingCell() override;

    static std::shared_ptr<UINib> nib();

    // The signed-in user: the avatar loads when the user has a path (else it keeps what it
    // showed), and the name.
    void fillData();
    void onTap();
    void awakeFromNib() override;

    void setDelegate(std::weak_ptr<UserInfoSettingCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UserInfoSettingCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<UserInfoSettingCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> userNameLabel;
    std::weak_ptr<UIButton> editButton;

private:
    DelegateRef<UserInfoSettingCellDelegate> delegate_;
};
