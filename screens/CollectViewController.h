#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/BookCollectionViewCell.h"
#include "cards/BookGridSource.h"
#include "cards/CollectionCell.h"
#include "cards/NewBookView.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UITableView.h"
#include "screens/QVBaseViewController.h"
#include "screens/detail/ListScreens.h"
#include "screens/detail/PagingState.h"
#include "ui/QVTabNavigationBar.h"

class CollectionRecord;
class QVAlphaButton;
class QVVerticalCharRefreshControl;
class TextCard;
class UIScrollView;

// Collects a card into one of the signed-in user's books, and shows who collected it so far.
// The card pager pushes it for the card shown (textCard set first).
//
// Two pages lie side by side in one paging scroll view, chosen by a two-item title bar in
// the navigation bar ("收藏" and the card's collect count as it was when the screen opened):
// the grid of own books (plus the new-book tile) with the collect button at its foot, and
// the card's collection history, loaded at the first turn to it (tap or swipe) through its
// pull-to-refresh control and paged by the last record's "datetime".
//
// Collecting ("collectcard") disables the button under "收藏中..."; success shows "已收藏",
// counts one more card in the book and one more collection on the card, saves the own books
// off the main thread, leaves "ToDo_DidCollectCard" and "ToDo_DidAddCard", posts
// "VeskNotification_NewCollect" with the card and pops. A refusal restores the button and
// shows the server's text (or "sorry,请重试 :(") in the key window. With no own book chosen
// (none made yet, or a choice outside the books) it shows "还未选择文集" and sends nothing.
//
// Lifetime: the navigation stack keeps the screen; requests hold it weakly.
// Thread: main thread only, but for saving the own books.
class CollectViewController : public QVBaseViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public QVTabNavigationBarDelegate,
                              public BookCollectionViewCellDelegate,
                              public CollectionCellDelegate,
                              public NewBookViewDelegate,
                              public detail::RefreshControlScrolling {
public:
    static constexpr const char* kLayoutFileName = "CollectViewController";
    static constexpr const char* kNewCollectNotification = "VeskNotification_NewCollect";
    static constexpr const char* kNoBookMessage = "还未选择文集";
    static constexpr double kNoBookMessageDuration = 1.5;
    static constexpr double kNoticeDuration = 2.0;
    static constexpr CGFloat kButtonHeight = 49;
    static constexpr CGFloat kRecordRowHeight = 60;
    static constexpr CGFloat kFooterRowHeight = 80;

    CollectViewController();
    ~CollectViewController() override;

    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }
    void setTextCard(std::shared_ptr<TextCard> card) { textCard_ = std::move(card); }

    // The chosen own book: an index into AccountManager's myBooks; 0 when the screen opens.
    int selectedBookIndex() const { return selectedBookIndex_; }
    void setSelectedBookIndex(int index) { selectedBookIndex_ = index; }

    const std::vector<std::shared_ptr<CollectionRecord>>& historyList() const {
        return historyList_;
    }
    bool hasInitCollectionHistory() const { return hasInitCollectionHistory_; }
    bool noMoreData() const { return noMoreData_; }
    bool isLoadingMore() const { return isLoadingMore_; }

    // Views: the scroll view from the layout file, and the pages made when the view loads.
    std::weak_ptr<UIScrollView> mainScrollView;
    const std::shared_ptr<QVTabNavigationBar>& tabNavigationBar() const { return tabBar_; }
    const std::shared_ptr<UICollectionView>& bookCollectionView() const { return bookGrid_; }
    const std::shared_ptr<UITableView>& historyTableView() const { return historyTable_; }
    const std::shared_ptr<QVAlphaButton>& bottomButton() const { return bottomButton_; }
    const std::shared_ptr<QVVerticalCharRefreshControl>& refreshControl() const {
        return refreshControl_;
    }

    // The collect button.
    void onTapCollect();
    // The title bar's close button: dismisses the navigation controller, animated.
    void onTapClose();
    // The first turn to the history starts its refresh; later turns do nothing.
    void onScrollToHistoryTableView();
    // The first page of the history, again.
    void onRefreshHistory();
    // The page after the last record; nothing while one is outstanding. A last record
    // without a time, or a page that does not move past the one asked from, ends the history.
    void loadMoreHistory();

    // --- QVTabNavigationBarDelegate
    void didTapOnItemAtIndex(int64_t index) override;
    void QVTAB_onTapClose() override { onTapClose(); }

    // --- Cells
    void onTapCell(BookCollectionViewCell& cell) override;
    void didNewBook() override;
    // The collector's page and the book's card list.
    void onTapAvatar(CollectionCell& cell) override;
    void onTapBook(CollectionCell& cell) override;

    // --- The book grid: checkable tiles, the new-book tile last, insets 5 at the top and
    // sides; the chosen book's tile names it on the collect button as it is filled.
    const std::shared_ptr<BookGridSource>& bookGridSource() const { return gridSource_; }

    // --- The history table
    NSInteger numberOfSectionsInTableView(UITableView&) override { return 1; }
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;

    // --- The main scroll view coming to rest on a page
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The status bar stays as the screen found it when its view loaded: hidden over the card
    // pager, so the bar keeps the 44-point height the list is inset by.
    bool prefersStatusBarHidden() const override { return statusBarHiddenWhenOpened_; }

private:
    // Marks the end of the history and shows it in the footer.
    void endHistory();
    LineArtRefreshBase* scrollingRefreshControl() const override;

    // The own book at selectedBookIndex, or null when the index lies outside the books.
    std::shared_ptr<Book> selectedBook() const;
    void setButtonTitleForBook(const Book& book);

    std::shared_ptr<TextCard> textCard_;
    int selectedBookIndex_ = 0;
    std::shared_ptr<QVTabNavigationBar> tabBar_;
    std::shared_ptr<UICollectionView> bookGrid_;
    std::shared_ptr<BookGridSource> gridSource_;
    std::shared_ptr<UITableView> historyTable_;
    std::shared_ptr<QVAlphaButton> bottomButton_;
    std::shared_ptr<QVVerticalCharRefreshControl> refreshControl_;
    std::vector<std::shared_ptr<CollectionRecord>> historyList_;
    bool hasInitCollectionHistory_ = false;
    // The cursors met since the last refresh, which judge each next page.
    detail::PagingState paging_;
    bool noMoreData_ = false;
    bool isLoadingMore_ = false;
    bool isCollecting_ = false;
    bool statusBarHiddenWhenOpened_ = false;  // read once, when the view loads
    // Counts successful refreshes; a page asked for before the last one is dropped.
    uint64_t historyGeneration_ = 0;
};
