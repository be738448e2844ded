// Every list that loads its first page by itself when it appears, through its pull-to-refresh
// control: the messages (asked before the first appearance, and from the tab), a card's
// comments, the own comments, readers and followed writers, a card's collect history (at the
// turn to it), a user's page, and the pager of a card known by its id alone. The user taps
// the list 0.15 s after it appears, while the control is still scrolling to show its
// drawing; the first load goes out all the same, once; the drawing (the spinner) stands
// shown and flashing while the first page is on its way, and goes once its items show.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/TextCard.h"
#include "app/User.h"
#include "cards/DetailTextCardCell.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UITableView.h"
#include "screens/CollectViewController.h"
#include "screens/CommentViewController.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/FollowerPageController.h"
#include "screens/MessagePageViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVVerticalCharRefreshControl.h"
#include "ui/LineArtRefreshBase.h"

namespace {

// A screen that has just appeared, and how the test reads it.
struct AppearedList {
    std::shared_ptr<UIViewController> screen;
    // The list the first load fills (the pager: its page's own list).
    std::function<std::shared_ptr<UIScrollView>()> list;
    // How many items of the first load the screen shows.
    std::function<size_t()> items;
    // The list's pull-to-refresh control, whose drawing is the spinner of the first load.
    std::function<LineArtRefreshBase*()> control;
};

class ListFirstLoadTest;

struct FirstLoad {
    const char* name;
    const char* endpoint;
    // The field a next page's request carries ("" for a screen that does not page): the
    // first items bring the load-more row, which may ask for the next page at once.
    const char* nextPageField;
    // Shows the screen, without animation, so that it has appeared when this returns.
    std::function<AppearedList(ListFirstLoadTest&)> open;
};

void PrintTo(const FirstLoad& c, std::ostream* os) { *os << c.name; }

class ListFirstLoadTest : public ListScreenTest, public ::testing::WithParamInterface<FirstLoad> {
public:
    void pushNow(std::shared_ptr<UIViewController> screen) {
        if (!navigation_) showRoot(std::make_shared<UIViewController>());
        navigation_->pushViewController(std::move(screen), false);
        settle();
    }

    AppearedList messages(bool fromTheTab) {
        auto screen = std::make_shared<MessagePageViewController>();
        if (!fromTheTab) screen->startRefresh();  // asked before it appears
        showRoot(screen);
        if (fromTheTab) {
            advance(0.5);
            screen->startRefresh();  // the tab chosen again while its badge counts
        }
        return {screen, [screen] { return screen->tableView(); },
                [screen] { return screen->noticeList().size(); },
                [screen] { return screen->qvRefreshControl().get(); }};
    }
    AppearedList comments(bool own) {
        auto screen = std::make_shared<CommentViewController>();
        screen->isMyComment = own;
        if (!own) {
            screen->textCard = std::make_shared<TextCard>();
            screen->textCard->textCardId = "1";
        }
        screen->shouldRefresh = true;
        pushNow(screen);
        return {screen, [screen] { return screen->mainTableView.lock(); },
                [screen] { return screen->commentList().size(); },
                [screen] { return screen->refreshControl().get(); }};
    }
    AppearedList followers(int64_t function) {
        auto screen = std::make_shared<FollowerPageController>();
        screen->function = function;
        screen->user = me_;
        pushNow(screen);
        return {screen, [screen] { return screen->tableView(); },
                [screen] { return screen->userList().size(); },
                [screen] { return screen->qvRefreshControl().get(); }};
    }
    AppearedList collectHistory() {
        auto screen = std::make_shared<CollectViewController>();
        auto card = std::make_shared<TextCard>();
        card->textCardId = "1";
        screen->setTextCard(card);
        pushNow(screen);
        advance(0.5);
        screen->didTapOnItemAtIndex(1);  // the turn to the history
        return {screen, [screen] { return screen->historyTableView(); },
                [screen] { return screen->historyList().size(); },
                [screen] { return screen->refreshControl().get(); }};
    }
    AppearedList userPage() {
        auto screen = std::make_shared<UserInfoViewController>();
        auto kestrel = std::make_shared<User>();
        kestrel->uid = "2";
        kestrel->userName = "Kestrel";
        screen->setUser(kestrel);
        screen->setShouldAutoRefresh(true);
        pushNow(screen);
        return {screen, [screen] { return screen->mainCollectionView.lock(); },
                [screen] { return screen->books().size(); },
                [screen] { return screen->refreshControl().get(); }};
    }
    AppearedList cardById() {
        auto screen = std::make_shared<DetailTextCardViewController>();
        screen->setSingleTextCard("2");
        pushNow(screen);
        auto page = [screen]() -> std::shared_ptr<DetailTextCardCell> {
            return std::dynamic_pointer_cast<DetailTextCardCell>(
                screen->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        };
        return {screen,
                [page]() -> std::shared_ptr<UIScrollView> {
                    auto shown = page();
                    return shown ? shown->mainTableView.lock() : nullptr;
                },
                [screen] {
                    auto card = screen->getCurrentTextCard();
                    return card && !card->content.empty() ? size_t(1) : size_t(0);
                },
                [page]() -> LineArtRefreshBase* {
                    auto shown = page();
                    return shown ? shown->refreshControl().get() : nullptr;
                }};
    }
};

const FirstLoad kFirstLoads[] = {
    {"messages asked before they appear", "getnoticelist", "bnid",
     [](ListFirstLoadTest& t) { return t.messages(false); }},
    {"messages asked from the tab", "getnoticelist", "bnid",
     [](ListFirstLoadTest& t) { return t.messages(true); }},
    {"a card's comments", "getcommentbycard", "ltid",
     [](ListFirstLoadTest& t) { return t.comments(false); }},
    {"own comments", "getcommentbyuser", "ltid",
     [](ListFirstLoadTest& t) { return t.comments(true); }},
    {"readers", "getfollowers", "datetime",
     [](ListFirstLoadTest& t) { return t.followers(0); }},
    {"followed writers", "getwriters", "datetime",
     [](ListFirstLoadTest& t) { return t.followers(1); }},
    {"collect history", "getcollectrecord", "datetime",
     [](ListFirstLoadTest& t) { return t.collectHistory(); }},
    {"a user's page", "getuserinfoandbooklist", "",
     [](ListFirstLoadTest& t) { return t.userPage(); }},
    {"a card known by its id", "gettextcard", "", [](ListFirstLoadTest& t) { return t.cardById(); }},
};

std::string firstLoadName(const ::testing::TestParamInfo<FirstLoad>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
        const auto ch = static_cast<unsigned char>(*c);
        if (!std::isalnum(ch)) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(ch)) : char(ch);
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryList, ListFirstLoadTest, ::testing::ValuesIn(kFirstLoads),
                         firstLoadName);

// Whether the control's drawing shows: refreshing, its bars in place, inside the part of the
// list the list shows.
::testing::AssertionResult spinnerShows(const LineArtRefreshBase& control, UIScrollView& list) {
    if (control.state() != LineArtRefreshBase::kStateRefreshing)
        return ::testing::AssertionFailure() << "the control is in state " << control.state();
    for (const auto& bar : control.barItems())
        if (!bar->transform().isIdentity() || bar->alpha() <= 0)
            return ::testing::AssertionFailure() << "a bar is away or invisible";
    if (!list.bounds().intersects(control.frame()))
        return ::testing::AssertionFailure() << "the drawing is scrolled out of sight";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_P(ListFirstLoadTest, ATapAsTheListAppearsLeavesItsFirstLoadRunning) {
    const FirstLoad& c = GetParam();
    proxy_->clearSent();
    proxy_->holdReplies(true);  // the first load's reply comes after the tap
    const AppearedList shown = c.open(*this);
    for (int step = 0; step < 3; ++step) clock_.advanceBy(0.05);

    auto list = shown.list();
    ASSERT_TRUE(list);
    // In the middle of the part of the list the window shows.
    const CGRect seen =
        list->convertRectToView(list->bounds(), nullptr).intersection(window_->bounds());
    ASSERT_FALSE(seen.isEmpty());
    TouchDriver(window_).tap({seen.midX(), seen.midY()});
    clock_.advanceBy(0.05);

    // The first page is on its way: the spinner shows where the tap left the list.
    LineArtRefreshBase* control = shown.control();
    ASSERT_TRUE(control);
    EXPECT_TRUE(spinnerShows(*control, *list));
    advance(1);
    EXPECT_TRUE(spinnerShows(*control, *list)) << "still, a second on";
    EXPECT_EQ(shown.items(), 0u);
    writePicture(*window_->renderImage(), "first-load-" + firstLoadName({c, 0}) + ".png");

    proxy_->holdReplies(false);
    ASSERT_TRUE(waitFor([&] { return shown.items() > 0; }));
    advance(1.5);  // the refresh control's departure
    EXPECT_GT(shown.items(), 0u);
    EXPECT_EQ(control->state(), LineArtRefreshBase::kStateIdle) << "the spinner has gone";
    for (const auto& bar : control->barItems())
        EXPECT_EQ(bar->alpha(), 0) << "the drawing has faded";
    size_t firstLoads = 0;
    for (const SentRequest& sent : proxy_->sentTo(c.endpoint))
        firstLoads += sent.fields.count(c.nextPageField) == 0;
    EXPECT_EQ(firstLoads, 1u) << "the first load goes out once";
}
