#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "app/ServerAPI.h"
#include "app/VeskShareCenter.h"
#include "cards/DetailTextCardCell.h"
#include "platform/foundation/NSNotification.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableView.h"
#include "screens/QVBaseViewController.h"
#include "ui/RotatedTableView.h"

class DetailTextCardViewController;
class TextCard;
class UIButton;

// How the card detail pager reaches the list it pages through. The list belongs to the
// screen that opened the pager (the home feed, a card list, the messages and comments
// screens); the pager only borrows it.
class DetailTextCardListDelegate {
public:
    using TextCards = std::vector<std::shared_ptr<TextCard>>;

    virtual ~DetailTextCardListDelegate() = default;
    // The live list to page through. The pager asks again every time it needs the list (the
    // row count, each page, the current card) and never keeps the reference past the call
    // that asked; after the server deleted a card, the pager removes that card from this
    // list itself, on the main thread, so the opener shows the list without it.
    virtual TextCards& detailTextCardListDele_textCards() = 0;
    // The last page is about to show: start loading the next page of the list. When cards
    // were added, call pager->finishLoadingMore(); on failure pager->failLoadMore(). Hold
    // the pager weakly: it may be gone when the reply comes. An opener without further
    // pages does nothing.
    virtual void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>& pager) = 0;
};

// What a list screen learns when the pager pops back to it (the home feed and the card
// list implement it): the page the pager showed last, so the list can centre that item,
// and whether a card of the list was deleted. A pop to such a screen fades the pager out
// (FadeOutTransition).
class DetailTextCardReturnTarget {
public:
    virtual ~DetailTextCardReturnTarget() = default;
    virtual void setSelectedIndexFromDetailView(const NSIndexPath& indexPath) = 0;
    virtual void setHasDoneDeleteInDetailView(bool /*hasDoneDelete*/) {}
};

// The card detail pager: text cards full screen, one page (DetailTextCardCell) per card,
// paged sideways through the opener's list (DetailTextCardListDelegate). From a page the
// user likes a card and, through the "more" sheet (the share sheet with rows added below
// the share targets), copies its text, marks it disliked, deletes an own card and, as an
// editor, recommends or buries it.
//
// Openers push it (the home feed and card lists with the ScaleMoveTransition; a pop back
// to a DetailTextCardReturnTarget fades out), or present it modally for one card named by
// id (setSingleTextCard), in which case the pager keeps that one card for its whole life
// and is its own list delegate.
//
// While shown the status bar and the navigation bar are hidden; the pager is its
// navigation controller's delegate. A request keeps the card it acts on: its reply changes
// that card even when the user has paged on, and only touches the page while the page
// still shows it. Like taps on a card are ignored while that card's like request runs.
//
// Lifetime: the navigation stack holds it; the list delegate is held weakly (or by
// pointer for a responder), requests and notifications hold the pager weakly.
// Thread: main thread only.
class DetailTextCardViewController : public QVBaseViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public UINavigationControllerDelegate,
                                     public DetailTextCardOperationDelegate,
                                     public DetailTextCardListDelegate,
                                     public ShareViewDataSource {
public:
    // Notifications: posted by the template screen after an edited card was saved (object:
    // the composer's copy of the card); by the comments screen after a comment was added or
    // deleted (object: the card); and by the pager once an edited card has taken the saved
    // values (object: the card), for the card lists.
    static constexpr const char* kEditTextCardDoneNotification = "VeskNoti_EditTextCardDone";
    static constexpr const char* kNewCommentNotification = "VeskNotification_NewComment";
    static constexpr const char* kHasEditedCardNotification =
        "VeskNoti_DetailTextCardHasEditedCard";
    // The one-time hint, shown on the first showing of any pager (SystemConfigManager's
    // kHasShowHintDetailPage then becomes 1).
    static constexpr const char* kHintText = "左右划动可切换上/下一条内容";
    // How long the confirmations and failures of server actions show, and refusals of
    // the user's own input (copying another's original card, the copy confirmation).
    static constexpr NSTimeInterval kToastDuration = 2.0;
    static constexpr NSTimeInterval kInputToastDuration = 1.5;

    DetailTextCardViewController();
    ~DetailTextCardViewController() override;

    // --- The list
    void setDelegate(std::weak_ptr<DetailTextCardListDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<DetailTextCardListDelegate, T>) void setDelegate(T* d) {
        delegate_.set(d);
    }
    std::shared_ptr<DetailTextCardListDelegate> delegate() const { return delegate_.lock(); }

    // Shows one card by id (opened from a push): the pager becomes its own delegate with a
    // list of one card holding only that id, which its page fills from the server when
    // the pager has appeared (shouldRefresh). An empty id gives an empty list. Back then
    // dismisses the modally presented pager instead of popping.
    void setSingleTextCard(const std::string& textCardId);
    const std::string& singleTextCard() const { return singleTextCard_; }

    // The card of the first visible page; nullptr when no page is visible or its row lies
    // past the end of the list.
    std::shared_ptr<TextCard> getCurrentTextCard();
    // The first visible page's row; nullopt when no page is visible.
    std::optional<NSIndexPath> getCurrentTextCardIndex();
    // Whether the current (or the given) card's creator is the signed-in user.
    bool isMyTextCard();
    static bool isMyTextCard(const TextCard& card);

    // Told by the opener after a next page: reloads the pager (the new cards can be paged
    // to). failLoadMore and showIsLoadingMore change nothing.
    void finishLoadingMore();
    void failLoadMore() {}
    void showIsLoadingMore() {}

    // --- Flags set by the opener (plain values, read when used)
    // The page to open on; used once (by the first viewWillAppear that sees it), then
    // cleared. Rows below 0 are ignored.
    std::optional<NSIndexPath> preSelectedItemIndexPath;
    // Own cards offer "编辑" in the "more" sheet. Set when the view loads.
    bool allowEdit = false;
    // The list is the signed-in user's own book or cards: the sheet offers "删除".
    bool isInMyBook = false;
    // The first page reloads its card from the server once the pager has appeared.
    bool shouldRefresh = false;
    // Never ask the delegate for more cards.
    bool forbiddenLoadMore = false;
    // A card was deleted here; handed to the card list on the way back.
    bool hasDoneDelete = false;
    // A screen is being pushed over the pager: the bars stay as they are when it leaves.
    bool isPresentingVC = false;
    // The row being edited and the copy handed to the composer.
    std::optional<NSIndexPath> editingTextCardIndexPath;
    std::shared_ptr<TextCard> editingTextCard;

    // Outlets and views. The back button comes from the layout file
    // "DetailTextCardViewController"; the pager table is made when the view loads.
    std::weak_ptr<UIButton> backButton;
    const std::shared_ptr<RotatedTableView>& mainTableView() const { return mainTableView_; }

    // Whether pages ask for and show the like state: the server switch "CMD_ShowLikeButton"
    // above 0, read in every viewDidLoad (one flag for the process).
    static bool showLike();

    // --- DetailTextCardOperationDelegate (relayed by each page)
    // The origin and collected books open their card lists; collecting and commenting push
    // the collect and comments screens for the current card, keeping the bars hidden on the
    // way. The creator and the collector open their user pages, which load themselves.
    void onTapCreator() override;
    void onTapOriginBook() override;
    void onTapCollector() override;
    void onTapCollectedBook() override;
    void onTapCollectTextCard() override;
    void onTapComment() override;
    // Likes or unlikes the current card by its hasLiked now: the heart turns at once,
    // "newlike" or "cancellike" goes out, and on success the card takes the new state and
    // "已同感" or "已取消同感" shows; on failure the error text shows and the heart turns
    // back. Ignored while a like request for that card is in flight.
    void onTapLike() override;
    // Sharing goes through the "more" sheet; the share button does nothing.
    void onTapShare() override {}
    // Pops the pager, or dismisses it when it shows a single card.
    void onTapBack() override;
    void onTapMore() override { onTapMore(nullptr); }

    // --- The "more" sheet and its actions (each acts on the current card)
    // The share sheet (VeskShareCenter, card sharing) with the card's rows below its share
    // targets, shown in the key window:
    //   "复制文字" (gap) and, for another user's card, "反感";
    //   with allowEdit: "编辑" (gap) for an own card; "删除" when isInMyBook (gap unless
    //   "编辑" stands above it);
    //   for an editor, in red: "【admin】 推荐" or, for a recommended card, "【admin】取消推荐"
    //   (gap); "【admin】 埋掉" or, for a buried card (priv 2), "【admin】取消埋掉".
    void onTapMore(const std::shared_ptr<UIView>& sender);
    // The sheet shown last; nullptr before the first "more".
    const std::shared_ptr<VeskShareCenter>& shareCenter() const { return shareCenter_; }
    // ShareViewDataSource: the first visible page as a picture (getSharedImage) with the
    // watermark at position 0 for Vozo and at position 1 for every other target.
    std::shared_ptr<UIImage> sharedImage(int64_t target) override;
    // Refused with "他人原创内容不可复制" for another user's original card; otherwise the
    // content goes to the general pasteboard and "文字已复制到剪贴板" shows.
    void copyText();
    // "dislikecard"; success adds one to disLikeCount and shows "已反感"; failure is silent.
    void onTapDisLike();
    // Remembers the row and a copy of the card, and presents the composer on the copy
    // (NewTextCardViewController in edit mode, in a navigation controller of its own).
    // When the composer has saved it (kEditTextCardDoneNotification with that copy), the
    // card takes the copy's values, its page reloads and kHasEditedCardNotification is
    // posted with the card.
    void mySelf_Edit();
    // Asks "确定删除" in a sheet of its own, which calls doDeleteCard.
    void mySelf_Delete();
    // "deletecard" under the busy overlay. Success: "已删除", the card leaves the opener's
    // list, its own book's count goes down by one (saved off the main thread), the user
    // page is told to reload ("Todo_ReLoadUserCenter"), the pager reloads, and leaves when
    // the list is empty. Failure: the error text; nothing changes.
    void doDeleteCard();
    // "recommandcard" with "rec" 1 (or 0 for a recommended card); "burycard" with "bury" 2
    // (or 0 for a buried card, priv 2). Success sets the card's value and confirms;
    // failure shows the error text.
    void admin_Recommand();
    void admin_Bury();

    // Asks the server once whether the signed-in user likes the card ("checkliked") and,
    // while the card's page is the one shown, shows it on the heart. Failure is silent.
    void loadLikeStatus(const std::shared_ptr<TextCard>& card);

    // Observers.
    void onNotification_EditDone(const NSNotification& notification);
    void onNotification_NewComment(const NSNotification& notification);

    // --- DetailTextCardListDelegate (single-card mode)
    TextCards& detailTextCardListDele_textCards() override { return singleCards_; }
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>&) override {}

    // --- UIViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }

    // --- The pager table
    NSInteger tableViewNumberOfRowsInSection(UITableView& table, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& path) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& table, const NSIndexPath& path) override;
    void tableViewWillDisplayCellForRowAtIndexPath(UITableView& table, UITableViewCell& cell,
                                                   const NSIndexPath& path) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

    // --- UINavigationControllerDelegate
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController& nav,
                                                        UINavigationControllerOperation operation,
                                                        const Controller& from,
                                                        const Controller& to) override;

private:
    // The delegate's list, or an empty one without a delegate.
    TextCards& textCards();
    // The page showing the card, when it is the first visible page.
    std::shared_ptr<DetailTextCardCell> visiblePageFor(const TextCard& card);
    std::shared_ptr<DetailTextCardCell> firstVisiblePage();
    // The row of the page at the middle of the pager's screen: the page shown, or during a
    // swipe the page it has passed half way to.
    std::optional<NSInteger> centredRow();
    // The card step rows from row, if the list has one there.
    std::shared_ptr<TextCard> neighbourCard(NSInteger row, NSInteger step);
    // Whether the cards beside the centred page are others than those last readied.
    bool neighboursChanged();
    // Readies the cards before and after the centred page, so that a swipe to either shows
    // it sooner: their long texts laid out on a background queue (DetailTextCardCell::
    // layOutTextAhead), then each readied in a later turn of the run loop
    // (DetailTextCardCell::prepareTextCard).
    void prepareNeighboursSoon();
    // Readies the card step rows from the centred page's, unless that card's page is in
    // sight.
    void prepareNeighbour(NSInteger step);
    // The visible page's operation bar writes its collect and comment counts from its card.
    void refreshVisibleCounts();
    // A toast in the pager's window (theme 0, near the top, with shadow).
    void showToast(const std::string& text, NSTimeInterval duration);
    // The failure's text as such a toast, for kToastDuration.
    void showFailure(const ServerAPI::Failure& failure);
    // Pops the pager, or dismisses it in single-card mode.
    void leave();
    // An editor's switch of the card: send makes the request (recommandcard or burycard);
    // success sets the card's field to value and shows doneText; failure shows the error text.
    using EditorSwitchCall =
        std::function<void(ServerAPI::SuccessBlock success, ServerAPI::FailureBlock failure)>;
    void postEditorSwitch(const std::shared_ptr<TextCard>& card, const EditorSwitchCall& send,
                          int32_t value, int32_t TextCard::*field, std::string doneText);

    DelegateRef<DetailTextCardListDelegate> delegate_;
    std::string singleTextCard_;
    TextCards singleCards_;  // the one card of single-card mode, kept for the pager's life
    TextCards noCards_;      // what an absent delegate lists
    std::shared_ptr<RotatedTableView> mainTableView_;
    std::shared_ptr<VeskShareCenter> shareCenter_;
    // The card whose showing as the last page has asked for the next page; cleared when
    // that page leaves the screen.
    std::weak_ptr<TextCard> loadMoreAskedFor_;
    // The cards beside the centred page when readying them was last asked for.
    std::weak_ptr<TextCard> readiedBefore_;
    std::weak_ptr<TextCard> readiedAfter_;
    // The card being edited, which takes the saved values.
    std::weak_ptr<TextCard> editedCard_;
    // Cards whose like request, or whose like-state question, is in flight. The requests
    // hold their cards, so an address here names a live card.
    std::set<const TextCard*> likesInFlight_;
    std::set<const TextCard*> likeStatusInFlight_;
};
