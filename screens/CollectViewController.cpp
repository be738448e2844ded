/*
 * Lets the user collect a card into one of their own books and shows who collected it before, on
 * two pages side by side. The grid page is fed by a BookGridSource, which asks this screen for the
 * checked index; the history table is fed by the screen itself from historyList_. onTapCollect
 * sends the chosen book and pops the screen on success. The history is replaced by
 * onRefreshHistory and extended by loadMoreHistory, and the two are kept apart by
 * historyGeneration_. The refresh control exists only after the first viewDidAppear, so no first
 * load can start earlier.
 */
#include "screens/CollectViewController.h"

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CollectionRecord.h"
#include "app/GlobalToDo.h"
#include "app/QVDatetimeKit.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/ServerJson.h"
#include "app/TextCard.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "app/User.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "screens/detail/ListScreens.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVVerticalCharRefreshControl.h"
#include "ui/UIScrollView+AllowEdgeBack.h"

// How the screen pages and loads.
//  (1) The main scroll view pages between offset 0 (the books) and W (the history); the
//      title bar follows where a swipe settles, and a tap on the bar scrolls there.
//  (2) The history loads for the first time at the first turn to it; from then on the
//      refresh control reloads its first page. A refresh reads the end afresh from its own
//      page, so a list that ended pages again once new collections came.
//  (3) One next page is outstanding at a time, and a page sent before a later refresh is
//      dropped when it answers, so no record shows twice.
//  (4) The next page is asked from the last record's "datetime". A page without new records,
//      or whose last record has a time met since the last refresh (an earlier page served
//      again), is dropped and ends the history: asking on would only bring pages already
//      shown. A last record without a time ends it once its page is in
//      (detail::PagingState).

namespace {

// The layout file: a white view with the paging scroll view over all of it.
std::vector<std::shared_ptr<UIView>> buildCollectLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(whole);
    root->setBackgroundColor(UIColor::whiteColor());
    auto scroll = b.make<UIScrollView>(whole);
    scroll->setBackgroundColor(UIColor::whiteColor());
    scroll->setPagingEnabled(true);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    root->addSubview(scroll);
    // The outlet is weak: the scroll view lives as a subview of the root. viewDidLoad stops early
    // if the outlet was not filled.
    if (auto* screen = dynamic_cast<CollectViewController*>(owner)) screen->mainScrollView = scroll;
    return {root};
}

// Returns the account manager's live list by reference, not a copy. The grid source is given this
// function rather than a list, so a reload shows books added since.
std::vector<std::shared_ptr<Book>>& collectOwnBooks() {
    return AccountManager::sharedAccountManager()->myBooks();
}

std::shared_ptr<UIFont> collectLightFont() {
    return UIFont::fontWithName("HelveticaNeue-Light", 14);
}

// Where the history goes on after the record: its time as sent, or "" without one.
std::string cursorOf(const CollectionRecord& record) {
    return record.datetime ? QVDatetimeKit::sharedDateFormatter().stringFromDate(*record.datetime)
                           : std::string();
}

// What tells a record from the others: who collected the card into which book, when.
std::string recordKey(const CollectionRecord& record) {
    // A missing part stays empty and the slashes keep the places apart: a record with only book
    // "7" has the key "/7/". Two records without collector, book and time share the key "//" and
    // count as the same one.
    return (record.collector ? record.collector->uid : std::string()) + "/" +
           (record.book ? record.book->bookId : std::string()) + "/" + cursorOf(record);
}

// The records of a reply's "collectrecordlist", in order; none when it is missing.
std::vector<std::shared_ptr<CollectionRecord>> collectRecordsOf(const Value& reply) {
    // A reply that is not a dictionary gives a null list here, which ends as an empty page like a
    // missing entry does.
    const Value* list = reply.isDictionary() ? reply.find("collectrecordlist") : nullptr;
    return ServerJson::objectsFromList<CollectionRecord>(list,
                                                         &CollectionRecord::initWithDictionary);
}

}  // namespace

CollectViewController::CollectViewController()
    : gridSource_(std::make_shared<BookGridSource>(
          collectOwnBooks, BookGridSource::Tiles::Checkable, BookGridSource::AddTile::Last,
          UIEdgeInsets::make(5, 5, 0, 5))) {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildCollectLayout);
    // Inside the constructor no shared_ptr owns the screen yet, so sharedFromThis can't be used.
    // The closures are stored in gridSource_, which the screen owns; a strong reference in them
    // would be a cycle. They test the reference at each call.
    ResponderRef<CollectViewController> self(this);
    gridSource_->checkedIndex = [self] {
        CollectViewController* screen = self.get();
        // -1 means that no tile is checked, and it is also the answer once the screen is gone.
        return screen ? NSInteger(screen->selectedBookIndex_) : NSInteger(-1);
    };
    // Filling the checked tile also names its book on the bottom button. viewDidLoad sets no
    // title, so this is how the button gets one before any tap.
    gridSource_->didFillCheckedBook = [self](const Book& book) {
        if (CollectViewController* screen = self.get()) screen->setButtonTitleForBook(book);
    };
}

CollectViewController::~CollectViewController() {
    // The scroll view holds the grid and the table as well, so they may outlive this object;
    // clearing data source and delegate stops late calls. The typed empty weak_ptr selects the
    // overload.
    if (bookGrid_) {
        bookGrid_->setDataSource(std::weak_ptr<UICollectionViewDataSource>());
        bookGrid_->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
    }
    if (historyTable_) {
        historyTable_->setDataSource(std::weak_ptr<UITableViewDataSource>());
        historyTable_->setDelegate(std::weak_ptr<UITableViewDelegate>());
    }
    // The tab bar sits on the navigation bar, which stays when this screen goes, so it has to be
    // taken off explicitly.
    if (tabBar_) tabBar_->removeFromSuperview();
}

void CollectViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    historyList_.clear();
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const CGFloat W = screen.width, H = screen.height;
    statusBarHiddenWhenOpened_ = UIApplication::sharedApplication()->isStatusBarHidden();
    // The bars are cleared by this inset on both pages; the automatic adjustment is switched off
    // above so that it is not added a second time.
    const CGFloat top = detail::ListScreens::topInsetUnderBar(statusBarHiddenWhenOpened_);
    auto scroll = mainScrollView.lock();
    if (!scroll) return;
    // Two screens wide and one high: on a 375-point screen the pages start at 0 and 375, and there
    // is nothing to scroll vertically.
    scroll->setContentSize(CGSize::make(2 * W, H));
    scroll->setDelegate(this);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    bookGrid_ = std::make_shared<UICollectionView>(CGRect::make(0, 0, W, H), layout);
    bookGrid_->setBackgroundColor(UIColor::whiteColor());
    // The bottom inset equals the height of the collect button lying over the grid, so the last
    // row of books can be scrolled clear of it.
    bookGrid_->setContentInset(UIEdgeInsets::make(top, 0, kButtonHeight, 0));
    bookGrid_->setAlwaysBounceVertical(true);
    gridSource_->setCellDelegate(std::static_pointer_cast<BookCollectionViewCellDelegate>(
        sharedFromThis<CollectViewController>()));
    bookGrid_->setDataSource(gridSource_);
    bookGrid_->setDelegate(gridSource_);
    BookGridSource::registerCells(*bookGrid_);
    scroll->addSubview(bookGrid_);

    historyTable_ = std::make_shared<UITableView>(CGRect::make(W, 0, W, H), UITableViewStylePlain);
    historyTable_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    historyTable_->setBackgroundColor(UIColor::whiteColor());
    historyTable_->setContentInset(UIEdgeInsets::make(top, 0, 0, 0));
    historyTable_->setAlwaysBounceVertical(true);
    // Zero turns height estimates off, so the content size comes from the real row heights and
    // does not shift while scrolling.
    historyTable_->setEstimatedRowHeight(0);
    historyTable_->setDataSource(this);
    // The screen is now the scroll delegate of the table as well as of the paging view, which is
    // why scrollViewDidEndDecelerating tests who calls.
    historyTable_->setDelegate(this);
    historyTable_->registerNib(CollectionCell::nib(), CollectionCell::kReuseIdentifier);
    historyTable_->registerNib(LoadMoreTableViewCell::nib(),
                               LoadMoreTableViewCell::kReuseIdentifier);
    scroll->addSubview(historyTable_);

    bottomButton_ = std::make_shared<QVAlphaButton>();
    // The button is a subview of the paging view at x = 0, so it belongs to the books page and
    // slides away with it.
    bottomButton_->setFrame(CGRect::make(0, H - kButtonHeight, W, kButtonHeight));
    bottomButton_->setMinAlpha(0.5);
    bottomButton_->setBackgroundColor(UIColor::whiteColor());
    bottomButton_->setTitleColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1),
                                 UIControlStateNormal);
    bottomButton_->titleLabel()->setFont(collectLightFont());
    CALayer& shadow = *bottomButton_->layer();
    // Taken from the bounds at this moment, so the frame has to be set before; a later change of
    // the button's size would not move the shadow. The inset makes it 5 points narrower on each
    // side.
    shadow.setShadowPath(
        UIBezierPath::bezierPathWithRect(bottomButton_->bounds().inset(5, 0))->CGPath());
    shadow.setShadowColor(detail::ListScreens::darkGrey()->CGColor());
    shadow.setShadowOpacity(0.3f);
    shadow.setShadowRadius(8);
    bottomButton_->addTarget(this, &CollectViewController::onTapCollect,
                             UIControlEventTouchUpInside);
    scroll->addSubview(bottomButton_);

    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        if (auto edge = edgePanGesture(*navigation))
            scroll->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
    }
}

void CollectViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    // Made at the first appearance that has a navigation controller and kept afterwards. Later
    // appearances only unhide it, so the count in its second title stays the one read here.
    if (!tabBar_ && navigation) {
        // Made over the bar's own bounds: it is the bar's subview, so its titles stand on the
        // bar and not one status bar lower.
        tabBar_ = std::make_shared<QVTabNavigationBar>(navigation->navigationBar()->bounds());
        // The order of the titles fixes the indexes: 0 is the books page, 1 the history, as
        // didTapOnItemAtIndex and setSelectedIndex use them.
        tabBar_->addTitle("收藏", 20, 0, collectLightFont());
        // Large enough for a 32-bit int: at most 11 characters with the sign, 4 spaces and the
        // terminator make 16.
        char count[32];
        std::snprintf(count, sizeof count, "  %d  ", textCard_ ? int(textCard_->collectCount) : 0);
        tabBar_->addTitle(count, 30, 0, collectLightFont());
        tabBar_->centeredTitles();
        tabBar_->showInNavigationController(*navigation);
        tabBar_->setDelegate(std::static_pointer_cast<QVTabNavigationBarDelegate>(
            sharedFromThis<CollectViewController>()));
    }
    if (tabBar_ && tabBar_->isHidden()) tabBar_->setHidden(false);
}

void CollectViewController::viewWillDisappear(bool animated) {
    QVBaseViewController::viewWillDisappear(animated);
    // Hidden rather than removed: the navigation bar is shared with the next screen, which would
    // otherwise show these titles, and viewWillAppear brings them back.
    if (tabBar_) tabBar_->setHidden(true);
}

void CollectViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    // viewDidAppear runs again after each return from a pushed page; the test keeps a second
    // control from being attached to the same table.
    if (refreshControl_ || !historyTable_) return;
    refreshControl_ = QVVerticalCharRefreshControl::attachToScrollView(
        historyTable_,
        LineArtRefreshBase::refreshAction(sharedFromThis<CollectViewController>(),
                                          &CollectViewController::onRefreshHistory),
        "reclines", detail::ListScreens::darkGrey(), 2.0, 65, 1.0, 150, false, 0.7);
}

// ---- Pages ----

void CollectViewController::didTapOnItemAtIndex(int64_t index) {
    auto scroll = mainScrollView.lock();
    if (!scroll) return;
    if (index == 0) {
        scroll->setContentOffset(CGPoint{0, 0}, true);
    } else if (index == 1) {
        // An animated offset change ends without scrollViewDidEndDecelerating, so the first load
        // has to be started here and not left to that callback.
        scroll->setContentOffset(CGPoint{scroll->bounds().size.width, 0}, true);
        onScrollToHistoryTableView();
    }
}

void CollectViewController::onScrollToHistoryTableView() {
    // Before the control exists the flag stays unset, so a later turn to the history can still
    // start the first load.
    if (hasInitCollectionHistory_ || !refreshControl_) return;
    // Stays set even if that load fails; later turns to the page start nothing more.
    hasInitCollectionHistory_ = true;
    // At once: a touch on the history stops the control's scroll to its drawing, and a
    // refresh waiting for that scroll's end would never start.
    refreshControl_->beginRefreshing();
}

LineArtRefreshBase* CollectViewController::scrollingRefreshControl() const {
    // A borrowed pointer, null until the first viewDidAppear; the screen keeps the ownership.
    return refreshControl_.get();
}

void CollectViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    auto scroll = mainScrollView.lock();
    // Only the paging view counts: a flick through the table ends here too, and its horizontal
    // offset of 0 would switch the title bar back to the books.
    if (scroll.get() != &scrollView) return;
    const CGFloat x = scroll->contentOffset().x;
    if (tabBar_) tabBar_->setSelectedIndex(x != 0 ? 1 : 0, true);
    // At exactly one page width, 375 on a 375-point screen, the history is fully in view. The
    // title above already changes for any offset other than 0.
    if (x == scroll->bounds().size.width) onScrollToHistoryTableView();
}

// ---- The book grid ----

std::shared_ptr<Book> CollectViewController::selectedBook() const {
    const auto& books = collectOwnBooks();
    // The index is kept apart from the list, so it is checked at each use: with three books, -1
    // and 3 both give null, 0 to 2 a book.
    if (selectedBookIndex_ < 0 || size_t(selectedBookIndex_) >= books.size()) return nullptr;
    return books[size_t(selectedBookIndex_)];
}

void CollectViewController::setButtonTitleForBook(const Book& book) {
    // The grid may fill a tile before viewDidLoad has made the button, hence the test.
    if (bottomButton_)
        bottomButton_->setTitle("收藏到 「" + book.bookName + "」", UIControlStateNormal);
}

void CollectViewController::onTapCell(BookCollectionViewCell& cell) {
    if (cell.isAddButtonCell) return NewBookView::showOver(*this);
    if (!bookGrid_) return;
    // moveCheck is given the old index, so it has to run before the index is overwritten. An empty
    // result leaves index and title as they are.
    auto row = BookGridSource::moveCheck(*bookGrid_, cell, selectedBookIndex_);
    if (!row) return;
    selectedBookIndex_ = int(*row);
    if (auto book = selectedBook()) setButtonTitleForBook(*book);
}

void CollectViewController::didNewBook() {
    // The chosen index is kept across the reload; refilling the checked tile sets the button title
    // again.
    if (bookGrid_) bookGrid_->reloadData();
}

// ---- Collecting ----

void CollectViewController::onTapCollect() {
    // One collect request at a time: a second tap while the first is under way would count the
    // card twice.
    if (isCollecting_ || !textCard_) return;
    // Without a chosen own book there is nothing to collect into.
    auto book = selectedBook();
    if (!book) {
        QVTextNotificationView::initWithMessage(kNoBookMessage, 0, 1, true)
            ->showInWindow(view()->window(), kNoBookMessageDuration);
        return;
    }
    // These three changes belong together, and the failure block undoes each of them. On success
    // the screen is popped, so the button stays disabled.
    isCollecting_ = true;
    bottomButton_->setEnabled(false);
    bottomButton_->setTitle("收藏中...", UIControlStateNormal);
    const auto& me = AccountManager::sharedAccountManager()->mySelf();
    std::weak_ptr<CollectViewController> weak = sharedFromThis<CollectViewController>();
    // Card and book are captured strongly and the screen weakly: the counts can be updated after
    // the screen has closed, and the request does not keep it alive.
    auto card = textCard_;
    ServerAPI::collectcard(
        textCard_->textCardId, *me, *book,
        [weak, card, book](const Value&) {
            // The counts change here, on the main queue, whether or not the screen is still
            // there; only the disk write of the books goes to a background queue.
            book->cardCount += 1;
            card->collectCount += 1;
            // Saved after the book's count has grown, so that the new number is the one written.
            AccountManager::sharedAccountManager()->saveMyBooksInBackground();
            GlobalToDo::addToDo(GlobalToDo::kDidCollectCard, Value(1));
            GlobalToDo::addToDo(GlobalToDo::kDidAddCard, Value(1));
            // Posted after both counts have changed, because observers get the card itself and may
            // read its collectCount at once.
            NSNotificationCenter::defaultCenter()->postNotificationName(kNewCollectNotification,
                                                                        card);
            // From here on the screen may be gone; the message then goes to the key window, and
            // the rest, which touches the screen, is skipped.
            auto screen = weak.lock();
            auto window =
                screen ? screen->view()->window() : UIApplication::sharedApplication()->keyWindow();
            QVTextNotificationView::initWithMessage("已收藏", 0, 1, true)
                ->showInWindow(window, kNoticeDuration);
            if (!screen) return;
            screen->isCollecting_ = false;
            if (auto navigation = screen->navigationController())
                navigation->popViewControllerAnimated(true);
        },
        [weak, book](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->isCollecting_ = false;
            screen->bottomButton_->setEnabled(true);
            screen->setButtonTitleForBook(*book);
            ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                                     kNoticeDuration);
        });
}

void CollectViewController::onTapClose() {
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true, nullptr);
}

// ---- The history ----

void CollectViewController::onRefreshHistory() {
    if (!textCard_) return;
    std::weak_ptr<CollectViewController> weak = sharedFromThis<CollectViewController>();
    // No time in the request means the first page. The list is replaced when the reply comes, not
    // before, so the old records stay on screen meanwhile and remain after a failure.
    ServerAPI::getcollectrecord(
        textCard_->textCardId, std::nullopt,
        [weak](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->historyList_ = collectRecordsOf(reply);
            screen->noMoreData_ = false;  // (2)
            // The time of this page's last record is the one the next page will be asked with, so
            // the paging state starts from it; an empty page starts from "".
            screen->paging_.restart(screen->historyList_.empty()
                                        ? std::string()
                                        : cursorOf(*screen->historyList_.back()));  // (4)
            // Invalidates a next page still on its way: sent under generation 4, it answers under
            // 5 and is dropped. A failed refresh does not count up, so that page is still
            // accepted.
            ++screen->historyGeneration_;
            if (screen->refreshControl_) screen->refreshControl_->finishingLoading();
            screen->historyTable_->reloadData();
        },
        [weak](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            if (screen->refreshControl_) screen->refreshControl_->finishingLoading();
            ServerFailureToast::show(failure, screen->view()->window(),
                                     detail::ListScreens::kNoticeDuration);
        });
}

void CollectViewController::loadMoreHistory() {
    if (isLoadingMore_ || !textCard_) return;  // (3)
    // Two forms of one position: the text is compared by the paging state, the date goes to the
    // server. With an empty list there is neither, and the request is for the first page.
    const std::string cursor =
        historyList_.empty() ? std::string() : cursorOf(*historyList_.back());
    std::optional<NSDate> after;
    if (!historyList_.empty()) {
        // Sent without a time, the request would bring the first page again, so the history ends
        // here instead.
        if (cursor.empty()) return endHistory();  // (4)
        after = historyList_.back()->datetime;    // the cursor's time
    }
    isLoadingMore_ = true;
    // Copied now and captured by value, so that the reply can be compared with the generation
    // current when it arrives.
    const uint64_t generation = historyGeneration_;
    std::weak_ptr<CollectViewController> weak = sharedFromThis<CollectViewController>();
    ServerAPI::getcollectrecord(
        textCard_->textCardId, after,
        [weak, generation, cursor](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            // Cleared before the generation test: a dropped page would otherwise leave the flag
            // set and block all further loading.
            screen->isLoadingMore_ = false;
            if (generation != screen->historyGeneration_) return;  // (3)
            auto records = collectRecordsOf(reply);
            const std::string next = records.empty() ? "" : cursorOf(*records.back());
            // Counted before anything is appended; afterwards each record of the page would be
            // found in the list. If ten records come and all ten are listed already, added is 0.
            const size_t added =
                detail::PagingState::countNew(screen->historyList_, records, recordKey);
            const auto verdict = screen->paging_.judge(cursor, added, next);  // (4)
            // Returns before the append, so a repeated page leaves the list as it was. A last page
            // falls through: its records are added first, and reloadData redraws the footer with
            // the new state.
            if (verdict == detail::PagingState::Page::Repeat) return screen->endHistory();
            if (verdict == detail::PagingState::Page::Last) screen->noMoreData_ = true;
            for (auto& record : records) screen->historyList_.push_back(std::move(record));
            screen->historyTable_->reloadData();
        },
        [weak](const ServerAPI::Failure&) {
            // Silent: the footer keeps its spinner and asks again when it next shows.
            if (auto screen = weak.lock()) screen->isLoadingMore_ = false;
        });
}

void CollectViewController::endHistory() {
    noMoreData_ = true;
    // The footer's index equals the number of records: with 20 of them, rows 0 to 19 are records
    // and 20 is the footer. The row count is unchanged, so reloading this single row is enough.
    historyTable_->reloadRowsAtIndexPaths(
        {NSIndexPath::indexPathForRow(NSInteger(historyList_.size()), 0)},
        UITableViewRowAnimationNone);
}

NSInteger CollectViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    // The extra row is the footer, present even when the history is empty; endHistory relies on it
    // being there.
    return NSInteger(historyList_.size()) + 1;
}

std::shared_ptr<UITableViewCell> CollectViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const auto row = size_t(indexPath.row());
    if (row < historyList_.size()) {
        // The unchecked cast holds because viewDidLoad registers CollectionCell's nib under this
        // identifier; the two have to change together.
        auto cell =
            std::static_pointer_cast<CollectionCell>(tableView.dequeueReusableCellWithIdentifier(
                CollectionCell::kReuseIdentifier, indexPath));
        cell->fillData(*historyList_[row]);
        cell->setDelegate(this);
        return cell;
    }
    // The footer gets the current paging state and the call that asks for the next page, so
    // bringing this row on screen is what drives the paging.
    return detail::ListScreens::loadMoreRow(
        tableView, indexPath, {.noMoreData = noMoreData_, .hasRows = !historyList_.empty()},
        [this] { loadMoreHistory(); });
}

CGFloat CollectViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                const NSIndexPath& indexPath) {
    // The same border between records and footer as in tableViewCellForRowAtIndexPath; if they
    // differed, a row would get the other kind's height.
    return size_t(indexPath.row()) < historyList_.size() ? kRecordRowHeight : kFooterRowHeight;
}

void CollectViewController::onTapAvatar(CollectionCell& cell) {
    // Cells are reused, so the record is found from the cell's row at the time of the tap. The
    // range test covers the footer and a list that became shorter.
    auto path = historyTable_ ? historyTable_->indexPathForCell(cell) : std::nullopt;
    if (!path || size_t(path->row()) >= historyList_.size()) return;
    const auto& collector = historyList_[size_t(path->row())]->collector;
    auto navigation = navigationController();
    // A record may come without a collector; a tap on its avatar then does nothing.
    if (!collector || !navigation) return;
    auto page = std::make_shared<UserInfoViewController>();
    page->setShouldAutoRefresh(true);
    page->setUser(collector);
    navigation->pushViewController(page, true);
}

void CollectViewController::onTapBook(CollectionCell& cell) {
    auto path = historyTable_ ? historyTable_->indexPathForCell(cell) : std::nullopt;
    if (!path || size_t(path->row()) >= historyList_.size()) return;
    const auto& book = historyList_[size_t(path->row())]->book;
    auto navigation = navigationController();
    // As with the collector, a record without a book opens nothing. The list page shares the
    // record's Book object and is given it before being pushed.
    if (!book || !navigation) return;
    auto list = std::make_shared<TagTextCardListViewController>();
    list->book = book;
    navigation->pushViewController(list, true);
}
