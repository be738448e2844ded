#include "screens/FollowerPageController.h"

#include "app/QVDatetimeKit.h"
#include "app/ServerFailureToast.h"
#include "app/ServerJson.h"
#include "app/User.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableView.h"
#include "screens/UserInfoViewController.h"
#include "screens/detail/ListScreens.h"
#include "ui/QVVerticalCharRefreshControl.h"
#include "ui/UIViewController+BackButton.h"

namespace {

// The users of a reply's "userlist", in order; none when it is missing or no array.
std::vector<std::shared_ptr<User>> followerUsersOf(const Value& reply) {
    const Value* list = reply.isDictionary() ? reply.find("userlist") : nullptr;
    return ServerJson::objectsFromList<User>(list, &User::initWithDictionary);
}

// Where the list goes on after the user: the follow time as sent, or "" without one.
std::string cursorOf(const User& user) {
    return user.followDatetime
               ? QVDatetimeKit::sharedDateFormatter().stringFromDate(*user.followDatetime)
               : std::string();
}

}  // namespace

FollowerPageController::FollowerPageController() = default;
FollowerPageController::~FollowerPageController() = default;

std::shared_ptr<FollowerPageController> FollowerPageController::self() {
    return std::static_pointer_cast<FollowerPageController>(shared_from_this());
}

const char* FollowerPageController::endpoint() const {
    return function == kFunctionReaders ? "getfollowers" : "getwriters";
}

void FollowerPageController::askForPage(const std::optional<NSDate>& after,
                                        ServerAPI::SuccessBlock success,
                                        ServerAPI::FailureBlock failure) const {
    const std::string uid = user ? user->uid : std::string();
    if (function == kFunctionReaders)
        ServerAPI::getfollowers(uid, after, std::move(success), std::move(failure));
    else
        ServerAPI::getwriters(uid, after, std::move(success), std::move(failure));
}

void FollowerPageController::viewDidLoad() {
    QVBaseTableViewController::viewDidLoad();
    userList_.clear();
    addBackButton(*this);
    if (auto navigation = navigationController())
        detail::ListScreens::styleTitle(*navigation->navigationBar());
    auto table = tableView();
    table->setEstimatedRowHeight(0);  // rows are measured as they are: a short list
    table->registerNib(LoadMoreTableViewCell::nib(), LoadMoreTableViewCell::kReuseIdentifier);
    table->registerNib(FollowerCell::nib(), FollowerCell::kReuseIdentifier);
}

void FollowerPageController::viewDidAppear(bool animated) {
    QVBaseTableViewController::viewDidAppear(animated);
    if (!qvRefreshControl_) {
        qvRefreshControl_ = QVVerticalCharRefreshControl::attachToScrollView(
            tableView(),
            LineArtRefreshBase::refreshAction(self(), &FollowerPageController::onRefresh),
            "reclines", detail::ListScreens::darkGrey(), 2.0, 65, 1.0, 150, false, 0.7);
    }
    if (!hasRefreshed_) {
        // The control starts its loading and calls onRefresh at once, then scrolls the table
        // to show its drawing; a touch on the table during that scroll leaves it loading.
        qvRefreshControl_->beginRefreshing();
        hasRefreshed_ = true;
    }
}

void FollowerPageController::onRefresh() {
    std::weak_ptr<FollowerPageController> weak = self();
    askForPage(
        std::nullopt,
        [weak](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->userList_ = followerUsersOf(reply);
            // The end is read from this page alone, so a list that ended pages again once
            // new readers came.
            screen->noMoreData_ = screen->userList_.empty();
            screen->paging_.restart(
                screen->userList_.empty() ? std::string() : cursorOf(*screen->userList_.back()));
            ++screen->listGeneration_;
            screen->tableView()->reloadData();
            screen->stopLoading();
        },
        [weak](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->stopLoading();
            screen->showFailure(failure);
        });
}

void FollowerPageController::onLoadMore() {
    if (isLoadingMore_) return;
    const std::string cursor = userList_.empty() ? std::string() : cursorOf(*userList_.back());
    std::optional<NSDate> after;
    if (!userList_.empty()) {
        if (cursor.empty()) {  // nothing to page from
            noMoreData_ = true;
            tableView()->reloadData();
            return;
        }
        after = userList_.back()->followDatetime;  // the cursor's time
    }
    isLoadingMore_ = true;
    const uint64_t generation = listGeneration_;
    std::weak_ptr<FollowerPageController> weak = self();
    askForPage(
        after,
        [weak, generation, cursor](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->isLoadingMore_ = false;
            // A refresh replaced the list meanwhile: this page follows a list no longer shown.
            if (generation != screen->listGeneration_) return;
            auto users = followerUsersOf(reply);
            // A page of users the list shows already, or one the server served before (an
            // earlier page again), is no further page: it is dropped and ends the list. A last
            // user without a follow time ends it once the page is in.
            const std::string next = users.empty() ? "" : cursorOf(*users.back());
            const size_t added = detail::PagingState::countNew(
                screen->userList_, users, [](const User& listed) { return listed.uid; });
            const auto verdict = screen->paging_.judge(cursor, added, next);
            if (verdict != detail::PagingState::Page::Next) screen->noMoreData_ = true;
            if (verdict == detail::PagingState::Page::Repeat) users.clear();
            for (auto& follower : users) screen->userList_.push_back(std::move(follower));
            screen->tableView()->reloadData();
        },
        [weak](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->isLoadingMore_ = false;
            screen->showFailure(failure);
        });
}

void FollowerPageController::stopLoading() {
    if (qvRefreshControl_) qvRefreshControl_->finishingLoading();
}

void FollowerPageController::showFailure(const ServerAPI::Failure& failure) {
    ServerFailureToast::show(failure, view()->window(), detail::ListScreens::kNoticeDuration);
}

NSInteger FollowerPageController::numberOfSectionsInTableView(UITableView&) { return 1; }

NSInteger FollowerPageController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    return NSInteger(userList_.size()) + 1;
}

std::shared_ptr<UITableViewCell> FollowerPageController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const auto row = size_t(indexPath.row());
    if (row < userList_.size()) {
        auto cell = std::static_pointer_cast<FollowerCell>(
            tableView.dequeueReusableCellWithIdentifier(FollowerCell::kReuseIdentifier, indexPath));
        cell->fillData(*userList_[row]);
        cell->setDelegate(this);
        return cell;
    }
    // onLoadMore asks nothing while a page is outstanding.
    return detail::ListScreens::loadMoreRow(
        tableView, indexPath, {.noMoreData = noMoreData_, .hasRows = !userList_.empty()},
        [this] { onLoadMore(); });
}

CGFloat FollowerPageController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                 const NSIndexPath& indexPath) {
    return size_t(indexPath.row()) < userList_.size() ? kUserRowHeight : kFooterRowHeight;
}

LineArtRefreshBase* FollowerPageController::scrollingRefreshControl() const {
    return qvRefreshControl_.get();
}

void FollowerPageController::onTapCell(FollowerCell& cell) {
    auto path = tableView()->indexPathForCell(cell);
    if (!path || size_t(path->row()) >= userList_.size()) return;
    auto page = std::make_shared<UserInfoViewController>();
    page->setShouldAutoRefresh(true);
    page->setUser(userList_[size_t(path->row())]);
    if (auto navigation = navigationController()) navigation->pushViewController(page, true);
}
