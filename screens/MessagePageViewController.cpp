/*
 * Shows notices straight from the manager's list, so a row number is an index into that list, and
 * the one row past its end is for loading more. Two requests feed it, onRefresh at the front and
 * onLoadMore at the back; both parse on a global queue, then change the list and reload the table
 * in one main-queue block. They share paging_, noMoreData_ and endedByFailure_: a failed older
 * page stops paging, and a later successful refresh lifts that stop. A tap goes from the cell back
 * to its notice through the index path and ends in a push that hides the tab bar.
 */
#include "screens/MessagePageViewController.h"

#include <utility>

#include "app/Book.h"
#include "app/MainViewController.h"
#include "app/Notice.h"
#include "app/NoticeManager.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/ServerJson.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UITableView.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "screens/detail/ListScreens.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

// Chooses both the height and the cell of a row, so the two table callbacks cannot disagree about
// a notice.
enum class NoticeRowKind { Collection, Comment, Follow, Unknown };

// A type without a case becomes Unknown rather than being left out: the row stays in the table
// with height 0, and row numbers keep matching list indices. For example, notiType 6 gives
// Comment, hence a measured height and a CommentNoticeCell.
NoticeRowKind noticeRowKindOf(const Notice& notice) {
    switch (notice.notiType) {
        case 1:
        case 4:
            return NoticeRowKind::Collection;
        case 2:
        case 6:
        case 7:
            return NoticeRowKind::Comment;
        case 5:
            return NoticeRowKind::Follow;
        default:
            return NoticeRowKind::Unknown;
    }
}

// The notices of a reply's "noticelist", in reply order; none when it is missing or no array.
// Runs on a global queue: it touches nothing but its own new objects.
NoticeManager::Notices noticesOfReply(const Value& reply) {
    // find() is reached only for a dictionary; another kind of reply continues as a null list.
    const Value* list = reply.isDictionary() ? reply.find("noticelist") : nullptr;
    return ServerJson::objectsFromList<Notice>(list, &Notice::fillDataWithDictionary);
}

}  // namespace

// The manager is taken here, so noticeList() works before the view loads.
MessagePageViewController::MessagePageViewController() : manager_(NoticeManager::sharedManager()) {}

// The table holds its delegate weakly: nothing to clear.
MessagePageViewController::~MessagePageViewController() = default;

// Needs the screen to be owned by a shared_ptr already, so it cannot be used in the constructor.
std::shared_ptr<MessagePageViewController> MessagePageViewController::self() {
    return std::static_pointer_cast<MessagePageViewController>(shared_from_this());
}

// A reference to the manager's vector, not a snapshot: inserting or appending changes what it
// shows, so ids needed after a request are copied out first.
const std::vector<std::shared_ptr<Notice>>& MessagePageViewController::noticeList() const {
    return manager_->noticeList();
}

void MessagePageViewController::viewDidLoad() {
    QVBaseTableViewController::viewDidLoad();
    setTitle("消息");
    if (auto navigation = navigationController())
        detail::ListScreens::styleTitle(*navigation->navigationBar());
    setAutomaticallyAdjustsScrollViewInsets(true);
    const int32_t cached = manager_->localNoticeCount();
    // Zero is left out on purpose: an empty cache says nothing about the history, and paging must
    // work once a refresh fills the list. So 19 cached notices end paging, while 0 or 20 do not.
    // endedByFailure_ stays false, so a refresh does not lift this end.
    if (cached >= 1 && cached < kPageSize) noMoreData_ = true;  // less than a page: nothing older

    auto table = tableView();
    table->setBackgroundColor(UIColor::colorWithWhite(253 / 255.0, 1));
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setEstimatedRowHeight(0);  // every row measured as it is
    // Each identifier must be registered with the nib of its own cell class, because the dequeues
    // below cast the result without a check.
    table->registerNib(CollectionNoticeCell::nib(), CollectionNoticeCell::kReuseIdentifier);
    table->registerNib(FollowNoticeCell::nib(), FollowNoticeCell::kReuseIdentifier);
    table->registerNib(LoadMoreTableViewCell::nib(), LoadMoreTableViewCell::kReuseIdentifier);
    table->registerNib(CommentNoticeCell::nib(), CommentNoticeCell::kReuseIdentifier);
}

void MessagePageViewController::viewWillAppear(bool animated) {
    QVBaseTableViewController::viewWillAppear(animated);
    auto main = MainViewController::mainController();
    // Undoes the hiding done by pushHidingTabBar when the user comes back, but only while this
    // screen sits in the main tab controller.
    if (tabBarController() == std::static_pointer_cast<UITabBarController>(main))
        main->hideTabBar(false);
}

void MessagePageViewController::viewDidAppear(bool animated) {
    QVBaseTableViewController::viewDidAppear(animated);
    // Created once, at the first appearance; startRefresh() takes a missing control as the sign
    // that it has to wait.
    if (!qvRefreshControl_) {
        qvRefreshControl_ = QVVerticalCharRefreshControl::attachToScrollView(
            tableView(),
            LineArtRefreshBase::refreshAction(self(), &MessagePageViewController::onRefresh),
            "reclines", detail::ListScreens::darkGrey(), 2.0, 65, 1.0, 150, false, 0.7);
    }
    // Serves a startRefresh() that came before the control existed. It must follow the creation
    // above, and the flag is cleared so that later appearances do not refresh again.
    if (shouldRefresh_) {
        // At once, not at the end of the control's scroll to its drawing: a touch on the list
        // stops that scroll, and the refresh would never start.
        qvRefreshControl_->beginRefreshing();
        shouldRefresh_ = false;
    }
    // The manager skips it within 15 s of the last request.
    manager_->doRequestNewNoticeCountWithCompletion();
}

void MessagePageViewController::startRefresh() {
    if (qvRefreshControl_) {
        qvRefreshControl_->beginRefreshing();  // a touch on the list cannot cancel it
    } else {
        // Several calls before the first appearance still lead to a single refresh.
        shouldRefresh_ = true;
    }
}

void MessagePageViewController::onRefresh() {
    // Done before the request goes out, so it happens whether the refresh succeeds or fails.
    manager_->setNewNoticeZero();
    const auto& list = noticeList();
    std::optional<std::string> newest;
    // The list is newest first, so the front id marks where newer notices begin; an empty list
    // leaves the option unset.
    if (!list.empty()) newest = list.front()->notiId;
    isRefreshing_ = true;
    std::weak_ptr<MessagePageViewController> weak = self();
    ServerAPI::getnoticelist(
        newest, std::nullopt,
        [weak](const Value& reply) {
            // The weak reference crosses the global queue unlocked and is locked only on the main
            // queue, so this reply can never release the screen on a background thread.
            DispatchQueue::global()->async([weak, reply] {
                auto notices = noticesOfReply(reply);
                DispatchQueue::main()->async([weak, notices = std::move(notices)] {
                    auto screen = weak.lock();
                    if (!screen) return;
                    screen->isRefreshing_ = false;
                    // The list changes here, on the main thread, where the table reads it.
                    if (!notices.empty()) screen->manager_->insertNoticeList(notices);
                    const auto& shown = screen->noticeList();
                    // Must come after the insert, so that paging restarts from the last id of the
                    // merged list. It also runs when the reply brought nothing new.
                    screen->paging_.restart(shown.empty() ? std::string() : shown.back()->notiId);
                    if (screen->qvRefreshControl_) screen->qvRefreshControl_->finishingLoading();
                    // Only an end caused by a failed page is lifted. With 5 notices cached at
                    // load, noMoreData_ is true but endedByFailure_ is false, so the end stays.
                    const bool pageAgain = screen->endedByFailure_;
                    if (pageAgain) {
                        // A network error ended paging; the server answers again.
                        screen->noMoreData_ = false;
                        screen->endedByFailure_ = false;
                    }
                    // New notices shift the rows, so the whole table reloads. Without any, only
                    // the load-more row can have changed, and only if paging was reopened.
                    if (!notices.empty()) {
                        screen->tableView()->reloadData();
                    } else if (pageAgain) {
                        screen->reloadLoadMoreRow();
                    }
                });
            });
        },
        [weak](const ServerAPI::Failure& failure) {
            // The list, the paging state and both end flags stay as they were; only the control
            // and isRefreshing_ are reset.
            auto screen = weak.lock();
            if (!screen) return;
            screen->isRefreshing_ = false;
            if (screen->qvRefreshControl_) screen->qvRefreshControl_->finishingLoading();
            ServerFailureToast::show(failure, screen->view()->window(),
                                     detail::ListScreens::kNoticeDuration);
        });
}

void MessagePageViewController::onLoadMore() {
    const auto& list = noticeList();
    // The empty check also protects back() below, which needs an element.
    if (isLoadingMore_ || noMoreData_ || list.empty()) return;
    // A copy, because a refresh may change the list before the reply comes, and the page must be
    // judged against the cursor it was asked with.
    const std::string cursor = list.back()->notiId;
    if (cursor.empty()) {  // nothing to page from
        noMoreData_ = true;
        // This end is no network failure, so the next refresh must not lift it.
        endedByFailure_ = false;
        reloadLoadMoreRow();
        return;
    }
    // Both callbacks clear this; an outcome that left it set would block paging for good.
    isLoadingMore_ = true;
    std::weak_ptr<MessagePageViewController> weak = self();
    ServerAPI::getnoticelist(
        std::nullopt, cursor,
        [weak, cursor](const Value& reply) {
            DispatchQueue::global()->async([weak, cursor, reply] {
                auto notices = noticesOfReply(reply);
                DispatchQueue::main()->async([weak, cursor, notices = std::move(notices)] {
                    auto screen = weak.lock();
                    if (!screen) return;
                    screen->isLoadingMore_ = false;
                    // A page of notices the list shows already, or one the server served
                    // before (an earlier page again), is no older page: it is dropped and
                    // ends the list. A last notice without an id ends it once the page is in.
                    const std::string next = notices.empty() ? "" : notices.back()->notiId;
                    // Counted before the append: afterwards every notice of the page would be
                    // found in the list and none would count as new.
                    const size_t added = detail::PagingState::countNew(
                        screen->noticeList(), notices,
                        [](const Notice& notice) { return notice.notiId; });
                    // Three outcomes follow: Next appends and keeps paging, Repeat drops the page
                    // and ends, and anything else appends and ends. A page whose last id is empty
                    // gives an empty next, so it is shown as the final one.
                    const auto verdict = screen->paging_.judge(cursor, added, next);
                    // The flags are set before either reload below, so the load-more row is drawn
                    // in its ended state.
                    if (verdict != detail::PagingState::Page::Next) {
                        screen->noMoreData_ = true;
                        screen->endedByFailure_ = false;
                    }
                    if (verdict == detail::PagingState::Page::Repeat) {
                        screen->reloadLoadMoreRow();
                        return;
                    }
                    screen->manager_->appendNoticeList(notices);
                    screen->tableView()->reloadData();
                });
            });
        },
        [weak](const ServerAPI::Failure&) {
            auto screen = weak.lock();
            if (!screen) return;
            // Silent: the row goes blank, and no retry loop runs while offline.
            screen->isLoadingMore_ = false;
            screen->noMoreData_ = true;
            // Marks this end as temporary, which lets onRefresh clear noMoreData_ again.
            screen->endedByFailure_ = true;
            screen->reloadLoadMoreRow();
        });
}

// Reloads the last row alone, but only if the table's row count matches the list; UIKit rejects a
// single-row reload when the counts disagree. With 20 notices the table must have 21 rows, and row
// 20 is reloaded. Otherwise the whole table reloads.
void MessagePageViewController::reloadLoadMoreRow() {
    auto table = tableView();
    const auto count = NSInteger(noticeList().size());
    if (count == 0 || table->numberOfRowsInSection(0) != count + 1) {
        table->reloadData();
        return;
    }
    table->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRow(count, 0)},
                                  UITableViewRowAnimationFade);
}

// ---- Table ----

NSInteger MessagePageViewController::numberOfSectionsInTableView(UITableView&) { return 1; }

// An empty list has no load-more row either; 20 notices give 21 rows.
NSInteger MessagePageViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    const auto count = NSInteger(noticeList().size());
    return count == 0 ? 0 : count + 1;
}

// Fixed kinds return at once. Comment kinds are laid out on an off-screen cell, and the result is
// cached per notice for the current table width.
CGFloat MessagePageViewController::heightForNotice(const std::shared_ptr<Notice>& notice) {
    switch (noticeRowKindOf(*notice)) {
        case NoticeRowKind::Collection:
            return kCollectionRowHeight;
        case NoticeRowKind::Follow:
            return kFollowRowHeight;
        case NoticeRowKind::Unknown:
            return 0;
        case NoticeRowKind::Comment:
            break;
    }
    auto table = tableView();
    const CGFloat width = table->bounds().size.width;
    // Text wraps differently at another width, so all cached heights go. The initial -1 matches no
    // real width, so the first measurement sets it.
    if (width != measuredWidth_) {
        measuredHeights_.clear();
        measuredWidth_ = width;
    }
    if (auto found = measuredHeights_.find(notice.get()); found != measuredHeights_.end()) {
        // If the earlier notice is gone, its weak reference locks to null and cannot equal the
        // live one, so the stale height is erased and measured again.
        if (found->second.notice.lock() == notice) return found->second.height;
        measuredHeights_.erase(found);
    }
    // Dequeued without an index path because the table is still asking for heights; in UIKit the
    // variant with an index path asks for the row's height itself.
    if (!prototypeCell_) {
        prototypeCell_ = std::static_pointer_cast<CommentNoticeCell>(
            table->dequeueReusableCellWithIdentifier(CommentNoticeCell::kReuseIdentifier));
    }
    // The width must be set before measuring, since the cell still has the width of its nib or of
    // an earlier table size.
    CGRect frame = prototypeCell_->frame();
    frame.size.width = width;
    prototypeCell_->setFrame(frame);
    prototypeCell_->fillDataWithNotice(*notice);
    const CGFloat height = prototypeCell_->getWrappedHeight();
    measuredHeights_[notice.get()] = {notice, height};
    return height;
}

CGFloat MessagePageViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                    const NSIndexPath& indexPath) {
    const auto& list = noticeList();
    const auto row = size_t(indexPath.row());
    // With 20 notices, rows 0 to 19 are notices and row 20 is the load-more row.
    return row < list.size() ? heightForNotice(list[row]) : kLoadMoreRowHeight;
}

std::shared_ptr<UITableViewCell> MessagePageViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const auto& list = noticeList();
    const auto row = size_t(indexPath.row());
    if (row < list.size()) {
        const auto& notice = list[row];
        switch (noticeRowKindOf(*notice)) {
            case NoticeRowKind::Collection: {
                auto cell = std::static_pointer_cast<CollectionNoticeCell>(
                    tableView.dequeueReusableCellWithIdentifier(
                        CollectionNoticeCell::kReuseIdentifier, indexPath));
                // Set at every dequeue, as the cell may be new or reused.
                cell->setDelegate(this);
                cell->fillData(notice);
                return cell;
            }
            case NoticeRowKind::Comment: {
                auto cell = std::static_pointer_cast<CommentNoticeCell>(
                    tableView.dequeueReusableCellWithIdentifier(CommentNoticeCell::kReuseIdentifier,
                                                                indexPath));
                cell->setDelegate(this);
                cell->fillDataWithNotice(*notice);
                return cell;
            }
            case NoticeRowKind::Follow:
            // The table needs a cell even for a row of height 0, so unknown kinds borrow the
            // follow cell.
            case NoticeRowKind::Unknown: {
                auto cell = std::static_pointer_cast<FollowNoticeCell>(
                    tableView.dequeueReusableCellWithIdentifier(FollowNoticeCell::kReuseIdentifier,
                                                                indexPath));
                cell->setDelegate(this);
                cell->fillData(*notice);
                return cell;
            }
        }
    }
    // The end shows nothing; onLoadMore asks nothing while a page is outstanding.
    return detail::ListScreens::loadMoreRow(
        tableView, indexPath,
        {.noMoreData = noMoreData_, .hasRows = !noticeList().empty(), .endText = nullptr},
        [this] { onLoadMore(); });
}

// Null until the first appearance creates the control.
LineArtRefreshBase* MessagePageViewController::scrollingRefreshControl() const {
    return qvRefreshControl_.get();
}

// ---- Taps ----

std::shared_ptr<Notice> MessagePageViewController::noticeOfCell(UITableViewCell& cell) {
    // The row is looked up at the time of the tap, so notices inserted since the cell was filled
    // do not lead to the wrong one. The result is null when the cell has left the table or its row
    // is not a notice.
    auto path = tableView()->indexPathForCell(cell);
    const auto& list = noticeList();
    if (!path || size_t(path->row()) >= list.size()) return nullptr;
    return list[size_t(path->row())];
}

void MessagePageViewController::pushHidingTabBar(std::shared_ptr<UIViewController> screen) {
    auto navigation = navigationController();
    // Leaves before hiding the tab bar; otherwise the bar would vanish with no screen pushed whose
    // closing brings it back.
    if (!navigation) return;
    MainViewController::mainController()->hideTabBar(true);
    navigation->pushViewController(std::move(screen), true);
}

void MessagePageViewController::openUserOf(UITableViewCell& cell) {
    auto notice = noticeOfCell(cell);
    // A notice without a creator ignores the tap.
    if (!notice || !notice->creator) return;
    auto page = std::make_shared<UserInfoViewController>();
    page->setShouldAutoRefresh(true);
    page->setUser(notice->creator);
    pushHidingTabBar(std::move(page));
}

void MessagePageViewController::openCardOf(UITableViewCell& cell) {
    auto notice = noticeOfCell(cell);
    if (!notice || !notice->textCard) return;
    tmpSelectedCard_ = notice->textCard;
    // Filled before the push, because the pager reads its cards from this screen through
    // detailTextCardListDele_textCards(). The list holds the one card until the next card tap
    // replaces it.
    selectedCards_ = {tmpSelectedCard_};
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setDelegate(this);
    pager->shouldRefresh = true;
    // Goes with the empty detailTextCardListDele_onLoadMore: a list of one card has nothing to
    // add.
    pager->forbiddenLoadMore = true;
    pushHidingTabBar(std::move(pager));
}

// The overloads differ only in the cell's type, one set per delegate interface, and meet in
// openUserOf and openCardOf.
void MessagePageViewController::onTapAvatar(CommentNoticeCell& cell) { openUserOf(cell); }
void MessagePageViewController::onTapAvatar(CollectionNoticeCell& cell) { openUserOf(cell); }
void MessagePageViewController::onTapAvatar(FollowNoticeCell& cell) { openUserOf(cell); }
void MessagePageViewController::onTapTextCard(CommentNoticeCell& cell) { openCardOf(cell); }
void MessagePageViewController::onTapTextCard(CollectionNoticeCell& cell) { openCardOf(cell); }

void MessagePageViewController::onTapBookName(CollectionNoticeCell& cell) {
    auto notice = noticeOfCell(cell);
    // Without a book there is no list to open, so the tap does nothing.
    if (!notice || !notice->book) return;
    auto list = std::make_shared<TagTextCardListViewController>();
    list->book = notice->book;
    list->addRightBarButton(0);
    pushHidingTabBar(std::move(list));
}
