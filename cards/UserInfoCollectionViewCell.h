#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "app/ServerAPI.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "ui/QVAlphaButton.h"

class Book;
class UINib;
class User;

// Hears the tabs of a user page's header.
class UserInfoCellDelegate {
public:
    virtual ~UserInfoCellDelegate() = default;
    virtual void onTapFans() = 0;
    virtual void onTapSubsription() = 0;
    virtual void onTapZiju() = 0;
    virtual void onTapMyComment() = 0;
};

// The header of a user's page: avatar, followers and followed counts, the follow button,
// and a row of tabs (books, cards, and on one's own page comments). It follows and
// unfollows the user itself: the counts, the signed-in user's saved profile and the flag
// that makes the own page reload its counts change only once the server accepted. From the
// layout file "UserInfoCollectionViewCell", under the same reuse identifier.
//
// The follow button: "+ 订阅" or "已订阅" by the shown user's state; collapsed to height 0
// on the signed-in user's own page; "···" while its request runs, during which taps are
// ignored (a second request would flip the state twice). Unfollowing asks first in an
// action sheet with the single item "取消关注".
// The official account ("9999") shown anywhere but as the tab-bar home page keeps its
// followers count to itself (unless the server switch "CMD_ShowOfficalAccountFans" is on)
// and its followers tab does nothing.
// The cell keeps neither its delegate nor its outlets alive; requests hold it weakly.
// Thread: main thread only; time from the kit's clock.
class UserInfoCollectionViewCell : public UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "UserInfoCollectionViewCell";
    static constexpr const char* kOfficialAccountUid = "9999";
    static constexpr const char* kShowOfficialFansSwitch = "CMD_ShowOfficalAccountFans";
    static constexpr const char* kFollowTitle = "+ 订阅";
    static constexpr const char* kFollowedTitle = "已订阅";
    static constexpr const char* kBusyTitle = "···";
    static constexpr const char* kUnfollowItem = "取消关注";
    static constexpr double kToastDuration = 2.0;
    static constexpr CGFloat kFollowButtonHeight = 28;
    static constexpr CGFloat kPlusOneRise = 60;
    static constexpr double kPlusOneDuration = 1.0;

    using UICollectionViewCell::UICollectionViewCell;
    ~UserInfoCollectionViewCell() override;

    static std::shared_ptr<UINib> nib();

    void awakeFromNib() override;
    void layoutSubviews() override;
    // Divides the tab row by three on one's own page, else by two.
    void refreshTabViewLayout();
    // Shows user with the counts of books; a count the server left negative is not written.
    void fillData(std::shared_ptr<User> user, const std::vector<std::shared_ptr<Book>>& books);
    void reloadFollowCount();
    // Loads the user's avatar; without a path the avatar is cleared (and its load cancelled).
    void reloadAvatar();
    // "+ 1" rises 60 points over the cards tab in 1 s, fading to half, then hides.
    void showPlusOneAnimation();

    void onTapAvatar();
    void onTapFollow();
    void doFollow();
    void onTapFans();
    void onTapSubsription();
    void onTapZiju();
    void onTapMyComment();

    void setDelegate(std::weak_ptr<UserInfoCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UserInfoCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<UserInfoCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<User>& user() const { return user_; }
    // True from a follow or unfollow request until its answer.
    bool isFollowing() const { return followRequestRunning_; }

    bool isHomePage = false;
    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> topImageView;
    std::weak_ptr<UILabel> label_fans;
    std::weak_ptr<UILabel> label_Follow;
    std::weak_ptr<QVAlphaButton> followButton;
    std::weak_ptr<UILabel> label_bookCount;
    std::weak_ptr<UILabel> label_textCardCount;
    std::weak_ptr<UIView> fansView;
    std::weak_ptr<UIView> followView;
    std::weak_ptr<UIView> zijuView;
    std::weak_ptr<NSLayoutConstraint> followButtonHeightCons;
    std::weak_ptr<UIView> followCountSplitView;
    std::weak_ptr<UIView> tabView;
    std::weak_ptr<NSLayoutConstraint> tabPerWidthCons;
    std::weak_ptr<UIView> commentView;
    std::weak_ptr<UILabel> userIdLabel;
    // Made on the first plus-one animation.
    std::shared_ptr<UILabel> plusOneLabel;
    // The number of tabs the row is divided by; 0 until first laid out.
    double tabMulti = 0;

    // The top of the follow button below the counts (the block's position is set at layout).
    std::weak_ptr<NSLayoutConstraint> followButtonTopCons;

private:
    // Centres the avatar, the counts and the follow button in the room above the tab row,
    // which lies along the bottom: the page makes the header taller than its content.
    void placeHeaderBlock();
    bool isHiddenOfficialAccount() const;
    void setFollowTitle(const char* title);
    // The button and count once the server accepted a request about user.
    void didFollow(const std::shared_ptr<User>& user);
    void didFailFollow(const ServerAPI::Failure& failure);

    DelegateRef<UserInfoCellDelegate> delegate_;
    std::shared_ptr<User> user_;
    bool followRequestRunning_ = false;
};
