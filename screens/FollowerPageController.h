#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/ServerAPI.h"
#include "cards/FollowerCell.h"
#include "screens/QVBaseViewController.h"
#include "screens/detail/ListScreens.h"
#include "screens/detail/PagingState.h"

class QVVerticalCharRefreshControl;
class User;

// The users in a follow relation to one user: the user's readers (function 0, "getfollowers")
// or the users the user reads (any other function, "getwriters"). The opener (the user page)
// sets function, user and the title ("读者" or "订阅"), hides the main tab bar and pushes it.
//
// The list loads its first page by itself at the first appearance (through the pull-to-refresh
// control, "reclines" in grey), is refreshed by pulling it down, and asks for the next page
// ("datetime" = the last user's followDatetime) when its last row, the load-more footer, comes
// into sight. A page without new users, or one bringing a cursor met since the last refresh
// (an earlier page served again), is dropped and ends the list ("- End -"); one whose last
// user has no follow time is shown and ends it (detail::PagingState); a refresh that brings
// users lets it page again. A next-page request is sent at most once at a time, and a page
// that answers after a later refresh is dropped, so no user is listed twice. Failures show
// the server's message (or "sorry,请重试 :(") for 2 s and keep the rows.
//
// Lifetime: the navigation stack keeps the screen; requests hold it weakly.
// Thread: main thread only.
class FollowerPageController : public QVBaseTableViewController,
                               public FollowerCellDelegate,
                               public detail::RefreshControlScrolling {
public:
    static constexpr int64_t kFunctionReaders = 0;
    static constexpr int64_t kFunctionWriters = 1;
    static constexpr CGFloat kUserRowHeight = 60;
    static constexpr CGFloat kFooterRowHeight = 80;

    FollowerPageController();
    ~FollowerPageController() override;

    // 0: readers; any other value: the users this user reads.
    int64_t function = kFunctionReaders;
    // Whose relations are listed.
    std::shared_ptr<User> user;

    // The rows, in server order.
    const std::vector<std::shared_ptr<User>>& userList() const { return userList_; }
    bool noMoreData() const { return noMoreData_; }
    bool hasRefreshed() const { return hasRefreshed_; }
    // Whether a next-page request is outstanding.
    bool isLoadingMore() const { return isLoadingMore_; }
    const std::shared_ptr<QVVerticalCharRefreshControl>& qvRefreshControl() const {
        return qvRefreshControl_;
    }

    // "getfollowers" or "getwriters".
    const char* endpoint() const;
    // The first page, again: replaces the rows.
    void onRefresh();
    // The next page after the last row.
    void onLoadMore();
    // Ends the refresh control's loading.
    void stopLoading();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;

    // Opens the tapped user's page.
    void onTapCell(FollowerCell& cell) override;

private:
    LineArtRefreshBase* scrollingRefreshControl() const override;

    std::shared_ptr<FollowerPageController> self();
    void showFailure(const ServerAPI::Failure& failure);
    // Sends the list's request (endpoint()): the first page, or the one after the follow time.
    void askForPage(const std::optional<NSDate>& after, ServerAPI::SuccessBlock success,
                    ServerAPI::FailureBlock failure) const;

    std::shared_ptr<QVVerticalCharRefreshControl> qvRefreshControl_;
    std::vector<std::shared_ptr<User>> userList_;
    // The cursors met since the last refresh, which judge each next page.
    detail::PagingState paging_;
    bool noMoreData_ = false;
    bool hasRefreshed_ = false;
    bool isLoadingMore_ = false;
    // Counts successful refreshes; a next page sent before the last one is dropped.
    uint64_t listGeneration_ = 0;
};
