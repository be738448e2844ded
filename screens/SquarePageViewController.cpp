/*
 * Runs a table with a search box in its first section and, below it, either the text groups or the
 * users found by a search. pageMode_ decides what the second section shows; the row count, cell
 * and height methods all read it, so that section must be reloaded before a change becomes
 * visible. The search box moves the mode through onFocus, onLoseFocus and onSearch, while a tapped
 * row pushes a card list or a user page. userList_ survives a change of mode.
 */
#include "screens/SquarePageViewController.h"

#include "app/MainViewController.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/ServerJson.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UITextField.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "screens/detail/ListScreens.h"
#include "ui/QVCircleLoadFullScreenView.h"

namespace {

constexpr NSInteger kSquareSearchSection = 0;
// The only section reloaded in this code. The search section is left out, so the text field is not
// rebuilt while the user is typing in it.
constexpr NSInteger kSquareListSection = 1;

// The layout file "SquarePageViewController": the screen is its table, white, without
// separators.
std::vector<std::shared_ptr<UIView>> buildSquareLayout(UINibBuilder& b, UIResponder* owner) {
    auto table = b.make<UITableView>(UIScreen::mainScreen()->bounds());
    table->setBackgroundColor(UIColor::whiteColor());
    // The screen's member is weak (it is read through lock()), so it does not keep the table
    // alive; the strong reference is the one returned below.
    if (auto* screen = dynamic_cast<SquarePageViewController*>(owner))
        screen->mainTableView = table;
    return {table};
}

// The users of a reply's "userlist", in order; none when it is missing or no array.
std::vector<std::shared_ptr<User>> squareUsersOf(const Value& reply) {
    const Value* list = reply.isDictionary() ? reply.find("userlist") : nullptr;
    return ServerJson::objectsFromList<User>(list, &User::initWithDictionary);
}

// The group's name: "所有", "原创", then the categories by index.
std::string squareGroupName(NSInteger row) {
    if (row == 0) return "所有";
    if (row == 1) return "原创";
    // Two fixed rows come before the categories, so row 5 is category 3. The same offset of 2
    // appears in the row count and in the tap handler, and the three must change together.
    return TextCategoryManager::getCategoryNameByIndex(int32_t(row - 2));
}

}  // namespace

SquarePageViewController::SquarePageViewController() {
    // Layouts are registered by name, so the test keeps later screens from registering this one
    // again. Doing it in the constructor puts it in place before the view is loaded.
    if (!UINib::hasLayout("SquarePageViewController"))
        UINib::registerLayout("SquarePageViewController", buildSquareLayout);
}

SquarePageViewController::~SquarePageViewController() {
    // The table can outlive the screen if something else still holds it, so it is told to stop
    // calling here. If it is already gone, there is nothing to undo.
    if (auto table = mainTableView.lock()) {
        table->setDelegate(std::weak_ptr<UITableViewDelegate>());
        table->setDataSource(std::weak_ptr<UITableViewDataSource>());
    }
}

std::string SquarePageViewController::groupLabel(NSInteger row) {
    return "「 " + squareGroupName(row) + " 」";
}

CGFloat SquarePageViewController::groupRowHeight() {
    // A 16 to 9 shape on the screen's width less 40: a width of 320 gives 280 * 9 / 16 = 157.5.
    return (UIScreen::mainScreen()->bounds().size.width - 40) * 9 / 16;
}

void SquarePageViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    pageMode_ = kModeGroups;
    userList_.clear();
    setTitle("广场");
    if (auto navigation = navigationController())
        detail::ListScreens::styleTitle(*navigation->navigationBar());
    if (auto table = mainTableView.lock()) {
        table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        table->setEstimatedRowHeight(0);  // a handful of rows, each measured as it is
        table->setDelegate(this);
        table->setDataSource(this);
        // The cell method dequeues by identifier and index path, which in UIKit requires each
        // identifier to have been registered first.
        table->registerNib(CategoryTableViewCell::nib(), CategoryTableViewCell::kReuseIdentifier);
        table->registerNib(SearchBoxTableViewCell::nib(), SearchBoxTableViewCell::kReuseIdentifier);
        table->registerNib(FollowerCell::nib(), FollowerCell::kReuseIdentifier);
    }
}

void SquarePageViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Brings back the tab bar that hideNavBarsAndTabBar hid before a push. The cast gives null
    // when the screen is not inside a MainViewController, and then nothing is done.
    if (auto main = std::dynamic_pointer_cast<MainViewController>(tabBarController()))
        main->hideTabBar(false);
}

void SquarePageViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Makes the table count the rows afresh each time the screen appears, so categories that
    // changed in the meantime show up.
    if (auto table = mainTableView.lock())
        table->reloadSections({kSquareListSection}, UITableViewRowAnimationNone);
}

// ---- The table ----

NSInteger SquarePageViewController::numberOfSectionsInTableView(UITableView&) { return 2; }

NSInteger SquarePageViewController::tableViewNumberOfRowsInSection(UITableView&,
                                                                   NSInteger section) {
    if (section == kSquareSearchSection) return 1;
    // The 2 stands for the fixed rows "所有" and "原创": five categories make seven rows, and with no
    // categories those two remain.
    if (pageMode_ == kModeGroups)
        return NSInteger(TextCategoryManager::sharedTextCategoryManager()->categories().size()) + 2;
    if (pageMode_ == kModeSearch) return NSInteger(userList_.size());
    return 0;
}

std::shared_ptr<UITableViewCell> SquarePageViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    if (indexPath.section() == kSquareSearchSection) {
        // Dequeued once and then kept, so the same text field comes back every time and onSearch
        // can reach it to put the keyboard away.
        if (!searchCell_) {
            searchCell_ = std::static_pointer_cast<SearchBoxTableViewCell>(
                tableView.dequeueReusableCellWithIdentifier(
                    SearchBoxTableViewCell::kReuseIdentifier, indexPath));
        }
        searchCell_->setDelegate(this);
        return searchCell_;
    }
    // The bounds test protects the access to userList_ below; a row past its end falls through to
    // a category cell instead.
    if (pageMode_ == kModeSearch && size_t(indexPath.row()) < userList_.size()) {
        auto cell = std::static_pointer_cast<FollowerCell>(
            tableView.dequeueReusableCellWithIdentifier(FollowerCell::kReuseIdentifier, indexPath));
        cell->fillData(*userList_[size_t(indexPath.row())]);
        cell->setDelegate(this);
        return cell;
    }
    auto cell =
        std::static_pointer_cast<CategoryTableViewCell>(tableView.dequeueReusableCellWithIdentifier(
            CategoryTableViewCell::kReuseIdentifier, indexPath));
    if (auto label = cell->centerLabel.lock()) label->setText(groupLabel(indexPath.row()));
    cell->setDelegate(this);
    return cell;
}

CGFloat SquarePageViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                   const NSIndexPath& indexPath) {
    if (indexPath.section() == kSquareSearchSection) return SearchBoxTableViewCell::cellHeight();
    if (pageMode_ == kModeGroups) return groupRowHeight();
    if (pageMode_ == kModeSearch) return kUserRowHeight;
    return 0;
}

// The table rereads count, cells and heights from pageMode_ and userList_, so callers must change
// those first.
void SquarePageViewController::reloadList() {
    if (auto table = mainTableView.lock())
        table->reloadSections({kSquareListSection}, UITableViewRowAnimationFade);
}

// ---- Groups ----

void SquarePageViewController::onTapCategoryTableViewCell(CategoryTableViewCell& cell) {
    auto table = mainTableView.lock();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    // A row number stands for a group only in this section and this mode; in search mode the same
    // number would be a user. There is no path when the table no longer shows the cell.
    if (!path || path->section() != kSquareListSection || pageMode_ != kModeGroups) return;
    const NSInteger row = path->row();
    auto list = std::make_shared<TagTextCardListViewController>();
    // One of three selectors is set on the new list: all cards, original cards, or a category
    // index, so row 4 asks for category 2.
    if (row == 0) {
        list->getAllTextCard = true;
    } else if (row == 1) {
        list->getOriginalTextCard = true;
    } else {
        list->textcardTagIndex = int32_t(row - 2);
    }
    list->setTitle("『" + squareGroupName(row) + "』");
    hideNavBarsAndTabBar();
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

void SquarePageViewController::hideNavBarsAndTabBar() {
    if (auto main = std::dynamic_pointer_cast<MainViewController>(tabBarController()))
        main->hideTabBar(true);
}

// ---- Search ----

void SquarePageViewController::onFocus() {
    // Already in search mode, so the list is not reloaded and faded again for nothing.
    if (pageMode_ == kModeSearch) return;
    pageMode_ = kModeSearch;
    reloadList();  // the results of the last search, or nothing
}

void SquarePageViewController::onLoseFocus() {
    if (pageMode_ == kModeGroups) return;
    pageMode_ = kModeGroups;
    reloadList();
}

void SquarePageViewController::onSearch(const std::string& query) {
    pageMode_ = kModeSearch;
    QVCircleLoadFullScreenView::showInView(view(), 0.1);
    // The reply arrives later, so the callback holds the screen strongly and can still use it
    // after it has been popped. shared_from_this requires that a shared_ptr already owns the
    // screen.
    auto screen = std::static_pointer_cast<SquarePageViewController>(shared_from_this());
    ServerAPI::search(
        query,
        [screen](const Value& reply) {
            QVCircleLoadFullScreenView::hide();
            // Replaces the old results as a whole; a reply without a user array leaves the list
            // empty.
            screen->userList_ = squareUsersOf(reply);
            if (screen->searchCell_ && screen->searchCell_->textField)
                screen->searchCell_->textField->resignFirstResponder();
            screen->reloadList();
        },
        [](const ServerAPI::Failure& failure) {
            // Both outcomes must hide the overlay, or it would stay up. A failure leaves userList_
            // and the mode untouched, and as the notice goes to the key window, this callback need
            // not hold the screen.
            QVCircleLoadFullScreenView::hide();
            ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                                     detail::ListScreens::kNoticeDuration);
        });
}

void SquarePageViewController::onTapCell(FollowerCell& cell) {
    auto table = mainTableView.lock();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    // A new reply may have shortened userList_ since this cell was filled, so the row is checked
    // again before it is used as an index.
    if (!path || size_t(path->row()) >= userList_.size()) return;
    auto page = std::make_shared<UserInfoViewController>();
    page->setShouldAutoRefresh(true);
    page->setUser(userList_[size_t(path->row())]);
    hideNavBarsAndTabBar();
    if (auto navigation = navigationController()) navigation->pushViewController(page, true);
}
