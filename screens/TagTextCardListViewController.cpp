/*
 * Shows one list of text cards as a sideways row, loads it page by page from the server, and opens
 * a tapped card in a pager that shares the list. The fields set on the screen decide the mode, and
 * the mode decides the title, the request and the value the next page is asked from. A refresh
 * replaces the list and restarts the paging, while a load-more appends to it, and a generation
 * counter keeps an answer to an older list out of the newer one. The refresh control is attached
 * at the first appearance and starts the first load. When the list is a book, a bar button can
 * also show, rename or delete it.
 */
#include "screens/TagTextCardListViewController.h"

#include <algorithm>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/MainViewController.h"
#include "app/QVDatetimeKit.h"
#include "app/ServerFailureToast.h"
#include "app/ServerJson.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "app/UIViewController+RightButtons.h"
#include "app/User.h"
#include "cards/LoadMoreTableViewCell.h"
#include "cards/ShortTextCardListLayout.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/detail/ListScreens.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVHint.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/UIViewController+BackButton.h"

namespace {

constexpr const char* kCardListEditedCardNotification = "VeskNoti_DetailTextCardHasEditedCard";
constexpr const char* kCardListNewCommentNotification = "VeskNotification_NewComment";
constexpr const char* kCardListNewCollectNotification = "VeskNotification_NewCollect";
constexpr const char* kCardListMoreImage = "icon-vmore-22-gray";

// Where the navigation bar ends: the status bar's 20 points and the bar's 44.
constexpr double kCardListBarBottom = 64;

// The layout file "TagTextCardListViewController": a light grey screen whose card row (a
// ShortTextCardListLayout scrolling sideways) fills it below the navigation bar, so the
// cards stand in the middle of what the bar leaves, as on the home screen.
std::vector<std::shared_ptr<UIView>> buildCardListLayout(UINibBuilder& b, UIResponder* owner) {
    // On a 375 x 667 screen the row starts at y 64 and is 603 high, so its bottom edge meets the
    // screen's. The flexible width and height keep those margins when the root view is resized.
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(bounds);
    root->setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));
    auto layout = std::make_shared<ShortTextCardListLayout>();
    auto row = b.make<UICollectionView>(CGRect::make(0, kCardListBarBottom, bounds.size.width,
                                                     bounds.size.height - kCardListBarBottom),
                                        layout);
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    row->setBackgroundColor(UIColor::clearColor());
    row->setShowsHorizontalScrollIndicator(false);
    row->setAlwaysBounceHorizontal(true);
    root->addSubview(row);
    // The layout is built for whatever owner the nib is loaded with, so the outlets are set after
    // a checked cast. They are weak: the row stays alive as a subview of the root returned below.
    if (auto* screen = dynamic_cast<TagTextCardListViewController*>(owner)) {
        screen->mainCollectionView = row;
        screen->textCardLayout = layout;
    }
    return {root};
}

// The cards of a reply's "textcardlist", in order; none when it is missing or no array.
TagTextCardListViewController::Cards cardListCardsOf(const Value& reply) {
    const Value* list = reply.isDictionary() ? reply.find("textcardlist") : nullptr;
    return ServerJson::objectsFromList<TextCard>(
        list, [](TextCard& card, const Value& entry) { card.fillDataWithDictionary(entry); });
}

}  // namespace

// The layout is registered by the first instance, and later ones find it there. This happens in
// the constructor so that the name is known before the view is loaded.
TagTextCardListViewController::TagTextCardListViewController() {
    if (!UINib::hasLayout("TagTextCardListViewController"))
        UINib::registerLayout("TagTextCardListViewController", buildCardListLayout);
}

// The row received this screen as data source and delegate in viewDidLoad. Both are cleared here
// because something else may still hold the row for a moment, and it must not call into a
// destroyed screen.
TagTextCardListViewController::~TagTextCardListViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (auto row = mainCollectionView.lock()) {
        row->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        row->setDataSource(std::weak_ptr<UICollectionViewDataSource>());
    }
}

// Needs a shared_ptr that already owns the screen, so it can't be used in the constructor or the
// destructor.
std::shared_ptr<TagTextCardListViewController> TagTextCardListViewController::self() {
    return std::static_pointer_cast<TagTextCardListViewController>(shared_from_this());
}

// ---- Modes and requests ----

TagTextCardListViewController::Mode TagTextCardListViewController::mode() const {
    // The order is the priority: with both user and book set, the mode is User. Category is what
    // remains when nothing else is set, and then textcardTagIndex picks the list. The mode is
    // worked out anew at each call, so changing one of these fields later changes the title and
    // the next request too.
    if (user) return Mode::User;
    if (book) return Mode::Book;
    if (getOriginalTextCard) return Mode::Original;
    if (getAllTextCard) return Mode::All;
    return Mode::Category;
}

// Reads the book's or user's current name at each call, which is why didEditBook can call it again
// after a rename.
std::string TagTextCardListViewController::getTitleString() const {
    switch (mode()) {
        case Mode::Book:
            return "『" + book->bookName + "』";
        case Mode::User:
            return user->userName;
        case Mode::Original:
            return "『原创』";
        case Mode::All:
            return "『所有』";
        case Mode::Category:
            return "『" + TextCategoryManager::getCategoryNameByIndex(textcardTagIndex) + "』";
    }
    return {};
}

// An empty result means there is no list to load, which happens for a category with a negative
// index. onRefresh and loadMoreFeedWithCompletion use it as that test, while askForPage picks the
// call by its own switch; a new mode has to be added to both.
std::optional<std::string> TagTextCardListViewController::getHttpUrl() const {
    switch (mode()) {
        case Mode::User:
            return "gettextcardbyuser";
        case Mode::Book:
            return "gettextcardsinbook";
        case Mode::Original:
            return "getoriginaltextcard";
        case Mode::All:
            return "getalltextcard";
        case Mode::Category: {
            if (textcardTagIndex < 0) return std::nullopt;
            auto tag = TextCategoryManager::getTagByIndex(textcardTagIndex);
            return tag && tag->tagType == 1 ? "getcommercialtagtextcarad" : "getalltextcard";
        }
    }
    return std::nullopt;
}

// Names the list without a page position. A category whose tag has tagType 1 is passed as
// "commercialtag" and others as "category", matching the split in getHttpUrl.
Value TagTextCardListViewController::getRefreshHttpParams() const {
    Value parameters = Value::emptyDictionary();
    switch (mode()) {
        case Mode::Book:
            parameters.set("bookid", book->bookId);
            break;
        case Mode::User:
            parameters.set("uid", user->uid);
            break;
        case Mode::Original:
        case Mode::All:
            break;
        case Mode::Category: {
            auto tag = TextCategoryManager::getTagByIndex(textcardTagIndex);
            parameters.set(tag && tag->tagType == 1 ? "commercialtag" : "category",
                           TextCategoryManager::getCategoryIdByIndex(textcardTagIndex));
            break;
        }
    }
    return parameters;
}

// Returns the parameter name and the value that stand for the position after the given card. User
// and Book lists go by time and the others by card id. An empty value means the list can't be
// continued from this card, and loadMoreFeedWithCompletion then ends it.
std::pair<const char*, std::string> TagTextCardListViewController::cursorAfter(
    const TextCard& last) const {
    switch (mode()) {
        case Mode::User:
        case Mode::Book:
            // When the card entered the list, not when it was written: a collected card sits
            // in a book by the time it was collected.
            return {"datetime",
                    last.cibDatetime
                        ? QVDatetimeKit::sharedDateFormatter().stringFromDate(*last.cibDatetime)
                        : std::string()};
        case Mode::Original:
        case Mode::All:
            return {"i", last.textCardId};
        case Mode::Category:
            if (textcardTagIndex >= 0) return {"i", last.textCardId};
            break;
    }
    return {nullptr, std::string()};
}

// The refresh parameters plus the cursor of the last card. With an empty list, or a last card that
// has no cursor, the result equals the refresh parameters and so names the first page.
Value TagTextCardListViewController::getLoadMoreHttpParams() const {
    Value parameters = getRefreshHttpParams();
    if (textCardList_.empty()) return parameters;
    const auto [key, cursor] = cursorAfter(*textCardList_.back());
    if (key && !cursor.empty()) parameters.set(key, cursor);
    return parameters;
}

// Sends the request for the current mode: the first page when after is null, otherwise the page
// following that card. The id and time are copied out of the card before the call, so the pointer
// need not stay valid until the answer comes.
void TagTextCardListViewController::askForPage(const TextCard* after,
                                               ServerAPI::SuccessBlock success,
                                               ServerAPI::FailureBlock failure) const {
    std::optional<std::string> i;
    std::optional<NSDate> datetime;
    if (after) {
        // An empty id is left out instead of being sent as an empty cursor.
        if (!after->textCardId.empty()) i = after->textCardId;
        datetime = after->cibDatetime;
    }
    switch (mode()) {
        case Mode::User:
            return ServerAPI::gettextcardbyuser(user->uid, datetime, std::move(success),
                                                std::move(failure));
        case Mode::Book:
            return ServerAPI::gettextcardsinbook(book->bookId, datetime, std::move(success),
                                                 std::move(failure));
        case Mode::Original:
            return ServerAPI::getoriginaltextcard(i, std::move(success), std::move(failure));
        case Mode::All:
            return ServerAPI::getalltextcard(std::nullopt, i, std::move(success),
                                             std::move(failure));
        case Mode::Category: {
            if (textcardTagIndex < 0) return;  // no list: never asked for
            auto tag = TextCategoryManager::getTagByIndex(textcardTagIndex);
            const std::string id = TextCategoryManager::getCategoryIdByIndex(textcardTagIndex);
            // The tag type picks the call here just as it picks the name in getHttpUrl. A missing
            // tag counts as an ordinary category.
            if (tag && tag->tagType == 1)
                return ServerAPI::getcommercialtagtextcarad(id, i, std::move(success),
                                                            std::move(failure));
            return ServerAPI::getalltextcard(id, i, std::move(success), std::move(failure));
        }
    }
}

// Loads the first page and, on success, replaces the whole list. The blocks hold the screen
// weakly, so a request still running does not keep a closed screen alive, and its answer is then
// dropped. A failure leaves the cards and the paging state as they were.
void TagTextCardListViewController::onRefresh() {
    if (!getHttpUrl()) {  // no list to load
        // The control is already showing its loading state when it calls this, so it has to be
        // stopped even though no request is sent.
        stopRefresh();
        return;
    }
    std::weak_ptr<TagTextCardListViewController> weak = self();
    askForPage(
        nullptr,
        [weak](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->textCardList_ = cardListCardsOf(reply);
            // The end is read from this page alone, so a list that ended once pages again
            // after new cards came.
            screen->noMoreData_ = screen->textCardList_.size() <= kShortPage;
            const Cards& list = screen->textCardList_;
            // The paging state forgets the cursors of the old list and starts from the end of this
            // page; an empty page restarts it with an empty cursor.
            screen->paging_.restart(list.empty() ? std::string()
                                                 : screen->cursorAfter(*list.back()).second);
            // Marks load-more requests still under way as belonging to the old list. If one
            // started at generation 3 and this makes it 4, its answer no longer matches and its
            // cards are not appended.
            ++screen->listGeneration_;
            screen->stopRefresh();
            if (auto row = screen->mainCollectionView.lock()) row->reloadData();
        },
        [weak](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->stopRefresh();
            screen->showFailure(failure);
        });
}

// Appends the page after the last card. It is reached from the footer cell and from the detail
// pager, so the first line lets one request run at a time and refuses once the list has ended. An
// empty list has no card to continue from and is filled by onRefresh instead.
void TagTextCardListViewController::loadMoreFeedWithCompletion(std::function<void()> completion,
                                                               std::function<void()> failBlock) {
    if (noMoreData_ || isLoadingMore_ || textCardList_.empty()) return;
    if (!getHttpUrl()) return;
    const std::string cursor = cursorAfter(*textCardList_.back()).second;
    if (cursor.empty()) {  // the last card has no id or time to page from
        noMoreData_ = true;
        // The reload lets the footer pick up the new noMoreData_.
        if (auto row = mainCollectionView.lock()) row->reloadData();
        return;
    }
    // Set before the request goes out, so a footer shown again, or the pager asking meanwhile,
    // does not fetch the same page twice.
    isLoadingMore_ = true;
    const uint64_t generation = listGeneration_;
    std::weak_ptr<TagTextCardListViewController> weak = self();
    askForPage(
        textCardList_.back().get(),
        [weak, generation, cursor, completion](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            // Cleared before the generation check: an answer that is dropped must still free the
            // flag, or the new list could never load a second page.
            screen->isLoadingMore_ = false;
            // A refresh replaced the list meanwhile: this page follows a list no longer shown.
            if (generation != screen->listGeneration_) return;
            screen->stopRefresh();
            Cards page = cardListCardsOf(reply);
            // A page of cards the list shows already, or one the server served before (an
            // earlier page again), is dropped and ends the list; a last card without the id
            // or time to ask from ends it once the page is in.
            const std::string next =
                page.empty() ? std::string() : screen->cursorAfter(*page.back()).second;
            // Counts the cards of the page whose id is not in the list yet. This has to run before
            // the page is appended, since afterwards every id would be found. With ids 1 to 10
            // shown, a page of 9 to 12 counts 2.
            const size_t added = detail::PagingState::countNew(
                screen->textCardList_, page, [](const TextCard& card) { return card.textCardId; });
            // Three outcomes follow from the verdict: Next appends the page and leaves the list
            // open, Repeat drops the page and ends the list, and any other value appends the page
            // and ends the list.
            const auto verdict = screen->paging_.judge(cursor, added, next);
            if (verdict != detail::PagingState::Page::Next) screen->noMoreData_ = true;
            if (verdict == detail::PagingState::Page::Repeat) page.clear();
            for (auto& card : page) screen->textCardList_.push_back(std::move(card));
            if (auto row = screen->mainCollectionView.lock()) row->reloadData();
            if (verdict != detail::PagingState::Page::Repeat && completion) completion();
        },
        [weak, failBlock](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            // Freed so that the same page can be asked for again; noMoreData_ stays untouched
            // because a failure says nothing about the end of the list.
            screen->isLoadingMore_ = false;
            screen->showFailure(failure);
            if (failBlock) failBlock();
        });
}

// The control does not exist before the first viewDidAppear, hence the check.
void TagTextCardListViewController::stopRefresh() {
    if (shRefreshControl_) shRefreshControl_->finishingLoading();
}

void TagTextCardListViewController::showFailure(const ServerAPI::Failure& failure) {
    ServerFailureToast::show(failure, view()->window(), detail::ListScreens::kNoticeDuration);
}

// ---- Life ----

void TagTextCardListViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    // The title is read from the mode here, so the fields that choose the list have to be set
    // before the view loads.
    setTitle(getTitleString());
    if (navigationItem()->leftBarButtonItems().empty()) addBackButton(*this);
    textCardList_.clear();
    // The row's frame already begins below the navigation bar; an automatic inset would push the
    // cards down a second time.
    setAutomaticallyAdjustsScrollViewInsets(false);

    auto row = mainCollectionView.lock();
    if (auto layout = textCardLayout.lock()) {
        // Cards are 0.71875 of the screen width with a 9:16 shape. On a screen 320 wide that gives
        // 230 x about 409, which leaves part of the next card in view.
        const double width = UIScreen::mainScreen()->bounds().size.width * 0.71875;
        layout->setItemSize(CGSize{width, width / 0.5625});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
    }
    if (row) {
        row->setDataSource(this);
        row->setDelegate(this);
        // Cell types have to be registered before the row asks for its first cell, as dequeuing an
        // unregistered identifier fails.
        ShortTextCardListCell::registerCells(*row);
        row->registerNib(LoadMoreCollectionViewCell::nib(),
                         LoadMoreCollectionViewCell::kReuseIdentifier);
        row->setContentInset(UIEdgeInsets{1, 10, 0, 0});
    }

    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBarStyle(UIBarStyleDefault);
        detail::ListScreens::styleTitle(*navigation->navigationBar());
        // An edge swipe goes back instead of scrolling the row.
        if (auto edge = edgePanGesture(*navigation); edge && row)
            row->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
    }

    // Comments and collects share one handler because both change just the counts on a card, while
    // an edit reloads the whole item. The destructor removes the three registrations together.
    auto center = NSNotificationCenter::defaultCenter();
    auto me = self();
    center->addObserver(me, &TagTextCardListViewController::onNotification_EditTextCard,
                        kCardListEditedCardNotification);
    center->addObserver(me, &TagTextCardListViewController::onNotificatioin_NewCommentOrCollect,
                        kCardListNewCommentNotification);
    center->addObserver(me, &TagTextCardListViewController::onNotificatioin_NewCommentOrCollect,
                        kCardListNewCollectNotification);
}

void TagTextCardListViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    auto row = mainCollectionView.lock();
    // The reload comes before the scroll below, so that the row's item count agrees with
    // textCardList_ when it is asked to move to an item.
    if (hasDoneDeleteInDetailView_) {
        if (row) row->reloadData();
        hasDoneDeleteInDetailView_ = false;
    }
    if (selectedIndexFromDetailView_) {
        // The position is checked against the cards alone, without the footer: with 5 cards, item
        // 4 is scrolled to and item 5 is ignored. The layout pass comes first because the scroll
        // needs the items' final places.
        if (row && selectedIndexFromDetailView_->item() < NSInteger(textCardList_.size())) {
            row->layoutIfNeeded();
            row->scrollToItemAtIndexPath(*selectedIndexFromDetailView_,
                                         UICollectionViewScrollPositionCenteredHorizontally, false);
        }
        // Used once, so a later appearance does not pull the row back to an old position.
        selectedIndexFromDetailView_.reset();
    }
    MainViewController::mainController()->hideTabBar(true);
}

void TagTextCardListViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    // The navigation controller has a single delegate, so this screen takes the role while it is
    // shown, to supply the animation for opening a card, and gives it up in viewWillDisappear.
    if (auto navigation = navigationController()) navigation->setDelegate(this);
    const bool first = !hasAppeared_;
    hasAppeared_ = true;
    // The control is attached once; a return from the pager keeps the existing one together with
    // the loaded cards.
    if (first) {
        if (auto row = mainCollectionView.lock()) {
            shRefreshControl_ = QVHorizontalCharRefreshControl::attachToScrollView(
                row,
                LineArtRefreshBase::refreshAction(self(),
                                                  &TagTextCardListViewController::onRefresh),
                "vesklines", UIColor::blackColor(), 2.0, 65.0, 1.0, 150.0, false, 0.7);
        }
    }
    // The first load starts at once, not at the end of the control's scroll to its drawing:
    // a touch on the row stops that scroll (the edit-book hint lets touches through while it
    // fades in), and the list would stay blank until pulled.
    if (first && textCardList_.empty() && shRefreshControl_) shRefreshControl_->beginRefreshing();
    // The screen is back in front, so a tap may open a card again.
    isPushingSomeController_ = false;
    if (shouldCheckShowHint) {
        auto flags = SystemConfigManager::sharedManager();
        // A missing setting counts as 0, not yet shown. Storing 1 right after showing the hint
        // keeps it to one time across screens, since the flag belongs to the shared configuration.
        auto shown = flags->getConfig(SystemConfigManager::kHSHEditBook);
        if (!shown || shown->integerValue() == 0) {
            QVHint::showInWindow(view()->window(), kEditBookHint);
            flags->setConfig(SystemConfigManager::kHSHEditBook, Value(1));
        }
    }
}

void TagTextCardListViewController::viewWillDisappear(bool animated) {
    QVBaseViewController::viewWillDisappear(animated);
    // The delegate is cleared only while it is still this screen, so that a role already taken
    // over by another screen is left alone.
    if (auto navigation = navigationController(); navigation && navigation->delegate() == this)
        navigation->clearDelegate();
}

// ---- The row ----

NSInteger TagTextCardListViewController::collectionViewNumberOfItemsInSection(UICollectionView&,
                                                                              NSInteger) {
    // One more than the cards, for the footer. It is there for an empty list as well, so the row
    // always has at least one item.
    return NSInteger(textCardList_.size()) + 1;
}

std::shared_ptr<UICollectionViewCell>
TagTextCardListViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    // Items 0 to size - 1 are cards and the item at size is the footer: with 10 cards the row has
    // 11 items and item 10 is the footer, which asks for more through loadMoreFeedWithCompletion.
    const auto item = size_t(indexPath.item());
    if (item < textCardList_.size())
        return detail::ListScreens::cardCell(collectionView, indexPath, textCardList_[item], this);
    // An empty list's footer looks empty.
    return detail::ListScreens::loadMoreRow(
        collectionView, indexPath,
        {.noMoreData = noMoreData_, .hasRows = !textCardList_.empty(), .emptyText = " "},
        [this] { loadMoreFeedWithCompletion(); });
}

std::optional<CGSize> TagTextCardListViewController::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView& collectionView, UICollectionViewLayout&, const NSIndexPath& indexPath) {
    // With a row of 375 x 603 and the left inset of 10 set in viewDidLoad, the footer becomes 366
    // x 553. Inset and footer together are then 376 wide, one point more than the row. Other items
    // get no size of their own here.
    if (textCardList_.empty() && indexPath.item() == 0) {
        // The footer of an empty list fills the row.
        const CGRect bounds = collectionView.bounds();
        return CGSize{bounds.size.width - collectionView.contentInset().left + 1,
                      bounds.size.height - 50};
    }
    return std::nullopt;
}

LineArtRefreshBase* TagTextCardListViewController::scrollingRefreshControl() const {
    return shRefreshControl_.get();
}

// ---- Opening a card ----

void TagTextCardListViewController::onTapCell(ShortTextCardListCell& cell) {
    // A second tap during the push animation would put two pagers on the stack. The flag is set
    // further down, after the checks that can return early, because viewDidAppear is what clears
    // it and would not run if nothing was pushed.
    if (isPushingSomeController_) return;
    auto row = mainCollectionView.lock();
    auto path = row ? row->indexPathForCell(cell) : std::nullopt;
    if (!path) return;
    auto navigation = navigationController();
    if (!navigation) return;
    isPushingSomeController_ = true;
    // Kept for viewToSnapshot, which has to find this cell again during the transition.
    tapedTextCardIndexPath_ = path;
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setDelegate(this);
    pager->preSelectedItemIndexPath = NSIndexPath::indexPathForRow(path->item(), 0);
    pager->isInMyBook = isInMyBook;
    MainViewController::mainController()->hideTabBar(true);
    navigation->pushViewController(pager, true);
}

// The pager extends the same list through the row's own loading, so both follow one cursor and one
// end. It is held weakly because it may be closed before the answer arrives.
void TagTextCardListViewController::detailTextCardListDele_onLoadMore(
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

// Gives the card's view for the opening animation. The result is null before a tap, or when the
// tapped cell is no longer on screen, since the row returns cells for visible items alone.
std::shared_ptr<UIView> TagTextCardListViewController::viewToSnapshot() {
    auto row = mainCollectionView.lock();
    if (!row || !tapedTextCardIndexPath_) return nullptr;
    auto cell = std::dynamic_pointer_cast<ShortTextCardListCell>(
        row->cellForItemAtIndexPath(*tapedTextCardIndexPath_));
    return cell ? cell->mainView.lock() : nullptr;
}

std::shared_ptr<UIViewControllerAnimatedTransitioning>
TagTextCardListViewController::navigationControllerAnimationControllerForOperation(
    UINavigationController&, UINavigationControllerOperation operation, const Controller&,
    const Controller& to) {
    // Pushing the detail pager is animated with the scale transition; null leaves every other push
    // and each pop to the standard animation.
    if (operation == UINavigationControllerOperationPush && to &&
        to->isKindOfClass<DetailTextCardViewController>())
        return std::make_shared<ScaleMoveTransition>();
    return nullptr;
}

// ---- Changes made elsewhere ----

void TagTextCardListViewController::onNotification_EditTextCard(
    const NSNotification& notification) {
    auto card = notification.object.get<TextCard>();
    if (!card) return;
    // Compares pointers, so the edit is noticed when the notification carries the very object in
    // this list. A separate object with the same id does not match here, unlike in the comment and
    // collect handler below.
    auto found = std::find(textCardList_.begin(), textCardList_.end(), card);
    if (found == textCardList_.end()) return;
    if (auto row = mainCollectionView.lock())
        row->reloadItemsAtIndexPaths(
            {NSIndexPath::indexPathForItem(NSInteger(found - textCardList_.begin()), 0)});
}

void TagTextCardListViewController::onNotificatioin_NewCommentOrCollect(
    const NSNotification& notification) {
    auto card = notification.object.get<TextCard>();
    auto row = mainCollectionView.lock();
    if (!card || !row) return;
    // Updates the count text in place instead of reloading, which avoids rebuilding the cells.
    // Cards are matched by id, so an object loaded by another screen counts too. The footer is
    // also among the visible cells and is passed over by the cast.
    for (const auto& visible : row->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<ShortTextCardListCell>(visible);
        if (!cell) continue;
        auto shown = cell->textCard();
        if (shown && shown->textCardId == card->textCardId) cell->refreshCountString();
    }
}

// ---- The own book ----

void TagTextCardListViewController::addRightBarButton(int64_t function) {
    // Decides what the button does later: 1 opens the sheet for editing and deleting, and any
    // other value opens the book panel for viewing.
    rightBarButtonFunction_ = function;
    addRightButtons(*this, {UIImage::imageNamed(kCardListMoreImage)});
    const auto& items = navigationItem()->rightBarButtonItems();
    for (const auto& item : items) item->setTintColor(detail::ListScreens::darkGrey());
    // The target is set on the first item after the buttons are made. An empty array has no front
    // element, hence the check.
    if (!items.empty())
        items.front()->setTarget(this, &TagTextCardListViewController::onTapRightBarButton);
}

void TagTextCardListViewController::onTapRightBarButton() {
    auto window = view()->window();
    if (!window || !book) return;
    if (rightBarButtonFunction_ == 1) {
        auto sheet = std::make_shared<QVActionSheet>();
        sheet->items.push_back(QVActioinSheetItem::initWithTitle(
            "编辑文集", this, &TagTextCardListViewController::editBook, false));
        auto remove = QVActioinSheetItem::initWithTitle(
            "删除文集", this, &TagTextCardListViewController::deleteBook, false);
        remove->setItemTitleColor(UIColor::redColor());
        sheet->items.push_back(remove);
        sheet->showInView(window);
    } else {
        // The panel covers the window instead of being pushed, so it also lies over the navigation
        // bar. It gets no delegate here, as viewing changes nothing this screen has to follow.
        auto panel = NewBookView::initWithFrame(view()->bounds());
        if (!panel) return;
        panel->fillDataWithBook(book, NewBookView::kModeShow);
        window->addSubview(panel);
    }
}

void TagTextCardListViewController::editBook() {
    auto window = view()->window();
    if (!window || !book) return;
    auto panel = NewBookView::initWithFrame(view()->bounds());
    if (!panel) return;
    panel->fillDataWithBook(book, NewBookView::kModeEdit);
    // Without the delegate didEditBook would not be called and the title would keep the old name.
    panel->setDelegate(this);
    window->addSubview(panel);
}

void TagTextCardListViewController::didEditBook() {
    // The panel renamed this very book; the title keeps its form.
    setTitle(getTitleString());
}

// The delete entry of the first sheet does not delete yet; it opens this second sheet, and
// doDeleteBook runs when its entry is tapped.
void TagTextCardListViewController::deleteBook() {
    auto window = view()->window();
    if (!window) return;
    auto sheet = std::make_shared<QVActionSheet>();
    auto confirm =
        QVActioinSheetItem::initWithTitle("确定删除(该文集和其中字句将被删除)", this,
                                          &TagTextCardListViewController::doDeleteBook, false);
    confirm->setItemTitleColor(UIColor::redColor());
    sheet->items.push_back(confirm);
    sheet->showInView(window);
}

// Deletes the book on the server first and changes the local books after it has agreed, so a
// failure leaves them as they are. The busy overlay is put up before the request, and each of the
// two answers takes it down.
void TagTextCardListViewController::doDeleteBook() {
    if (!book) return;
    auto keyWindow = UIApplication::sharedApplication()->keyWindow();
    QVCircleLoadFullScreenView::showInWindow(keyWindow, 0.5);
    // The screen is held weakly but the book strongly: if the screen is gone when the answer
    // comes, the local books are still updated and the overlay still hidden. Just the step back in
    // the navigation needs the screen.
    std::weak_ptr<TagTextCardListViewController> weak = self();
    std::shared_ptr<Book> deleted = book;
    ServerAPI::deletebook(
        deleted->bookId,
        [weak, deleted](const Value&) {
            // The own books are shared with the screens that show them, so they change here
            // on the main queue; only the writing to disk leaves it.
            auto account = AccountManager::sharedAccountManager();
            auto& books = account->myBooks();
            // Matches by object or by id, because the own list may hold a different object for the
            // same book. Null entries are passed over before their id is read, and they stay in
            // the list.
            std::erase_if(books, [&](const std::shared_ptr<Book>& own) {
                return own == deleted || (own && own->bookId == deleted->bookId);
            });
            // Comes after the removal, so what is saved no longer contains the book.
            account->saveMyBooksInBackground();
            GlobalToDo::addToDo(GlobalToDo::kReLoadUserCenter, Value(1));
            QVCircleLoadFullScreenView::hide();
            detail::ListScreens::showNotice(UIApplication::sharedApplication()->keyWindow(),
                                            kDeletedText, 0);
            auto screen = weak.lock();
            if (!screen) return;
            if (auto navigation = screen->navigationController())
                navigation->popViewControllerAnimated(true);
        },
        [](const ServerAPI::Failure& failure) {
            QVCircleLoadFullScreenView::hide();
            ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                                     detail::ListScreens::kNoticeDuration);
        });
}
