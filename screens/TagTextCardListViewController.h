#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ServerAPI.h"
#include "cards/NewBookView.h"
#include "cards/ShortTextCardListCell.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINavigationController.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/QVBaseViewController.h"
#include "screens/detail/ListScreens.h"
#include "screens/detail/PagingState.h"
#include "ui/ScaleMoveTransition.h"

class Book;
class QVHorizontalCharRefreshControl;
class ShortTextCardListLayout;
class TextCard;
class User;
class UICollectionView;
struct NSNotification;

// One list of text cards as a horizontally scrolling row of large cards (the home feed's
// row), in one of five modes chosen by the opener, which sets exactly one of the first four
// (none of them: the category mode):
//
//   mode       set                   endpoint                     refresh parameters   cursor
//   user       user                  "gettextcardbyuser"          "uid"                "datetime"
//   book       book                  "gettextcardsinbook"         "bookid"             "datetime"
//   original   getOriginalTextCard   "getoriginaltextcard"        none                 "i"
//   all        getAllTextCard        "getalltextcard"             none                 "i"
//   category   textcardTagIndex      "getcommercialtagtextcarad"  "commercialtag"      "i"
//                                    (tag of tagType 1), else
//                                    "getalltextcard"             "category"
//
// "datetime" is the last card's time of entering the list (cibDatetime), "i" its id; a
// negative category index names no list, so nothing is asked for. The list loads its first
// page at the first appearance (through the pull-to-refresh control, "vesklines" in black),
// is refreshed by pulling it to the right, and asks for the next page when its load-more
// footer shows. A page of 9 cards or fewer ends the list; a refresh reads the end from its
// own page, so a list that ended pages again once new cards came. A next page that adds no
// card, or that brings a cursor met since the last refresh (an earlier page served again),
// is dropped and ends it too; one whose last card has no cursor is shown and ends it
// (detail::PagingState). A next page that answers after a later refresh is dropped.
//
// Tapping a card opens the detail pager on this very list (DetailTextCardListDelegate); a
// card deleted there is gone from the row on return. For the signed-in user's own book the
// right bar button (addRightBarButton(1)) edits the book through NewBookView or deletes it
// after a confirmation ("deletebook"; the book leaves AccountManager's own books, saved off
// the main thread, and the screen pops); addRightBarButton(0) shows the book's panel.
//
// Failures show the server's message (or "sorry,请重试 :(") for 2 s; the list keeps what it
// had and a refused book deletion leaves book and screen as they were.
//
// Lifetime: the navigation stack keeps the screen; requests, the pager's load-more and the
// refresh control hold it weakly. Thread: main thread only.
class TagTextCardListViewController : public QVBaseViewController,
                                      public UICollectionViewDataSource,
                                      public UICollectionViewDelegateFlowLayout,
                                      public UINavigationControllerDelegate,
                                      public ShortTextCardListCellDelegate,
                                      public ScaleMoveTransitionDelegate,
                                      public DetailTextCardListDelegate,
                                      public DetailTextCardReturnTarget,
                                      public NewBookViewDelegate,
                                      public detail::RefreshControlScrolling {
public:
    using Cards = std::vector<std::shared_ptr<TextCard>>;

    // A first page of this many cards or fewer ends the list.
    static constexpr size_t kShortPage = 9;
    static constexpr const char* kEditBookHint = "点击右上角按钮可编辑/删除文集";
    static constexpr const char* kDeletedText = "已删除";

    TagTextCardListViewController();
    ~TagTextCardListViewController() override;

    // --- Set by the opener
    std::shared_ptr<User> user;
    std::shared_ptr<Book> book;
    bool getOriginalTextCard = false;
    bool getAllTextCard = false;
    // The index of a category of TextCategoryManager; negative names no list.
    int32_t textcardTagIndex = 0;
    // The list is the signed-in user's own (the pager then offers "删除").
    bool isInMyBook = false;
    // Show the one-time edit-book hint when the screen appears.
    bool shouldCheckShowHint = false;

    // --- The list's requests
    // The screen's title: "『book name』", "user name", "『原创』", "『所有』" or "『category』".
    std::string getTitleString() const;
    // The endpoint, or nullopt for a negative category index.
    std::optional<std::string> getHttpUrl() const;
    Value getRefreshHttpParams() const;
    // The refresh parameters and the cursor of the last card; no cursor for an empty list,
    // nor for a last card without the id or time it is read from.
    Value getLoadMoreHttpParams() const;

    // The first page again: replaces the cards.
    void onRefresh();
    // The next page, when the list has cards, has not ended and no page is outstanding.
    // completion runs when the page brought cards to the list; fail on a failure. A last
    // card without a cursor, a page without new cards and a page whose last card gives a
    // cursor met before (a repeated page) end the list.
    void loadMoreFeedWithCompletion(std::function<void()> completion = {},
                                    std::function<void()> failBlock = {});
    void stopRefresh();

    // --- The own book
    // 1: the bar button edits or deletes the book; 0: it shows the book's panel.
    void addRightBarButton(int64_t function);
    int64_t rightBarButtonFunction() const { return rightBarButtonFunction_; }
    void onTapRightBarButton();
    void editBook();
    void deleteBook();
    void doDeleteBook();
    void didEditBook() override;
    void didNewBook() override {}

    // --- The pager
    // The list the pager pages through: this very list.
    Cards& detailTextCardListDele_textCards() override { return textCardList_; }
    // The next page, then the pager's finishLoadingMore (or failLoadMore on a failure).
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>& pager) override;

    // --- State
    const Cards& textCardList() const { return textCardList_; }
    bool noMoreData() const { return noMoreData_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool isPushingSomeController() const { return isPushingSomeController_; }
    const std::optional<NSIndexPath>& tapedTextCardIndexPath() const {
        return tapedTextCardIndexPath_;
    }
    // Set by the pager on its way back: the card it showed last, and whether it deleted one.
    void setSelectedIndexFromDetailView(const NSIndexPath& path) override {
        selectedIndexFromDetailView_ = path;
    }
    void setHasDoneDeleteInDetailView(bool done) override { hasDoneDeleteInDetailView_ = done; }
    const std::shared_ptr<QVHorizontalCharRefreshControl>& shRefreshControl() const {
        return shRefreshControl_;
    }

    // Outlets, filled by the layout file "TagTextCardListViewController".
    std::weak_ptr<UICollectionView> mainCollectionView;
    std::weak_ptr<ShortTextCardListLayout> textCardLayout;

    // --- UIViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- The row
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                   NSInteger section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        const NSIndexPath& indexPath) override;

    // Opens the pager on the tapped card; taps are ignored until the screen shows again.
    void onTapCell(ShortTextCardListCell& cell) override;
    // The tapped card's face.
    std::shared_ptr<UIView> viewToSnapshot() override;
    // A push to the pager moves the tapped card (ScaleMoveTransition); others slide.
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController& navigation,
                                                        UINavigationControllerOperation operation,
                                                        const Controller& from,
                                                        const Controller& to) override;

    // "VeskNoti_DetailTextCardHasEditedCard": the edited card's item reloads.
    void onNotification_EditTextCard(const NSNotification& notification);
    // "VeskNotification_NewComment", "VeskNotification_NewCollect": the counts of the visible
    // cells showing that card are written again.
    void onNotificatioin_NewCommentOrCollect(const NSNotification& notification);

private:
    // The parameter a page after card is asked with, and its value: "datetime" (when the
    // card entered the list) for a user's or a book's cards, "i" (its id) for the others;
    // the value is "" when the card has none. No key for a list without cursor.
    std::pair<const char*, std::string> cursorAfter(const TextCard& last) const;
    // Sends the list's request: the first page, or with after the page that follows that card
    // (the request getHttpUrl and getLoadMoreHttpParams describe).
    void askForPage(const TextCard* after, ServerAPI::SuccessBlock success,
                    ServerAPI::FailureBlock failure) const;
    LineArtRefreshBase* scrollingRefreshControl() const override;

    enum class Mode { User, Book, Original, All, Category };
    Mode mode() const;
    std::shared_ptr<TagTextCardListViewController> self();
    void showFailure(const ServerAPI::Failure& failure);

    Cards textCardList_;
    std::shared_ptr<QVHorizontalCharRefreshControl> shRefreshControl_;
    std::optional<NSIndexPath> tapedTextCardIndexPath_;
    std::optional<NSIndexPath> selectedIndexFromDetailView_;
    bool hasDoneDeleteInDetailView_ = false;
    // The cursors met since the last refresh, which judge each next page.
    detail::PagingState paging_;
    bool noMoreData_ = false;
    bool isLoadingMore_ = false;
    bool isPushingSomeController_ = false;
    bool hasAppeared_ = false;
    int64_t rightBarButtonFunction_ = 0;
    // Counts successful refreshes; a next page sent before the last one is dropped.
    uint64_t listGeneration_ = 0;
};
