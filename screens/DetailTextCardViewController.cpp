#include "screens/DetailTextCardViewController.h"

#include <algorithm>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/GlobalToDo.h"
#include "app/MainViewController.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "app/User.h"
#include "app/VeskShareCenter.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/CollectViewController.h"
#include "screens/CommentViewController.h"
#include "screens/NewTextCardViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "ui/FadeOutTransition.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVHint.h"
#include "ui/QVTextNotificationView.h"
#include "ui/RotatedTableView.h"
#include "ui/UIScrollView+AllowEdgeBack.h"

// How the pager works.
//  (1) The list is the delegate's and is asked for afresh at every use; rows are its
//      indexes. In single-card mode the delegate is the pager itself, answering the one
//      card it keeps for its whole life, so the page's "gettextcard" fill, the like state
//      and the menu actions all meet in that one object.
//  (2) Every server action captures the card it acts on when it starts; its reply changes
//      that card and touches a page only while that page is the first visible one and
//      shows that very card.
//  (3) The next page is asked for once per showing of the last page: a reload (which
//      shows the visible pages again) does not ask twice; paging away and back does.
//  (4) A like request in flight makes the pager ignore further like taps on its card, so
//      a quick second tap cannot send "newlike" twice.

namespace {

constexpr const char* kLayoutFileName = "DetailTextCardViewController";

// The layout file: a white root view of the screen's size and the back button, a clear
// 36 x 44 area over the page's own back arrow at the left of the operation bar, so that
// back also works while no page shows (an empty list, a card still loading).
std::vector<std::shared_ptr<UIView>> buildPagerLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(screen);
    root->setBackgroundColor(UIColor::whiteColor());
    auto back = b.make<UIButton>(CGRect::make(0, screen.size.height - 44, 36, 44));
    back->setBackgroundColor(UIColor::clearColor());
    back->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin |
                              UIViewAutoresizingFlexibleRightMargin);
    root->addSubview(back);
    if (auto* pager = dynamic_cast<DetailTextCardViewController*>(owner)) pager->backButton = back;
    return {root};
}

bool& showLikeFlag() {
    static bool showLike = true;
    return showLike;
}

// The number "l" of a "checkliked" reply, whether sent as a number or as text.
std::optional<int64_t> likedValue(const Value& reply) {
    const Value* liked = reply.find("l");
    if (!liked || liked->isNull()) return std::nullopt;
    return liked->integerValue(0);
}

}  // namespace

DetailTextCardViewController::DetailTextCardViewController() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildPagerLayout);
}

DetailTextCardViewController::~DetailTextCardViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mainTableView_) {
        mainTableView_->setDelegate(std::weak_ptr<UITableViewDelegate>());
        mainTableView_->setDataSource(std::weak_ptr<UITableViewDataSource>());
    }
}

bool DetailTextCardViewController::showLike() { return showLikeFlag(); }

// ---- The list ----

void DetailTextCardViewController::setSingleTextCard(const std::string& textCardId) {
    singleTextCard_ = textCardId;
    singleCards_.clear();
    if (!textCardId.empty()) {
        auto card = std::make_shared<TextCard>();
        card->textCardId = textCardId;
        singleCards_.push_back(std::move(card));
    }
    setDelegate(this);
    shouldRefresh = true;
}

DetailTextCardListDelegate::TextCards& DetailTextCardViewController::textCards() {
    if (auto d = delegate_.lock()) return d->detailTextCardListDele_textCards();
    noCards_.clear();
    return noCards_;
}

std::optional<NSIndexPath> DetailTextCardViewController::getCurrentTextCardIndex() {
    if (!mainTableView_) return std::nullopt;
    const auto rows = mainTableView_->indexPathsForVisibleRows();
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::shared_ptr<TextCard> DetailTextCardViewController::getCurrentTextCard() {
    const auto index = getCurrentTextCardIndex();
    if (!index) return nullptr;
    const TextCards& cards = textCards();
    if (index->row() < 0 || size_t(index->row()) >= cards.size()) return nullptr;
    return cards[size_t(index->row())];
}

bool DetailTextCardViewController::isMyTextCard() {
    auto card = getCurrentTextCard();
    return card && isMyTextCard(*card);
}

bool DetailTextCardViewController::isMyTextCard(const TextCard& card) {
    const auto& me = AccountManager::sharedAccountManager()->mySelf();
    return card.creator && !card.creator->uid.empty() && card.creator->uid == me->uid;
}

void DetailTextCardViewController::finishLoadingMore() {
    if (mainTableView_) mainTableView_->reloadData();
}

std::shared_ptr<DetailTextCardCell> DetailTextCardViewController::firstVisiblePage() {
    const auto index = getCurrentTextCardIndex();
    if (!index || !mainTableView_) return nullptr;
    return std::dynamic_pointer_cast<DetailTextCardCell>(
        mainTableView_->cellForRowAtIndexPath(*index));
}

std::shared_ptr<DetailTextCardCell> DetailTextCardViewController::visiblePageFor(
    const TextCard& card) {
    auto page = firstVisiblePage();
    return page && page->textCard().get() == &card ? page : nullptr;
}

void DetailTextCardViewController::showToast(const std::string& text, NSTimeInterval duration) {
    auto root = view();
    QVTextNotificationView::initWithMessage(text, 0, 1, true)
        ->showInWindow(root ? root->window() : nullptr, duration);
}

void DetailTextCardViewController::showFailure(const ServerAPI::Failure& failure) {
    auto root = view();
    ServerFailureToast::show(failure, root ? root->window() : nullptr, kToastDuration);
}

// ---- Lifecycle ----

void DetailTextCardViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    if (auto button = backButton.lock())
        button->addTarget(this, &DetailTextCardViewController::onTapBack,
                          UIControlEventTouchUpInside);

    setAutomaticallyAdjustsScrollViewInsets(false);
    mainTableView_ = std::make_shared<RotatedTableView>(CGRectZero, UITableViewStylePlain);
    mainTableView_->setRotatedFrame(UIScreen::mainScreen()->bounds());
    mainTableView_->setPagingEnabled(true);
    // Paging rests at multiples of the page width, so every page must start at one: each
    // row is measured at each reload, none counts with an estimate until it shows (pages
    // before the one opened would otherwise hold the table's 44-point estimate, and the
    // next touch would page the content to a multiple that cuts two pages).
    mainTableView_->setEstimatedRowHeight(0);
    mainTableView_->setShowsHorizontalScrollIndicator(false);
    mainTableView_->setShowsVerticalScrollIndicator(false);
    mainTableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    mainTableView_->registerNib(DetailTextCardCell::nib(), DetailTextCardCell::kReuseIdentifier);
    mainTableView_->registerNib(LoadMoreTableViewCell::nib(),
                                LoadMoreTableViewCell::kReuseIdentifier);
    mainTableView_->setDelegate(this);
    mainTableView_->setDataSource(this);
    mainTableView_->panGestureRecognizer()->setDelegate(AllowEdgeBack::shared());
    view()->addSubview(mainTableView_);
    view()->sendSubviewToBack(mainTableView_.get());

    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(sharedFromThis<DetailTextCardViewController>(),
                        &DetailTextCardViewController::onNotification_EditDone,
                        kEditTextCardDoneNotification);
    center->addObserver(sharedFromThis<DetailTextCardViewController>(),
                        &DetailTextCardViewController::onNotification_NewComment,
                        kNewCommentNotification);
    allowEdit = true;

    // An edge swipe goes back instead of paging.
    if (auto nav = navigationController())
        if (auto edge = edgePanGesture(*nav))
            mainTableView_->panGestureRecognizer()->requireGestureRecognizerToFail(edge);

    showLikeFlag() =
        CMDManager::sharedManager()->integerValueForCMD(CMDManager::kShowLikeButton, 1) > 0;
}

void DetailTextCardViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    setNeedsStatusBarAppearanceUpdate();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, true);
    if (preSelectedItemIndexPath && preSelectedItemIndexPath->row() >= 0 && mainTableView_) {
        const NSIndexPath target = *preSelectedItemIndexPath;
        preSelectedItemIndexPath.reset();
        mainTableView_->layoutIfNeeded();
        if (target.row() < mainTableView_->numberOfRowsInSection(0))
            mainTableView_->scrollToRowAtIndexPath(target, UITableViewScrollPositionMiddle, false);
    }
    MainViewController::mainController()->hideTabBar(true);
}

void DetailTextCardViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    if (auto nav = navigationController()) nav->setDelegate(this);
    isPresentingVC = false;
    if (GlobalToDo::fetchToDo(GlobalToDo::kDidCollectCard)) {
        if (auto page = firstVisiblePage()) {
            if (auto inner = page->mainTableView.lock()) inner->reloadData();
            // The operation bar lies outside the inner table: its collect count is written
            // again here, or it would keep the count from before the collect.
            refreshVisibleCounts();
        }
    }
    if (shouldRefresh) {
        shouldRefresh = false;
        if (auto page = firstVisiblePage()) page->startRefresh();
    }
    prepareNeighboursSoon();
    auto config = SystemConfigManager::sharedManager();
    const auto shown = config->getConfig(SystemConfigManager::kHasShowHintDetailPage);
    if (!shown || shown->integerValue(0) == 0) {
        QVHint::showInWindow(view()->window(), kHintText);
        config->setConfig(SystemConfigManager::kHasShowHintDetailPage, Value(1));
    }
}

void DetailTextCardViewController::viewWillDisappear(bool animated) {
    QVBaseViewController::viewWillDisappear(animated);
    if (auto nav = navigationController(); nav && nav->delegate() == this) nav->clearDelegate();
    if (!isPresentingVC) {
        UIApplication::sharedApplication()->setStatusBarHidden(false, UIStatusBarAnimationFade);
        if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    }
}

void DetailTextCardViewController::leave() {
    if (singleTextCard_.empty()) {
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

void DetailTextCardViewController::onTapBack() { leave(); }

// ---- Pages ----

NSInteger DetailTextCardViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    return NSInteger(textCards().size());
}

CGFloat DetailTextCardViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                       const NSIndexPath&) {
    return UIScreen::mainScreen()->bounds().size.width;
}

std::shared_ptr<UITableViewCell> DetailTextCardViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& path) {
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        table.dequeueReusableCellWithIdentifier(DetailTextCardCell::kReuseIdentifier, path));
    if (!page) return nullptr;
    page->setDelegate(this);
    const TextCards& cards = textCards();
    page->setTextCard(size_t(path.row()) < cards.size() ? cards[size_t(path.row())] : nullptr);
    page->setIndexPath(NSIndexPath::indexPathForRow(path.row(), path.section()));
    return page;
}

void DetailTextCardViewController::tableViewWillDisplayCellForRowAtIndexPath(
    UITableView&, UITableViewCell& cell, const NSIndexPath& path) {
    std::shared_ptr<TextCard> card;
    {
        const TextCards& cards = textCards();
        if (path.row() >= 0 && size_t(path.row()) < cards.size()) card = cards[size_t(path.row())];
        const bool last = path.row() + 1 == NSInteger(cards.size());
        if (last && !forbiddenLoadMore && loadMoreAskedFor_.lock() != card) {  // (3)
            loadMoreAskedFor_ = card;
            if (auto d = delegate_.lock())
                d->detailTextCardListDele_onLoadMore(
                    sharedFromThis<DetailTextCardViewController>());
        }
    }
    if (showLike() && card && dynamic_cast<DetailTextCardCell*>(&cell)) loadLikeStatus(card);
}

void DetailTextCardViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    // A swipe that has passed half way to a page readies the cards beside that page, so
    // that the next swipe finds its card ready even when no page ever comes to rest.
    if ((scrollView.isDragging() || scrollView.isDecelerating()) && neighboursChanged())
        prepareNeighboursSoon();
    // (3) The last page's showing ends once it has left the screen.
    auto asked = loadMoreAskedFor_.lock();
    if (!asked || !mainTableView_) return;
    for (const auto& cell : mainTableView_->visibleCells())
        if (auto page = std::dynamic_pointer_cast<DetailTextCardCell>(cell);
            page && page->textCard() == asked)
            return;
    loadMoreAskedFor_.reset();
}

void DetailTextCardViewController::scrollViewDidEndDecelerating(UIScrollView&) {
    if (neighboursChanged()) prepareNeighboursSoon();
    auto card = getCurrentTextCard();
    auto page = firstVisiblePage();
    if (!card || !page) return;
    if (auto bar = page->operationView.lock()) bar->doLike(card->hasLiked);
}

std::optional<NSInteger> DetailTextCardViewController::centredRow() {
    if (!mainTableView_) return std::nullopt;
    const CGRect shown = mainTableView_->bounds();
    const auto path = mainTableView_->indexPathForRowAtPoint(
        CGPoint{shown.origin.x + shown.size.width / 2, shown.origin.y + shown.size.height / 2});
    if (!path) return std::nullopt;
    return path->row();
}

std::shared_ptr<TextCard> DetailTextCardViewController::neighbourCard(NSInteger row,
                                                                      NSInteger step) {
    const TextCards& cards = textCards();
    const NSInteger beside = row + step;
    if (beside < 0 || size_t(beside) >= cards.size()) return nullptr;
    return cards[size_t(beside)];
}

bool DetailTextCardViewController::neighboursChanged() {
    const auto row = centredRow();
    if (!row) return false;
    return neighbourCard(*row, -1) != readiedBefore_.lock() ||
           neighbourCard(*row, 1) != readiedAfter_.lock();
}

void DetailTextCardViewController::prepareNeighboursSoon() {
    // Their long texts are laid out on a background queue first; then, in later turns of
    // the run loop, and one card a turn, so that a touch or a frame of a swipe waits for
    // one at most, each card is readied here: its sizing cell filled, which finds those
    // layouts made, and its glyphs gathered for another thread to make. The next card last,
    // so that its layouts are the freshest kept.
    std::vector<std::shared_ptr<TextCard>> ahead;
    if (const auto row = centredRow()) {
        readiedBefore_ = neighbourCard(*row, -1);
        readiedAfter_ = neighbourCard(*row, 1);
        for (const NSInteger step : {-1, 1})
            if (!mainTableView_->cellForRowAtIndexPath(
                    NSIndexPath::indexPathForRow(*row + step, 0)))
                ahead.push_back(neighbourCard(*row, step));
    }
    ResponderRef<DetailTextCardViewController> self(this);
    DetailTextCardCell::layOutTextAhead(ahead, [self] {
        if (DetailTextCardViewController* pager = self.get()) pager->prepareNeighbour(-1);
        DispatchQueue::main()->async([self] {
            if (DetailTextCardViewController* pager = self.get()) pager->prepareNeighbour(1);
        });
    });
}

void DetailTextCardViewController::prepareNeighbour(NSInteger step) {
    // Around the page centred now: the swipe may have gone on since the turn that asked.
    const auto row = centredRow();
    auto page = firstVisiblePage();
    if (!row || !page) return;
    auto card = neighbourCard(*row, step);
    // A page in sight has been drawn already, its layouts and glyphs made.
    if (!card ||
        mainTableView_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(*row + step, 0)))
        return;
    page->prepareTextCard(card);
}

void DetailTextCardViewController::loadLikeStatus(const std::shared_ptr<TextCard>& card) {
    // Once: a reload shows the page again while the first question is still out.
    if (!card || card->hasLoadLikeStatus || likeStatusInFlight_.contains(card.get())) return;
    likeStatusInFlight_.insert(card.get());
    ResponderRef<DetailTextCardViewController> self(this);
    ServerAPI::checkliked(
        card->textCardId,
        [self, card](const Value& reply) {
            DetailTextCardViewController* pager = self.get();
            if (pager) pager->likeStatusInFlight_.erase(card.get());
            const auto liked = likedValue(reply);
            if (!liked) return;
            card->hasLoadLikeStatus = true;
            card->hasLiked = *liked >= 1;
            if (!pager) return;
            if (auto page = pager->visiblePageFor(*card))
                if (auto bar = page->operationView.lock()) bar->doLike(card->hasLiked);
        },
        [self, card](const ServerAPI::Failure&) {
            if (DetailTextCardViewController* pager = self.get())
                pager->likeStatusInFlight_.erase(card.get());
        });
}

// ---- Operations ----

namespace {

// The page of a user the pager names (a card's creator or collector), loading itself.
void pagerPushUserPage(UINavigationController* navigation, const std::shared_ptr<User>& user) {
    if (!navigation || !user) return;
    auto page = std::make_shared<UserInfoViewController>();
    page->setShouldAutoRefresh(true);
    page->setUser(user);
    navigation->pushViewController(page, true);
}

}  // namespace

void DetailTextCardViewController::onTapCreator() {
    if (auto card = getCurrentTextCard())
        pagerPushUserPage(navigationController().get(), card->creator);
}

void DetailTextCardViewController::onTapCollector() {
    if (auto card = getCurrentTextCard())
        pagerPushUserPage(navigationController().get(), card->feed_collection_user);
}

namespace {

// The card list of a card's book, whose bar button shows the book's panel.
void pagerPushBookList(UINavigationController* navigation, const std::shared_ptr<Book>& book) {
    if (!navigation || !book || book->bookId.empty()) return;
    auto list = std::make_shared<TagTextCardListViewController>();
    list->book = book;
    list->addRightBarButton(0);
    navigation->pushViewController(list, true);
}

}  // namespace

void DetailTextCardViewController::onTapOriginBook() {
    if (auto card = getCurrentTextCard())
        pagerPushBookList(navigationController().get(), card->originBook);
}

void DetailTextCardViewController::onTapCollectedBook() {
    if (auto card = getCurrentTextCard())
        pagerPushBookList(navigationController().get(), card->feed_collection_book);
}

void DetailTextCardViewController::onTapCollectTextCard() {
    auto card = getCurrentTextCard();
    auto navigation = navigationController();
    if (!card || !navigation) return;
    auto collect = std::make_shared<CollectViewController>();
    collect->setTextCard(card);
    isPresentingVC = true;
    navigation->pushViewController(collect, true);
}

void DetailTextCardViewController::onTapComment() {
    auto card = getCurrentTextCard();
    auto navigation = navigationController();
    if (!card || !navigation) return;
    auto comments = std::make_shared<CommentViewController>();
    comments->textCard = card;
    comments->shouldRefresh = true;
    isPresentingVC = true;
    navigation->pushViewController(comments, true);
}

void DetailTextCardViewController::onTapLike() {
    auto card = getCurrentTextCard();
    if (!card || likesInFlight_.contains(card.get())) return;  // (4)
    const bool liked = !card->hasLiked;
    if (auto page = visiblePageFor(*card))
        if (auto bar = page->operationView.lock()) bar->doLikeAnimation(liked);
    likesInFlight_.insert(card.get());
    ResponderRef<DetailTextCardViewController> self(this);
    auto done = [self, card, liked](const Value&) {
        card->hasLiked = liked;
        DetailTextCardViewController* pager = self.get();
        if (!pager) return;
        pager->likesInFlight_.erase(card.get());
        pager->showToast(liked ? "已同感" : "已取消同感", kToastDuration);
    };
    auto failed = [self, card](const ServerAPI::Failure& failure) {
        DetailTextCardViewController* pager = self.get();
        if (!pager) return;
        pager->likesInFlight_.erase(card.get());
        if (auto page = pager->visiblePageFor(*card))
            if (auto bar = page->operationView.lock()) bar->doLike(card->hasLiked);
        pager->showFailure(failure);
    };
    if (liked)
        ServerAPI::newlike(card->textCardId, std::move(done), std::move(failed));
    else
        ServerAPI::cancellike(card->textCardId, std::move(done), std::move(failed));
}

void DetailTextCardViewController::onTapMore(const std::shared_ptr<UIView>&) {
    auto card = getCurrentTextCard();
    if (!card) return;
    shareCenter_ = VeskShareCenter::initWithShareType(VeskShareCenter::kShareTypeCard);
    auto sheet = shareCenter_->actionSheet();
    // Rows go below the share targets only while the sheet holds just those.
    if (sheet && sheet->items.size() == 1) {
        using Action = void (DetailTextCardViewController::*)();
        auto add = [&](const char* title, Action action, bool gap, bool red) {
            auto row = QVActioinSheetItem::initWithTitle(title, this, action, gap);
            if (red) row->setItemTitleColor(UIColor::redColor());
            sheet->items.push_back(row);
        };
        const bool mine = isMyTextCard(*card);
        add("复制文字", &DetailTextCardViewController::copyText, true, false);
        if (!mine) add("反感", &DetailTextCardViewController::onTapDisLike, false, false);
        if (allowEdit) {
            if (mine) add("编辑", &DetailTextCardViewController::mySelf_Edit, true, false);
            if (isInMyBook) add("删除", &DetailTextCardViewController::mySelf_Delete, !mine, false);
        }
        if (AccountManager::sharedAccountManager()->mySelf()->isEditor) {
            add(card->rec != 0 ? "【admin】取消推荐" : "【admin】 推荐",
                &DetailTextCardViewController::admin_Recommand, true, true);
            add(card->priv == 2 ? "【admin】取消埋掉" : "【admin】 埋掉",
                &DetailTextCardViewController::admin_Bury, false, true);
        }
    }
    auto window = UIApplication::sharedApplication()->keyWindow();
    shareCenter_->showInViwe(window, sharedFromThis<DetailTextCardViewController>());
}

std::shared_ptr<UIImage> DetailTextCardViewController::sharedImage(int64_t target) {
    auto page = firstVisiblePage();
    if (!page) return nullptr;
    return page->getSharedImage(target == ShareViewDataSource::kTargetVozo ? 0 : 1);
}

void DetailTextCardViewController::copyText() {
    auto card = getCurrentTextCard();
    if (!card) return;
    if (card->original == 1 && !isMyTextCard(*card)) {
        showToast("他人原创内容不可复制", kInputToastDuration);
        return;
    }
    UIPasteboard::generalPasteboard()->setString(card->content);
    showToast("文字已复制到剪贴板", kInputToastDuration);
}

void DetailTextCardViewController::onTapDisLike() {
    auto card = getCurrentTextCard();
    if (!card) return;
    ResponderRef<DetailTextCardViewController> self(this);
    ServerAPI::dislikecard(
        card->textCardId,
        [self, card](const Value&) {
            card->disLikeCount += 1;
            if (DetailTextCardViewController* pager = self.get())
                pager->showToast("已反感", kToastDuration);
        },
        nullptr);
}

void DetailTextCardViewController::admin_Recommand() {
    auto card = getCurrentTextCard();
    if (!card) return;
    const int32_t rec = card->rec == 0 ? 1 : 0;
    auto send = [id = card->textCardId, rec](ServerAPI::SuccessBlock success,
                                             ServerAPI::FailureBlock failure) {
        ServerAPI::recommandcard(id, rec == 1, std::move(success), std::move(failure));
    };
    postEditorSwitch(card, send, rec, &TextCard::rec, rec == 1 ? "推荐成功" : "取消推荐成功");
}

void DetailTextCardViewController::admin_Bury() {
    auto card = getCurrentTextCard();
    if (!card) return;
    const int32_t bury = card->priv == 2 ? 0 : 2;
    auto send = [id = card->textCardId, bury](ServerAPI::SuccessBlock success,
                                              ServerAPI::FailureBlock failure) {
        ServerAPI::burycard(id, bury == 2, std::move(success), std::move(failure));
    };
    postEditorSwitch(card, send, bury, &TextCard::priv, bury == 2 ? "已埋掉" : "已取消埋掉");
}

void DetailTextCardViewController::postEditorSwitch(const std::shared_ptr<TextCard>& card,
                                                    const EditorSwitchCall& send, int32_t value,
                                                    int32_t TextCard::*field,
                                                    std::string doneText) {
    ResponderRef<DetailTextCardViewController> self(this);
    send(
        [self, card, value, field, doneText = std::move(doneText)](const Value&) {
            (*card).*field = value;
            if (DetailTextCardViewController* pager = self.get())
                pager->showToast(doneText, kToastDuration);
        },
        [self](const ServerAPI::Failure& failure) {
            if (DetailTextCardViewController* pager = self.get()) pager->showFailure(failure);
        });
}

void DetailTextCardViewController::mySelf_Edit() {
    auto card = getCurrentTextCard();
    if (!card) return;
    editingTextCardIndexPath = getCurrentTextCardIndex();
    editingTextCard = TextCard::initWithTextCard(*card);
    editedCard_ = card;
    auto composer = std::make_shared<NewTextCardViewController>();
    composer->setTextCard(editingTextCard);
    composer->setIsEditMode(true);
    presentViewController(std::make_shared<UINavigationController>(composer), true);
}

void DetailTextCardViewController::mySelf_Delete() {
    auto sheet = std::make_shared<QVActionSheet>();
    auto row = QVActioinSheetItem::initWithTitle(
        "确定删除", this, &DetailTextCardViewController::doDeleteCard, false);
    row->setItemTitleColor(UIColor::redColor());
    sheet->items.push_back(row);
    sheet->showInView(view()->window());
}

void DetailTextCardViewController::doDeleteCard() {
    auto card = getCurrentTextCard();
    if (!card) return;
    QVCircleLoadFullScreenView::showInWindow(view()->window(), 0.5);
    ResponderRef<DetailTextCardViewController> self(this);
    ServerAPI::deletecard(
        card->textCardId,
        [self, card](const Value&) {
            QVCircleLoadFullScreenView::hide();
            // The own book loses the card whichever screen is still there to see it.
            if (card->originBook && !card->originBook->bookId.empty()) {
                auto account = AccountManager::sharedAccountManager();
                for (const auto& book : account->myBooks())
                    if (book && book->bookId == card->originBook->bookId) {
                        book->cardCount = std::max(0, book->cardCount - 1);
                        account->saveMyBooksInBackground();
                        break;
                    }
            }
            GlobalToDo::addToDo(GlobalToDo::kReLoadUserCenter, Value(1));
            DetailTextCardViewController* pager = self.get();
            if (!pager) return;
            pager->showToast("已删除", kToastDuration);
            // By identity: the opener's list may have changed while the request ran.
            TextCards& cards = pager->textCards();
            std::erase(cards, card);
            pager->hasDoneDelete = true;
            if (pager->mainTableView_) pager->mainTableView_->reloadData();
            if (pager->textCards().empty()) pager->leave();
        },
        [self](const ServerAPI::Failure& failure) {
            QVCircleLoadFullScreenView::hide();
            if (DetailTextCardViewController* pager = self.get()) pager->showFailure(failure);
        });
}

// ---- Notifications ----

void DetailTextCardViewController::onNotification_EditDone(const NSNotification& notification) {
    // Only this pager's own edit: another pager's composer posts the same name.
    auto card = editedCard_.lock();
    if (!card || !editingTextCard || notification.object.identity() != editingTextCard.get())
        return;
    card->setValuesByTextCard(*editingTextCard);
    // The card's row now, which a reload of the list may have moved.
    const TextCards& cards = textCards();
    if (auto it = std::find(cards.begin(), cards.end(), card); it != cards.end() && mainTableView_)
        mainTableView_->reloadRowsAtIndexPaths(
            {NSIndexPath::indexPathForRow(NSInteger(it - cards.begin()), 0)},
            UITableViewRowAnimationNone);
    NSNotificationCenter::defaultCenter()->postNotificationName(kHasEditedCardNotification, card);
}

void DetailTextCardViewController::onNotification_NewComment(const NSNotification&) {
    refreshVisibleCounts();
}

void DetailTextCardViewController::refreshVisibleCounts() {
    auto page = firstVisiblePage();
    if (!page) return;
    auto card = page->textCard();
    if (auto bar = page->operationView.lock(); bar && card) bar->refreshCountText(*card);
}

// ---- Transitions ----

std::shared_ptr<UIViewControllerAnimatedTransitioning>
DetailTextCardViewController::navigationControllerAnimationControllerForOperation(
    UINavigationController&, UINavigationControllerOperation operation, const Controller&,
    const Controller& to) {
    auto* target = dynamic_cast<DetailTextCardReturnTarget*>(to.get());
    if (!target || operation != UINavigationControllerOperationPop) return nullptr;
    if (auto index = getCurrentTextCardIndex()) target->setSelectedIndexFromDetailView(*index);
    target->setHasDoneDeleteInDetailView(hasDoneDelete);
    return std::make_shared<FadeOutTransition>();
}
