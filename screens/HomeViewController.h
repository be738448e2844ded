#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ServerAPI.h"
#include "cards/ShortTextCardListCell.h"
#include "platform/foundation/NSNotification.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/detail/ListScreens.h"
#include "screens/detail/PagingState.h"
#include "ui/ScaleMoveTransition.h"

class FeedManager;
class QVHorizontalCharRefreshControl;
class ShortTextCardListLayout;
class TextCard;

// The first tab of the main screen, titled "荐": the home feed as one horizontally scrolling
// row of large text cards. Pulling the row to the right past its first card refreshes the
// feed ("getfeeds" without a cursor); the last item is a load-more footer whose showing asks
// for the next page ("ltid" = the feedId of the last card) until a page ends the feed: one
// that adds no card, or that brings a cursor met before since the last refresh (the server
// serving an earlier page again), is dropped; one whose last entry has no feedId is shown
// (detail::PagingState). The feed lists a card again each time it is shared or collected; a
// card already shown is not shown again, but its entry still moves the cursor. A successful
// refresh starts paging again after an end.
//
// The cards shown are FeedManager's memory feed itself, so the cards cached from the last
// run are there at once and every change the manager makes shows at the next reload. Replies
// are parsed on a global queue; their cards are handed to FeedManager on the main queue,
// where the shared feed changes, and the SQLite copy of a refreshed feed is handed over from
// the global queue with a copy of the list of its own. Nothing is sent when the screen
// shows: the first page comes from the user's pull, or from the footer once cards are cached.
//
// Tapping a card pushes the card pager on it (ScaleMoveTransition from the card); the pager
// pages through this very feed and asks this screen for further pages. Back from the pager,
// the card it showed last is centred in the row.
//
// Failures end the refresh or load and show the server's "errormsg" of a 400 reply, else
// "sorry,请重试 :(", for 2 seconds; the feed keeps what it had.
//
// The screen is always the root of the first tab's navigation controller, so it has no
// back arrow. Lifetime: the navigation stack holds it; requests, the refresh control and
// notifications hold it weakly. Thread: main thread only.
class HomeViewController : public UIViewController,
                           public UICollectionViewDataSource,
                           public UICollectionViewDelegateFlowLayout,
                           public UINavigationControllerDelegate,
                           public ShortTextCardListCellDelegate,
                           public ScaleMoveTransitionDelegate,
                           public DetailTextCardListDelegate,
                           public DetailTextCardReturnTarget,
                           public detail::RefreshControlScrolling {
public:
    static constexpr const char* kTitle = "荐";
    // What the footer of an empty feed says.
    static constexpr const char* kEmptyFeedText = "「右划刷新」\n查看你订阅的和推荐的内容";
    static constexpr NSTimeInterval kFailureDuration = 2.0;
    // Notifications whose object is a TextCard whose counts changed.
    static constexpr const char* kNewCommentNotification = "VeskNotification_NewComment";
    static constexpr const char* kNewCollectNotification = "VeskNotification_NewCollect";

    HomeViewController();
    ~HomeViewController() override;

    // The row's size and place for a screen of width x height points (3.5-inch phones get
    // narrower cards): the item size, and the row's frame between the bars. A card is never
    // taller than the row: on a short screen it is made smaller, keeping its proportion.
    struct RowGeometry {
        CGSize itemSize;
        CGRect frame;
        UIEdgeInsets contentInset;
    };
    static RowGeometry rowGeometry(double width, double height, bool isIphone4);

    // --- What the screen shows
    // The feed: FeedManager's memory list (empty until the view has loaded).
    const std::vector<std::shared_ptr<TextCard>>& feedTextCards() const;
    const std::shared_ptr<UICollectionView>& mainCollectionView() const {
        return mainCollectionView_;
    }
    const std::shared_ptr<ShortTextCardListLayout>& textCardLayout() const {
        return textCardLayout_;
    }
    // Attached when the screen first appears.
    const std::shared_ptr<QVHorizontalCharRefreshControl>& shRefreshControl() const {
        return shRefreshControl_;
    }
    bool noMoreData() const { return noMoreData_; }
    bool isLoadingMore() const { return isLoadingMore_; }

    // --- Loading
    // The refresh control's action: POSTs "getfeeds" without a cursor. A reply with cards
    // replaces the memory feed and its SQLite copy (a card repeating an earlier textCardId
    // is dropped) and starts paging again; a reply without cards changes neither. Either
    // way the refresh stops and the row reloads.
    void onRefresh();
    // Loads the next page, unless the end was met or a page is already loading. An empty
    // feed sends nothing and marks the end. completion runs after a page with new cards was
    // appended and the row reloaded, failBlock after a failure (both may be empty).
    void loadMoreFeedWithCompletion(std::function<void()> completion,
                                    std::function<void()> failBlock);
    void stopRefresh();
    void hideNavBarsAndTabBar();

    // --- The card pager (DetailTextCardListDelegate, DetailTextCardReturnTarget)
    // The feed itself.
    TextCards& detailTextCardListDele_textCards() override;
    // Loads the next page; the pager (held weakly) hears finishLoadingMore or failLoadMore.
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>& pager) override;
    // The item to centre the next time the screen is about to appear (used once).
    void setSelectedIndexFromDetailView(const NSIndexPath& indexPath) override {
        selectedIndexFromDetailView_ = indexPath;
    }
    const std::optional<NSIndexPath>& selectedIndexFromDetailView() const {
        return selectedIndexFromDetailView_;
    }
    // The item last tapped; its card view is what the opening transition moves.
    const std::optional<NSIndexPath>& tapedTextCardIndexPath() const {
        return tapedTextCardIndexPath_;
    }

    // --- Counts changed on another screen (object: the TextCard)
    void onNotificatioin_NewCommentOrCollect(const NSNotification& notification);

    // --- UIViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // --- UICollectionViewDataSource: the cards, then the load-more footer
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                   NSInteger section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) override;
    // The layout's item size, except for the footer of an empty feed, which fills the row.
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        const NSIndexPath& indexPath) override;

    // --- ShortTextCardListCellDelegate: opens the pager on the tapped card
    void onTapCell(ShortTextCardListCell& cell) override;
    // --- UINavigationControllerDelegate: ScaleMoveTransition towards the pager, else none
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController& navigation,
                                                        UINavigationControllerOperation operation,
                                                        const Controller& from,
                                                        const Controller& to) override;
    // --- ScaleMoveTransitionDelegate: the card view of the tapped item's cell
    std::shared_ptr<UIView> viewToSnapshot() override;

private:
    LineArtRefreshBase* scrollingRefreshControl() const override;

    using Cards = std::vector<std::shared_ptr<TextCard>>;
    // Builds the cards of a reply's "textcardlist", keeping each entry's JSON text.
    static Cards cardsOfReply(const Value& reply);
    void showFailure(const ServerAPI::Failure& failure);
    std::shared_ptr<HomeViewController> self();

    std::shared_ptr<FeedManager> feed_;
    std::shared_ptr<UICollectionView> mainCollectionView_;
    std::shared_ptr<ShortTextCardListLayout> textCardLayout_;
    std::shared_ptr<QVHorizontalCharRefreshControl> shRefreshControl_;
    std::optional<NSIndexPath> tapedTextCardIndexPath_;
    std::optional<NSIndexPath> selectedIndexFromDetailView_;
    // Where the next page starts: the feedId of the last entry the server sent, which
    // may be a repeat that was dropped. Empty until a reply came: the last card's then.
    std::string nextCursor_;
    // The cursors met since the last refresh, which judge each page.
    detail::PagingState paging_;
    bool noMoreData_ = false;
    bool isLoadingMore_ = false;
    // Counts the refreshes that brought a first page; a next page asked for before the
    // last of them belongs to the list that page replaced, and is dropped.
    uint64_t feedGeneration_ = 0;
};
