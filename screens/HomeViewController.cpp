#include "screens/HomeViewController.h"

#include <set>
#include <utility>

#include "app/AppContext.h"
#include "app/FeedManager.h"
#include "app/MainViewController.h"
#include "app/ServerFailureToast.h"
#include "app/TextCard.h"
#include "cards/LoadMoreTableViewCell.h"
#include "cards/ShortTextCardListLayout.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/UIScrollView+AllowEdgeBack.h"

// How a reply reaches the row. Each request's blocks hold the screen weakly.
//  (1) The reply's cards are built on a global queue (their JSON texts kept for the cache).
//  (2) They reach FeedManager on the main queue, in the same block that reloads the row, so
//      the shared list never changes while the main thread reads it and the row is never
//      asked for more items than the list holds.
//  (3) A refresh's SQLite copy is handed over from the global queue, right after (2) was
//      dispatched, with a copy of the list of its own (repeats dropped as in memory), so
//      nothing the main thread does to its list reaches the table's. FeedManager decides
//      the write on the main queue after (2) and runs it on its database queue.

namespace {

const double kItemWidthFactor = 0.71875;
const double kItemAspect = 0.5625;  // width / height
const double kNavigationBarBottom = 64;
const double kTabBarHeight = 49;
const double kFooterHeightShortfall = 50;

std::shared_ptr<UIColor> homeTitleGrey() {
    return UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1);
}

}  // namespace

HomeViewController::HomeViewController() = default;

HomeViewController::~HomeViewController() {
    if (mainCollectionView_) {
        mainCollectionView_->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        mainCollectionView_->setDataSource(std::weak_ptr<UICollectionViewDataSource>());
    }
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<HomeViewController> HomeViewController::self() {
    return sharedFromThis<HomeViewController>();
}

HomeViewController::RowGeometry HomeViewController::rowGeometry(double width, double height,
                                                                bool isIphone4) {
    const CGRect frame =
        CGRect::make(0, kNavigationBarBottom, width, height - kNavigationBarBottom - kTabBarHeight);
    const UIEdgeInsets inset{1, 10, 0, 0};
    double itemWidth = width * kItemWidthFactor;
    if (isIphone4) itemWidth -= 10;
    double itemHeight = itemWidth / kItemAspect;
    // A card as tall as that would run under the tab bar on a short screen (480 points):
    // there the card is as tall as the row allows, and narrower in the same proportion.
    const double room = frame.size.height - inset.top - inset.bottom;
    if (itemHeight > room) {
        itemHeight = room;
        itemWidth = room * kItemAspect;
    }
    return {.itemSize = CGSize{itemWidth, itemHeight}, .frame = frame, .contentInset = inset};
}

const std::vector<std::shared_ptr<TextCard>>& HomeViewController::feedTextCards() const {
    static const Cards none;
    return feed_ ? std::as_const(*feed_).feedList() : none;
}

void HomeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    feed_ = FeedManager::sharedManager();
    setAutomaticallyAdjustsScrollViewInsets(false);
    view()->setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));

    const CGRect screen = UIScreen::mainScreen()->bounds();
    const RowGeometry geometry =
        rowGeometry(screen.size.width, screen.size.height, AppContext::isIphone4());
    textCardLayout_ = std::make_shared<ShortTextCardListLayout>();
    textCardLayout_->setItemSize(geometry.itemSize);
    textCardLayout_->setMinimumLineSpacing(0);
    textCardLayout_->setMinimumInteritemSpacing(0);
    textCardLayout_->setScrollDirection(UICollectionViewScrollDirectionHorizontal);

    mainCollectionView_ = std::make_shared<UICollectionView>(geometry.frame, textCardLayout_);
    mainCollectionView_->setBackgroundColor(UIColor::clearColor());
    mainCollectionView_->setShowsHorizontalScrollIndicator(false);
    mainCollectionView_->setAlwaysBounceHorizontal(true);
    mainCollectionView_->setContentInset(geometry.contentInset);
    mainCollectionView_->panGestureRecognizer()->setDelegate(AllowEdgeBack::shared());
    ShortTextCardListCell::registerCells(*mainCollectionView_);
    mainCollectionView_->registerNib(LoadMoreCollectionViewCell::nib(),
                                     LoadMoreCollectionViewCell::kReuseIdentifier);
    mainCollectionView_->setDataSource(this);
    mainCollectionView_->setDelegate(this);
    view()->addSubview(mainCollectionView_);

    if (auto navigation = navigationController()) {
        const auto& bar = navigation->navigationBar();
        bar->setBarStyle(UIBarStyleDefault);
        bar->setTitleTextAttributes(
            {{NSForegroundColorAttributeName, homeTitleGrey()},
             {NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 17)}});
    }
    setTitle(kTitle);

    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(self(), &HomeViewController::onNotificatioin_NewCommentOrCollect,
                        kNewCommentNotification);
    center->addObserver(self(), &HomeViewController::onNotificatioin_NewCommentOrCollect,
                        kNewCollectNotification);
}

void HomeViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    MainViewController::mainController()->hideTabBar(false);
    // The pager may have removed a deleted card from the feed, or changed counts.
    mainCollectionView_->reloadData();
    if (selectedIndexFromDetailView_) {
        const NSIndexPath item = *std::exchange(selectedIndexFromDetailView_, std::nullopt);
        if (item.item() >= 0 && item.item() < NSInteger(feedTextCards().size())) {
            mainCollectionView_->layoutIfNeeded();
            mainCollectionView_->scrollToItemAtIndexPath(
                item, UICollectionViewScrollPositionCenteredHorizontally, false);
        }
    }
}

void HomeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto navigation = navigationController()) navigation->setDelegate(this);
    if (!shRefreshControl_) {
        shRefreshControl_ = QVHorizontalCharRefreshControl::attachToScrollView(
            mainCollectionView_,
            QVHorizontalCharRefreshControl::refreshAction(self(), &HomeViewController::onRefresh),
            "vesklines", UIColor::colorWithWhite(0, 1), 2.0, 65.0, 1.0, 150.0, false, 0.7);
    }
}

HomeViewController::Cards HomeViewController::cardsOfReply(const Value& reply) {
    Cards cards;
    const Value* list = reply.isDictionary() ? reply.find("textcardlist") : nullptr;
    if (!list || !list->isArray()) return cards;
    cards.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        auto card = std::make_shared<TextCard>();
        card->fillDataWithDictionary((*list)[i], true);
        cards.push_back(std::move(card));
    }
    return cards;
}

void HomeViewController::onRefresh() {
    std::weak_ptr<HomeViewController> weak = self();
    ServerAPI::getfeeds(
        std::nullopt,
        [weak](const Value& response) {
            auto strong = weak.lock();
            if (!strong) return;
            auto reply = std::make_shared<Value>(response);
            DispatchQueue::global()->async([weak, reply, feed = strong->feed_] {
                Cards cards = cardsOfReply(*reply);  // (1)
                Cards forTable = cards;
                FeedManager::distinctFeeds(forTable);
                DispatchQueue::main()->async([weak, feed, cards = std::move(cards)]() mutable {
                    const std::string cursor = cards.empty() ? "" : cards.back()->feedId;
                    if (!cards.empty()) feed->refreshMemoryFeedList_fully(cards);  // (2)
                    auto screen = weak.lock();
                    if (!screen) return;
                    if (!cards.empty()) screen->nextCursor_ = cursor;
                    screen->paging_.restart(screen->nextCursor_);
                    screen->noMoreData_ = false;
                    // A next page still on its way pages the list this one replaced: its
                    // reply is dropped, and the footer may ask for this list's next page.
                    ++screen->feedGeneration_;
                    screen->isLoadingMore_ = false;
                    screen->stopRefresh();
                    screen->mainCollectionView_->reloadData();
                });
                if (!forTable.empty()) feed->refreshLocalFeedList_fully(forTable);  // (3)
            });
        },
        [weak](const ServerAPI::Failure& failure) {
            auto strong = weak.lock();
            if (!strong) return;
            strong->stopRefresh();
            strong->showFailure(failure);
        });
}

void HomeViewController::loadMoreFeedWithCompletion(std::function<void()> completion,
                                                    std::function<void()> failBlock) {
    if (noMoreData_ || isLoadingMore_) return;
    isLoadingMore_ = true;
    const Cards& cards = feedTextCards();
    const std::string cursor = cards.empty()         ? std::string()
                               : nextCursor_.empty() ? cards.back()->feedId
                                                     : nextCursor_;
    if (cursor.empty()) {
        // Nothing to page from: no cards, or entries without a feed id.
        noMoreData_ = true;
        mainCollectionView_->reloadData();
        isLoadingMore_ = false;
        return;
    }
    std::weak_ptr<HomeViewController> weak = self();
    const uint64_t generation = feedGeneration_;
    ServerAPI::getfeeds(
        cursor,
        [weak, cursor, generation, completion = std::move(completion),
         failBlock](const Value& response) {
            auto reply = std::make_shared<Value>(response);
            DispatchQueue::global()->async([weak, reply, cursor, generation, completion,
                                            failBlock] {
                Cards page = cardsOfReply(*reply);  // (1)
                DispatchQueue::main()->async([weak, cursor, generation, completion, failBlock,
                                              page = std::move(page)]() mutable {
                    auto strong = weak.lock();
                    if (!strong) return;  // the next page belongs to the screen that asked
                    if (generation != strong->feedGeneration_) {
                        // A refresh replaced the list this page continues.
                        if (failBlock) failBlock();
                        return;
                    }
                    strong->isLoadingMore_ = false;
                    const std::string next = page.empty() ? "" : page.back()->feedId;
                    // A card already in the feed (the feed lists a card once for each
                    // time it was shared or collected) shows once, where it came first.
                    std::set<std::string> shown;
                    for (const auto& card : strong->feedTextCards()) shown.insert(card->textCardId);
                    std::erase_if(
                        page, [&](const auto& card) { return shown.count(card->textCardId) > 0; });
                    // A page that adds no card, or that the server served before (it starts
                    // again from the top when asked past the end, or answers two pages in
                    // turn), ends the feed; so does one whose last entry has no feed id to
                    // ask the next page from, once its cards are in.
                    const auto verdict = strong->paging_.judge(cursor, page.size(), next);
                    if (verdict != detail::PagingState::Page::Next) strong->noMoreData_ = true;
                    if (verdict == detail::PagingState::Page::Repeat) {
                        const auto footer = NSInteger(strong->feedTextCards().size());
                        strong->mainCollectionView_->reloadItemsAtIndexPaths(
                            {NSIndexPath::indexPathForItem(footer, 0)});
                        return;
                    }
                    if (verdict == detail::PagingState::Page::Next) strong->nextCursor_ = next;
                    strong->feed_->appendFeedList(page);  // (2)
                    strong->mainCollectionView_->reloadData();
                    if (completion) completion();
                });
            });
        },
        [weak, generation, failBlock](const ServerAPI::Failure& failure) {
            auto strong = weak.lock();
            if (!strong) return;
            if (generation != strong->feedGeneration_) {
                // A refresh replaced the list it was for; a later next page may be running.
                if (failBlock) failBlock();
                return;
            }
            strong->showFailure(failure);
            if (failBlock) failBlock();
            strong->isLoadingMore_ = false;
        });
}

void HomeViewController::stopRefresh() {
    if (shRefreshControl_) shRefreshControl_->finishingLoading();
}

void HomeViewController::hideNavBarsAndTabBar() {
    MainViewController::mainController()->hideTabBar(true);
}

void HomeViewController::showFailure(const ServerAPI::Failure& failure) {
    ServerFailureToast::show(failure, view()->window(), kFailureDuration);
}

void HomeViewController::onNotificatioin_NewCommentOrCollect(const NSNotification& notification) {
    auto changed = notification.object.get<TextCard>();
    if (!changed || !mainCollectionView_) return;
    for (const auto& visible : mainCollectionView_->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<ShortTextCardListCell>(visible);
        if (!cell) continue;
        auto card = cell->textCard();
        if (card && card->textCardId == changed->textCardId) cell->refreshCountString();
    }
}

NSInteger HomeViewController::collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) {
    return NSInteger(feedTextCards().size()) + 1;
}

std::shared_ptr<UICollectionViewCell> HomeViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    const Cards& cards = feedTextCards();
    const auto item = size_t(indexPath.item());
    if (item < cards.size())
        return detail::ListScreens::cardCell(collectionView, indexPath, cards[item], this);
    return detail::ListScreens::loadMoreRow(
        collectionView, indexPath,
        {.noMoreData = noMoreData_, .hasRows = !cards.empty(), .emptyText = kEmptyFeedText},
        [this] { loadMoreFeedWithCompletion(nullptr, nullptr); });
}

std::optional<CGSize> HomeViewController::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView& collectionView, UICollectionViewLayout&, const NSIndexPath& indexPath) {
    if (!feedTextCards().empty() || indexPath.item() != 0) return textCardLayout_->itemSize();
    const CGSize row = collectionView.bounds().size;
    return CGSize{row.width - collectionView.contentInset().left + 1,
                  row.height - kFooterHeightShortfall};
}

LineArtRefreshBase* HomeViewController::scrollingRefreshControl() const {
    return shRefreshControl_.get();
}

void HomeViewController::onTapCell(ShortTextCardListCell& cell) {
    tapedTextCardIndexPath_ = mainCollectionView_->indexPathForCell(cell);
    if (!tapedTextCardIndexPath_) return;
    auto navigation = navigationController();
    if (!navigation) return;
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setDelegate(this);
    pager->preSelectedItemIndexPath = *tapedTextCardIndexPath_;
    hideNavBarsAndTabBar();
    navigation->pushViewController(pager, true);
}

std::shared_ptr<UIViewControllerAnimatedTransitioning>
HomeViewController::navigationControllerAnimationControllerForOperation(
    UINavigationController&, UINavigationControllerOperation, const Controller&,
    const Controller& to) {
    if (!std::dynamic_pointer_cast<DetailTextCardViewController>(to)) return nullptr;
    return std::make_shared<ScaleMoveTransition>();
}

DetailTextCardListDelegate::TextCards& HomeViewController::detailTextCardListDele_textCards() {
    if (!feed_) feed_ = FeedManager::sharedManager();
    return feed_->editableFeedList();
}

void HomeViewController::detailTextCardListDele_onLoadMore(
    const std::shared_ptr<DetailTextCardViewController>& pager) {
    std::weak_ptr<DetailTextCardViewController> weak = pager;
    loadMoreFeedWithCompletion(
        [weak] {
            if (auto strong = weak.lock()) strong->finishLoadingMore();
        },
        [weak] {
            if (auto strong = weak.lock()) strong->failLoadMore();
        });
}

std::shared_ptr<UIView> HomeViewController::viewToSnapshot() {
    if (!tapedTextCardIndexPath_) return nullptr;
    auto cell = std::dynamic_pointer_cast<ShortTextCardListCell>(
        mainCollectionView_->cellForItemAtIndexPath(*tapedTextCardIndexPath_));
    return cell ? cell->mainView.lock() : nullptr;
}
