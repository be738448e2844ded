#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cards/CollectionNoticeCell.h"
#include "cards/CommentNoticeCell.h"
#include "cards/FollowNoticeCell.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/QVBaseViewController.h"
#include "screens/detail/ListScreens.h"
#include "screens/detail/PagingState.h"

class CommentNoticeCell;
class Notice;
class NoticeManager;
class QVVerticalCharRefreshControl;
class TextCard;

// The messages tab's root: the signed-in user's notices, newest first, as NoticeManager holds
// them (the screen shows the manager's own list, so it starts with the cached notices).
//
//   kind (notiType)                         cell                    row height
//   1 collected into a book, 4 recommended  CollectionNoticeCell    83
//   2 comment, 7 reply, 6 same feeling      CommentNoticeCell       measured (prototype cell)
//   5 follow                                FollowNoticeCell        50
//   anything else                           FollowNoticeCell        0 (present, not seen)
// and after the notices (when there are any) the load-more row, 83 high.
//
// Pulling down asks "getnoticelist" for the notices newer than the first ("anid"; nothing
// at all for an empty list); the load-more row asks for the page older than the last
// ("bnid"), at most one page at a time. Replies are parsed on a global queue and reach the
// manager, the table and the refresh control on the main queue. A page without new notices,
// or one bringing a cursor met since the last refresh (an earlier page served again), is
// dropped and ends paging; one whose last notice has no id is shown and ends it
// (detail::PagingState); so does a cache of 1 to 19 notices at load (less than one page:
// nothing older). A failed
// page blanks the load-more row silently; the next successful refresh lets it page again.
// A failed refresh shows the server's message (or "sorry,请重试 :(") for 2 s.
//
// Taps: an avatar opens that user's page (loading itself), a book name the book's card list, a card
// a pager of that one card. Each push hides the main tab bar.
//
// Lifetime: as long as the main tab controller; requests hold it weakly.
// Thread: main thread only.
class MessagePageViewController : public QVBaseTableViewController,
                                  public CommentNoticeCellDelegate,
                                  public CollectionNoticeCellDelegate,
                                  public FollowNoticeCellDelegate,
                                  public DetailTextCardListDelegate,
                                  public detail::RefreshControlScrolling {
public:
    static constexpr CGFloat kCollectionRowHeight = 83;
    static constexpr CGFloat kFollowRowHeight = 50;
    static constexpr CGFloat kLoadMoreRowHeight = 83;
    // A cache smaller than this is the whole history.
    static constexpr int32_t kPageSize = 20;

    MessagePageViewController();
    ~MessagePageViewController() override;

    // The list shown: NoticeManager's own, newest first.
    const std::vector<std::shared_ptr<Notice>>& noticeList() const;
    bool noMoreData() const { return noMoreData_; }
    bool shouldRefresh() const { return shouldRefresh_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    // Whether a refresh request is outstanding.
    bool isRefreshing() const { return isRefreshing_; }
    const std::shared_ptr<TextCard>& tmpSelectedCard() const { return tmpSelectedCard_; }
    const std::shared_ptr<QVVerticalCharRefreshControl>& qvRefreshControl() const {
        return qvRefreshControl_;
    }

    // The tab was chosen while its badge counts new notices: refresh now, or at the first
    // appearance when the refresh control does not exist yet. The request goes out at once,
    // before the list scrolls to show the drawing, so a touch on the list cannot stop it.
    void startRefresh();
    // Newer notices.
    void onRefresh();
    // The page older than the last notice; nothing while a page is outstanding.
    void onLoadMore();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The row height of a notice (the table above), measured on the prototype cell for the
    // comment kinds.
    CGFloat heightForNotice(const std::shared_ptr<Notice>& notice);

    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;

    // --- Cell taps
    void onTapAvatar(CommentNoticeCell& cell) override;
    void onTapTextCard(CommentNoticeCell& cell) override;
    void onTapAvatar(CollectionNoticeCell& cell) override;
    void onTapTextCard(CollectionNoticeCell& cell) override;
    void onTapBookName(CollectionNoticeCell& cell) override;
    void onTapAvatar(FollowNoticeCell& cell) override;

    // --- DetailTextCardListDelegate: the pager of the tapped card alone
    TextCards& detailTextCardListDele_textCards() override { return selectedCards_; }
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>&) override {}

private:
    LineArtRefreshBase* scrollingRefreshControl() const override;

    std::shared_ptr<MessagePageViewController> self();
    std::shared_ptr<Notice> noticeOfCell(UITableViewCell& cell);
    void openUserOf(UITableViewCell& cell);
    void openCardOf(UITableViewCell& cell);
    void pushHidingTabBar(std::shared_ptr<UIViewController> screen);
    void reloadLoadMoreRow();

    std::shared_ptr<NoticeManager> manager_;
    std::shared_ptr<QVVerticalCharRefreshControl> qvRefreshControl_;
    // Kept for the screen's life; sized to the table's width when measuring.
    std::shared_ptr<CommentNoticeCell> prototypeCell_;
    // Measured heights of comment rows at measuredWidth_: a notice never changes once made,
    // so a reload measures only the notices it has not seen. The weak reference tells a
    // notice from a later one at the same address.
    struct MeasuredHeight {
        std::weak_ptr<Notice> notice;
        CGFloat height = 0;
    };
    std::unordered_map<const Notice*, MeasuredHeight> measuredHeights_;
    CGFloat measuredWidth_ = -1;
    std::shared_ptr<TextCard> tmpSelectedCard_;
    TextCards selectedCards_;
    // The cursors met since the last refresh, which judge each older page.
    detail::PagingState paging_;
    bool noMoreData_ = false;
    // The end was set by a failed page, not by the server's empty page.
    bool endedByFailure_ = false;
    bool shouldRefresh_ = false;
    bool isLoadingMore_ = false;
    bool isRefreshing_ = false;
};
