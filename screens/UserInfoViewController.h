#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "cards/BookCollectionViewCell.h"
#include "cards/BookGridSource.h"
#include "cards/NewBookView.h"
#include "cards/UserInfoCollectionViewCell.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "screens/QVBaseViewController.h"
#include "screens/detail/ListScreens.h"

class BadgeHub;
class Book;
class QVVerticalCharRefreshControl;
class User;

// One user's page: a header (avatar, name, counts, the follow button and the tabs to the
// readers, subscriptions, cards and own comments) over the user's books, two square tiles a
// row. Section 0 holds the one header cell, section 1 the tiles: the page hands that
// section's calls to a BookGridSource (counted tiles, insets 5 and 10 at the foot).
//
// Two roles:
// - the own page, the root of the fourth tab (setIsHomePage(true), the signed-in user, and
//   setBooksToOwnBooks()): a settings button, the add-book tile first, and a refresh saves
//   the own user and books. It never refreshes by itself; it shows the saved user and books
//   until pulled, and takes the one-shot flags of GlobalToDo each time it appears;
// - the page of any user, pushed from a list with setShouldAutoRefresh(true): it loads once,
//   right after its first appearance (on the next turn of the main queue, when the
//   navigation controller has set the list's insets), and shows the follow hint once per
//   installation when the user is someone else.
//
// A refresh ("getuserinfoandbooklist" with "uid") refills the very User object passed in,
// so every holder of it (the account among them) sees the new values, and replaces the
// books in the same list; a reply without "user" changes neither. While it runs the
// header's follow button is off.
//
// Lifetime: the own page lives with the tab controller; other pages go when popped. Server
// replies hold the page until they arrive. Thread: main thread only.
class UserInfoViewController : public QVBaseViewController,
                               public UICollectionViewDataSource,
                               public UICollectionViewDelegateFlowLayout,
                               public BookCollectionViewCellDelegate,
                               public NewBookViewDelegate,
                               public UserInfoCellDelegate,
                               public detail::RefreshControlScrolling {
public:
    static constexpr const char* kLayoutFileName = "UserInfoViewController";
    static constexpr const char* kSettingImage = "icon-setting-22-gray";
    static constexpr const char* kFollowHint = "点击「+订阅」按钮可关注该作者";
    static constexpr CGFloat kOwnHeaderHeight = 292;
    static constexpr CGFloat kOtherHeaderHeight = 322;
    static constexpr NSInteger kHeaderSection = 0;
    static constexpr NSInteger kBookSection = 1;

    UserInfoViewController();
    ~UserInfoViewController() override;

    const std::shared_ptr<User>& user() const { return user_; }
    // Also decides isMyself: the signed-in user's uid equals this user's.
    void setUser(std::shared_ptr<User> user);
    // The books shown: AccountManager's own list on a page that shows the own books (which a
    // refresh refills, so the account's books change with it), else the page's own list;
    // empty before a first reply.
    const std::vector<std::shared_ptr<Book>>& books() const;
    // This page keeps its own list of books (nullopt: none yet).
    void setBooks(std::optional<std::vector<std::shared_ptr<Book>>> books);
    // This page shows, and a refresh refills, AccountManager's own book list.
    void setBooksToOwnBooks();
    bool isHomePage() const { return isHomePage_; }
    // true adds the settings button at the right of the bar.
    void setIsHomePage(bool isHomePage);
    bool shouldShowTabBar() const { return shouldShowTabBar_; }
    void setShouldShowTabBar(bool show) { shouldShowTabBar_ = show; }
    bool shouldAutoRefresh() const { return shouldAutoRefresh_; }
    void setShouldAutoRefresh(bool refresh) { shouldAutoRefresh_ = refresh; }
    bool isMyself() const { return isMyself_; }
    // The index path of the last tapped book tile.
    const std::optional<NSIndexPath>& indexPath() const { return indexPath_; }
    const std::shared_ptr<QVVerticalCharRefreshControl>& refreshControl() const {
        return refreshControl_;
    }
    // The header cell, dequeued once and kept; null until the header was first shown.
    const std::shared_ptr<UserInfoCollectionViewCell>& userInfoCell() const {
        return userInfoCell_;
    }
    // The dot on the settings button; null until made.
    const std::shared_ptr<BadgeHub>& hub() const { return hub_; }

    void onTapSetting();
    // Asks the server for the user and the books.
    void onRefresh();
    // The follow button on again, and the refresh control's loading ended.
    void stopRefresh();

    // The header's tabs.
    void onTapFans() override;
    void onTapSubsription() override;
    void onTapZiju() override;
    void onTapMyComment() override;
    // The add-book tile opens the new-book panel over the window; a book tile opens the
    // book's card list.
    void onTapCell(BookCollectionViewCell& cell) override;
    // The panel added the book to the own books already: the tiles and the header's book
    // count show it.
    void didNewBook() override;

    NSInteger numberOfSectionsInCollectionView(UICollectionView& collectionView) override;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                   NSInteger section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) override;
    // The header: the screen's width by 292 (one's own user) or 322; tiles: squares of half
    // the list's width less 5.
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        const NSIndexPath& indexPath) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGFloat> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGSize> collectionViewLayoutReferenceSizeForFooterInSection(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;

    // Outlet, filled by the layout file.
    std::weak_ptr<UICollectionView> mainCollectionView;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The refresh control, the first refresh, the own page's flags, the hints.
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    LineArtRefreshBase* scrollingRefreshControl() const override;

    std::shared_ptr<UserInfoViewController> self();
    std::vector<std::shared_ptr<Book>>& mutableBooks();
    void takeOwnPageToDos();
    void showHintsIfNeeded();
    void pushFromPage(std::shared_ptr<UIViewController> screen);
    // The reply's user and books into the shown ones; false when it carried no user.
    bool takeReply(const Value* reply);
    void resetTitle();

    std::shared_ptr<User> user_;
    std::optional<std::vector<std::shared_ptr<Book>>> books_;
    // Section 1; the add tile comes first on the own page.
    std::shared_ptr<BookGridSource> gridSource_;
    bool showsOwnBooks_ = false;
    bool isHomePage_ = false;
    bool shouldShowTabBar_ = false;
    bool shouldAutoRefresh_ = false;
    bool isMyself_ = false;
    std::optional<NSIndexPath> indexPath_;
    std::shared_ptr<QVVerticalCharRefreshControl> refreshControl_;
    std::shared_ptr<UserInfoCollectionViewCell> userInfoCell_;
    std::shared_ptr<BadgeHub> hub_;
};
