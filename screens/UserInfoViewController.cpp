/*
 * Runs one user's page: a header cell over a grid of books in a single list, drawn from a user
 * object and a book list that a server reply rewrites in place. Section 0 is answered here, while
 * calls about the other section pass to the grid source, which reads the books back through a
 * callback. The opener's setters come first, viewDidLoad then wires the list, and viewDidAppear
 * attaches the refresh control and handles the one-time flags and hints. A refresh runs from the
 * control through onRefresh to takeReply, and ends in stopRefresh on success and failure alike.
 * Taps on the header or a tile configure another screen and push it.
 */
#include "screens/UserInfoViewController.h"

#include <string>
#include <utility>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/MainViewController.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/SystemConfigManager.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "app/UIViewController+RightButtons.h"
#include "app/User.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/CommentViewController.h"
#include "screens/FollowerPageController.h"
#include "screens/SettingPageControllerViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/detail/ListScreens.h"
#include "ui/BadgeHub.h"
#include "ui/QVHint.h"
#include "ui/QVVerticalCharRefreshControl.h"
#include "ui/UIViewController+BackButton.h"

namespace {

// The layout file "UserInfoViewController": a white view with the page's list over all of
// it, scrolling vertically.
std::vector<std::shared_ptr<UIView>> buildUserPageLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(whole);
    root->setBackgroundColor(UIColor::whiteColor());
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirectionVertical);
    auto list = b.make<UICollectionView>(whole, layout);
    list->setBackgroundColor(UIColor::whiteColor());
    list->setAlwaysBounceVertical(true);
    list->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(list);
    // The outlet is weak, so it does not keep the list alive: that is done by root, which has the
    // list as a subview by now. An owner of another type simply gets no outlet.
    if (auto* page = dynamic_cast<UserInfoViewController*>(owner)) page->mainCollectionView = list;
    return {root};
}

CGFloat userPageScreenWidth() { return UIScreen::mainScreen()->bounds().size.width; }

}  // namespace

UserInfoViewController::UserInfoViewController() : QVBaseViewController() {
    // The registration is looked up by name first, so pages made later reuse the layout the first
    // one registered.
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildUserPageLayout);
    // The callback reaches the page through a ResponderRef. self() cannot be used here, since
    // shared_from_this throws while the constructor runs, and a stored owning pointer would make
    // page and grid source keep each other alive.
    ResponderRef<UserInfoViewController> page(this);
    gridSource_ = std::make_shared<BookGridSource>(
        [page]() -> const std::vector<std::shared_ptr<Book>>& {
            // Static because the callback returns a reference: a local empty vector would be gone
            // before the grid source could read it.
            static const std::vector<std::shared_ptr<Book>> none;
            UserInfoViewController* screen = page.get();
            return screen ? screen->books() : none;
        },
        BookGridSource::Tiles::Counted, BookGridSource::AddTile::None,
        UIEdgeInsets::make(5, 5, 10, 5));
}

// The list holds its delegate and data source weakly: nothing to clear.
UserInfoViewController::~UserInfoViewController() = default;

// Works only once a shared_ptr owns the page, so nothing called from the constructor may use it.
std::shared_ptr<UserInfoViewController> UserInfoViewController::self() {
    return std::static_pointer_cast<UserInfoViewController>(shared_from_this());
}

// ---- Properties ----

void UserInfoViewController::setUser(std::shared_ptr<User> user) {
    user_ = std::move(user);
    const auto& me = AccountManager::sharedAccountManager()->mySelf();
    // Compared on this call only: a later sign-in does not change the answer until setUser runs
    // again. It is false when either side has no user.
    isMyself_ = me && user_ && me->uid == user_->uid;
}

const std::vector<std::shared_ptr<Book>>& UserInfoViewController::books() const {
    static const std::vector<std::shared_ptr<Book>> none;
    // The flag wins over books_. mutableBooks must choose in the same order, or a refresh would
    // write one list while the grid reads the other.
    if (showsOwnBooks_) return AccountManager::sharedAccountManager()->myBooks();
    return books_ ? *books_ : none;
}

std::vector<std::shared_ptr<Book>>& UserInfoViewController::mutableBooks() {
    if (showsOwnBooks_) return AccountManager::sharedAccountManager()->myBooks();
    // A page without a list gets an empty one here, so that a reply has something to be written
    // into.
    if (!books_) books_.emplace();
    return *books_;
}

void UserInfoViewController::setBooks(std::optional<std::vector<std::shared_ptr<Book>>> books) {
    // Only the source changes: the account's list keeps its content, and later reads and refreshes
    // go to books_.
    showsOwnBooks_ = false;
    books_ = std::move(books);
}

void UserInfoViewController::setBooksToOwnBooks() {
    showsOwnBooks_ = true;
    books_.reset();
}

// Call this before the view loads, because viewDidLoad reads the flag to decide about the back
// button.
void UserInfoViewController::setIsHomePage(bool isHomePage) {
    isHomePage_ = isHomePage;
    gridSource_->setAddTile(isHomePage ? BookGridSource::AddTile::First
                                       : BookGridSource::AddTile::None);
    if (!isHomePage) return;
    addRightButtons(*this, {UIImage::imageNamed(kSettingImage)});
    const auto& items = navigationItem()->rightBarButtonItems();
    for (const auto& item : items) item->setTintColor(detail::ListScreens::darkGrey());
    // One image was passed above, so the front item is the settings button. The test matters
    // because front() on an empty vector is undefined.
    if (!items.empty()) items.front()->setTarget(this, &UserInfoViewController::onTapSetting);
}

// ---- Life ----

void UserInfoViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    // The own page is the root of its tab and has nothing to go back to.
    if (!isHomePage_) addBackButton(*this);
    resetTitle();
    if (auto navigation = navigationController())
        detail::ListScreens::styleTitle(*navigation->navigationBar());
    setAutomaticallyAdjustsScrollViewInsets(true);
    auto list = mainCollectionView.lock();
    if (!list) return;
    list->setDelegate(this);
    list->setDataSource(this);
    list->registerNib(UserInfoCollectionViewCell::nib(),
                      UserInfoCollectionViewCell::kReuseIdentifier);
    // Done here and not in the constructor, because self() needs the owning shared_ptr to exist.
    gridSource_->setCellDelegate(std::static_pointer_cast<BookCollectionViewCellDelegate>(self()));
    BookGridSource::registerCells(*list);
    if (auto navigation = navigationController()) {
        // The list's pan waits for the edge pan to fail, so a drag that begins at the screen's
        // edge goes to the back gesture before the list may scroll.
        if (auto edge = edgePanGesture(*navigation))
            list->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
    }
}

void UserInfoViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    // pushFromPage hides the tab bar, so a page that wants it must bring it back at every
    // appearance, also on return from a pushed screen.
    if (!shouldShowTabBar_) return;
    if (auto main = std::dynamic_pointer_cast<MainViewController>(tabBarController()))
        main->hideTabBar(false);
}

void UserInfoViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    // Attached once and then kept. If the list is not there, the control stays null and the next
    // appearance tries again; shouldAutoRefresh_ also stays set, since the load below needs the
    // control.
    if (!refreshControl_) {
        if (auto list = mainCollectionView.lock()) {
            refreshControl_ = QVVerticalCharRefreshControl::attachToScrollView(
                list, LineArtRefreshBase::refreshAction(self(), &UserInfoViewController::onRefresh),
                "reclines", detail::ListScreens::darkGrey(), 2.0, 65, 1.0, 150, false, 0.7);
        }
    }
    if (shouldAutoRefresh_ && refreshControl_) {
        // Cleared before the work is queued, so a second appearance before the queued turn cannot
        // start another load.
        shouldAutoRefresh_ = false;
        // The pull is measured from the list's top inset, which the navigation controller
        // sets once its transition has ended; a bar shown again on the way here (the card
        // pager hides it) changes it then. So the pull starts on the next turn, laid out.
        std::weak_ptr<UserInfoViewController> weak = self();
        // Held weakly: a page popped before this turn comes is not kept alive just to be
        // refreshed.
        DispatchQueue::main()->async([weak] {
            auto page = weak.lock();
            if (!page || !page->refreshControl_) return;
            if (auto navigation = page->navigationController()) {
                navigation->view()->setNeedsLayout();
                navigation->view()->layoutIfNeeded();
            }
            // Runs onRefresh at once; a touch during the scroll to the drawing cannot stop it.
            page->refreshControl_->beginRefreshing();
        });
    }
    // The flags are spent by being fetched, so another user's page taking them would leave the own
    // page without its update.
    if (isHomePage_) takeOwnPageToDos();
    showHintsIfNeeded();
}

void UserInfoViewController::didReceiveMemoryWarning() {
    QVBaseViewController::didReceiveMemoryWarning();
}

// The flags other screens left for the own page, taken in this order. A new card and a
// changed book both only reload the list; when both were left the second stays for the
// next appearance, which reloads again.
void UserInfoViewController::takeOwnPageToDos() {
    auto list = mainCollectionView.lock();
    const bool addedCard = GlobalToDo::fetchToDo(GlobalToDo::kDidAddCard).has_value();
    const bool reload = addedCard || GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter);
    if (reload && list) list->reloadData();
    // The flag is fetched before the cell is tested, so it is spent even while no header exists. A
    // header made later is filled from user_ by the data source.
    if (GlobalToDo::fetchToDo(GlobalToDo::kJustReloadFollowCnt) && userInfoCell_)
        userInfoCell_->reloadFollowCount();
    if (GlobalToDo::fetchToDo(GlobalToDo::kJustReloadUserImageAndUserName)) {
        // The name stands in the bar's title as well as in the header, so both are renewed.
        resetTitle();
        if (userInfoCell_) userInfoCell_->reloadAvatar();
    }
    if (GlobalToDo::fetchToDo(GlobalToDo::kUPPOA) && userInfoCell_)
        userInfoCell_->showPlusOneAnimation();
}

void UserInfoViewController::showHintsIfNeeded() {
    auto config = SystemConfigManager::sharedManager();
    if (!isHomePage_ && !isMyself_ &&
        !config->getConfig(SystemConfigManager::kHasShowHintFollowMe)) {
        // The flag is set only when a window was there to show the hint; otherwise the next
        // appearance tries again.
        if (auto window = view()->window()) {
            QVHint::showInWindow(window, kFollowHint);
            config->setConfig(SystemConfigManager::kHasShowHintFollowMe, Value(1));
        }
    }
    // The dot marks the settings button, which only the own page has; the flag is spent on
    // whichever page shows first while it is unset.
    if (!config->getConfig(SystemConfigManager::kHasShowDotEdit)) {
        if (!hub_) {
            if (auto item = navigationItem()->rightBarButtonItem()) {
                hub_ = std::make_shared<BadgeHub>(*item);
                const CGFloat width = item->view()->frame().size.width;
                // The dot is 8 by 8, 2 below the button's top, and starts 14 before its right
                // edge. On a button 30 wide it covers 16 to 24, leaving 6 free at the right.
                hub_->setCircleAtFrame(CGRect::make(width - 14, 2, 8, 8));
                hub_->hideCount();
                hub_->increment();
            }
        }
        config->setConfig(SystemConfigManager::kHasShowDotEdit, Value(1));
    }
}

// ---- Refreshing ----

void UserInfoViewController::onRefresh() {
    // Switched off here and on again in stopRefresh. Each way a request can end must therefore
    // call stopRefresh, or the button stays off.
    if (userInfoCell_) {
        if (auto follow = userInfoCell_->followButton.lock()) follow->setEnabled(false);
    }
    auto page = self();  // held until the reply
    ServerAPI::getuserinfoandbooklist(
        user_ ? user_->uid : std::string(),
        [page](const Value& reply) {
            // Taken first, because saving, title and list below all read what it writes. Its
            // result is not needed: a reply without a user still ends the refresh and redraws the
            // old values.
            page->takeReply(&reply);
            if (page->isHomePage_) {
                auto account = AccountManager::sharedAccountManager();
                account->saveMyself();
                account->saveMyBooks();
            }
            page->stopRefresh();
            page->resetTitle();
            if (auto list = page->mainCollectionView.lock()) list->reloadData();
        },
        [page](const ServerAPI::Failure& failure) {
            page->stopRefresh();
            ServerFailureToast::show(failure, page->view()->window(),
                                     detail::ListScreens::kNoticeDuration);
        });
}

bool UserInfoViewController::takeReply(const Value* reply) {
    if (!reply || !reply->isDictionary()) return false;
    const Value* userEntry = reply->find("user");
    if (!userEntry || !userEntry->isDictionary()) return false;
    // A page opened without a user gets an empty one now, so that there is an object to fill.
    if (!user_) setUser(std::make_shared<User>());
    user_->initWithDictionary(*userEntry);  // the same object: every holder sees the change
    // Assigned through the reference, so on a page showing the own books the account's vector
    // itself is refilled, not a copy.
    mutableBooks() = Book::booksFromList(reply->find("booklist"));
    return true;
}

void UserInfoViewController::stopRefresh() {
    // Header and control are tested separately, since either may not have been made yet.
    if (userInfoCell_) {
        if (auto follow = userInfoCell_->followButton.lock()) follow->setEnabled(true);
    }
    if (refreshControl_) refreshControl_->finishingLoading();
}

void UserInfoViewController::resetTitle() { setTitle(user_ ? user_->userName : std::string()); }

// ---- Navigation ----

void UserInfoViewController::pushFromPage(std::shared_ptr<UIViewController> screen) {
    MainViewController::mainController()->hideTabBar(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(std::move(screen), true);
}

void UserInfoViewController::onTapSetting() {
    // The largest 32-bit signed number, far above the single increment the dot was given, so
    // nothing of the count is left.
    if (hub_) hub_->decrementBy(2147483647);
    // Pushed directly and not through pushFromPage, so the tab bar is not hidden here.
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<SettingPageControllerViewController>(),
                                       true);
}

void UserInfoViewController::onTapFans() {
    auto followers = std::make_shared<FollowerPageController>();
    // One controller serves both directions: function selects the readers here and the writers in
    // onTapSubsription.
    followers->function = FollowerPageController::kFunctionReaders;
    followers->user = user_;
    followers->setTitle("读者");
    pushFromPage(followers);
}

void UserInfoViewController::onTapSubsription() {
    auto followers = std::make_shared<FollowerPageController>();
    followers->function = FollowerPageController::kFunctionWriters;
    followers->user = user_;
    followers->setTitle("订阅");
    pushFromPage(followers);
}

void UserInfoViewController::onTapZiju() {
    auto list = std::make_shared<TagTextCardListViewController>();
    // Setting user and leaving book empty puts the card list in its user mode; onTapCell does the
    // reverse for a book.
    list->user = user_;
    list->isInMyBook = isHomePage_;
    pushFromPage(list);
}

void UserInfoViewController::onTapMyComment() {
    auto comments = std::make_shared<CommentViewController>();
    comments->isMyComment = true;
    comments->shouldRefresh = true;
    pushFromPage(comments);
}

void UserInfoViewController::onTapCell(BookCollectionViewCell& cell) {
    // The add tile stands for no book, so it is answered before any lookup.
    if (cell.isAddButtonCell) return NewBookView::showOver(*this);
    auto grid = mainCollectionView.lock();
    const std::optional<NSIndexPath> path = grid ? grid->indexPathForCell(cell) : std::nullopt;
    if (!path) return;
    // The grid source translates the item number, because the add tile shifts the books: on the
    // own page item 0 is that tile and item 1 the first book.
    auto book = gridSource_->bookAtItem(path->item());
    if (!book) return;
    indexPath_ = path;
    auto list = std::make_shared<TagTextCardListViewController>();
    list->book = book;
    list->isInMyBook = isHomePage_;
    if (list->isInMyBook) {
        // Function 1 offers editing and deleting, so it is given only to books opened from the own
        // page; others get 0, the book's panel.
        list->addRightBarButton(1);
        list->shouldCheckShowHint = true;
    } else {
        list->addRightBarButton(0);
    }
    pushFromPage(list);
}

void UserInfoViewController::didNewBook() {
    // The header counts the books too: it is filled again with the tiles, so it never shows
    // fewer books than the grid.
    if (auto list = mainCollectionView.lock()) list->reloadSections({kHeaderSection, kBookSection});
}

// ---- The list ----

NSInteger UserInfoViewController::numberOfSectionsInCollectionView(UICollectionView&) { return 2; }

NSInteger UserInfoViewController::collectionViewNumberOfItemsInSection(
    UICollectionView& collectionView, NSInteger section) {
    if (section == kHeaderSection) return 1;
    return gridSource_->collectionViewNumberOfItemsInSection(collectionView, section);
}

std::shared_ptr<UICollectionViewCell> UserInfoViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    if (indexPath.section() == kHeaderSection) {
        // The cell is kept so that refreshes and flags can reach the header between reloads. A
        // reload returns this same object, filled again.
        if (!userInfoCell_) {
            userInfoCell_ = std::dynamic_pointer_cast<UserInfoCollectionViewCell>(
                collectionView.dequeueReusableCellWithReuseIdentifier(
                    UserInfoCollectionViewCell::kReuseIdentifier, indexPath));
        }
        if (!userInfoCell_) return nullptr;
        // Written on every pass and not only after dequeuing, so a role changed since the last
        // reload reaches the kept cell.
        userInfoCell_->isHomePage = isHomePage_;
        userInfoCell_->setDelegate(this);
        userInfoCell_->fillData(user_, books());
        return userInfoCell_;
    }
    return gridSource_->collectionViewCellForItemAtIndexPath(collectionView, indexPath);
}

std::optional<CGSize> UserInfoViewController::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView& collectionView, UICollectionViewLayout& layout,
    const NSIndexPath& indexPath) {
    // The height follows isMyself_, not isHomePage_: the signed-in user's page opened from a list
    // also gets 292, and anyone else's is 30 taller.
    if (indexPath.section() == kHeaderSection)
        return CGSize::make(userPageScreenWidth(),
                            isMyself_ ? kOwnHeaderHeight : kOtherHeaderHeight);
    return gridSource_->collectionViewLayoutSizeForItemAtIndexPath(collectionView, layout,
                                                                   indexPath);
}

std::optional<UIEdgeInsets> UserInfoViewController::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView& collectionView, UICollectionViewLayout& layout, NSInteger section) {
    // The header is as wide as the screen, so side insets would leave too little room: with the
    // grid's 5 on each side, a 320 wide screen would offer only 310.
    if (section == kHeaderSection) return UIEdgeInsets::make(0, 0, 0, 0);
    return gridSource_->collectionViewLayoutInsetForSectionAtIndex(collectionView, layout, section);
}

// Both sections lay out their items without spacing, and neither has a header or footer.
std::optional<CGFloat>
UserInfoViewController::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    UICollectionView& collectionView, UICollectionViewLayout& layout, NSInteger section) {
    // Passed on without testing the section, so the grid source answers for the header's section
    // too. The same holds for the three methods below.
    return gridSource_->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        collectionView, layout, section);
}

std::optional<CGFloat>
UserInfoViewController::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView& collectionView, UICollectionViewLayout& layout, NSInteger section) {
    return gridSource_->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(collectionView,
                                                                                layout, section);
}

std::optional<CGSize> UserInfoViewController::collectionViewLayoutReferenceSizeForHeaderInSection(
    UICollectionView& collectionView, UICollectionViewLayout& layout, NSInteger section) {
    return gridSource_->collectionViewLayoutReferenceSizeForHeaderInSection(collectionView, layout,
                                                                            section);
}

std::optional<CGSize> UserInfoViewController::collectionViewLayoutReferenceSizeForFooterInSection(
    UICollectionView& collectionView, UICollectionViewLayout& layout, NSInteger section) {
    return gridSource_->collectionViewLayoutReferenceSizeForFooterInSection(collectionView, layout,
                                                                            section);
}

// Null until viewDidAppear has attached the control, so a caller must test it. The page keeps the
// ownership.
LineArtRefreshBase* UserInfoViewController::scrollingRefreshControl() const {
    return refreshControl_.get();
}
