// Every list that loads its first page by itself when it appears, through its pull-to-refresh
// control: the messages (asked before the first appearance, and from the tab), a card's
// comments, the own comments, readers and followed writers, a card's collect history (at the
// turn to it), a user's page, and the pager of a card known by its id alone. The user taps
// the list 0.15 s after it appears, while the control is still scrolling to show its
// drawing; the first load goes out all the same, once; the drawing (the spinner) stands
// shown and flashing while the first page is on its way, and goes once its items show.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/uikit/TouchDriver.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/LineArtRefreshBase.h"

namespace {

class ListFirstLoadTest;

struct FirstLoad {
    const char* name;
    const char* endpoint;
    // The field a next page's request carries ("" for a screen that does not page): the
    // first items bring the load-more row, which may ask for the next page at once.
    const char* nextPageField;
    // Shows the screen, without animation, so that it has appeared when this returns.
    std::function<ShownList(ListFirstLoadTest&)> open;
};

void PrintTo(const FirstLoad& c, std::ostream* os) { *os << c.name; }

class ListFirstLoadTest : public EveryListTest, public ::testing::WithParamInterface<FirstLoad> {
public:
    ListFirstLoadTest() { pushAtOnce_ = true; }
};

const FirstLoad kFirstLoads[] = {
    {"messages asked before they appear", "getnoticelist", "bnid",
     [](ListFirstLoadTest& t) { return t.openMessages(false); }},
    {"messages asked from the tab", "getnoticelist", "bnid",
     [](ListFirstLoadTest& t) { return t.openMessages(true); }},
    {"a card's comments", "getcommentbycard", "ltid",
     [](ListFirstLoadTest& t) { return t.openComments(false); }},
    {"own comments", "getcommentbyuser", "ltid",
     [](ListFirstLoadTest& t) { return t.openComments(true); }},
    {"readers", "getfollowers", "datetime",
     [](ListFirstLoadTest& t) { return t.openFollowers(0); }},
    {"followed writers", "getwriters", "datetime",
     [](ListFirstLoadTest& t) { return t.openFollowers(1); }},
    {"collect history", "getcollectrecord", "datetime",
     [](ListFirstLoadTest& t) { return t.openCollectHistory(); }},
    {"a user's page", "getuserinfoandbooklist", "",
     [](ListFirstLoadTest& t) { return t.openUserPage(); }},
    {"a card known by its id", "gettextcard", "",
     [](ListFirstLoadTest& t) { return t.openCardById(); }},
};

INSTANTIATE_TEST_SUITE_P(EveryList, ListFirstLoadTest, ::testing::ValuesIn(kFirstLoads),
                         [](const auto& test) { return testNameOf(test.param.name); });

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
    const ShownList shown = c.open(*this);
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
    writePicture(*window_->renderImage(), "first-load-" + testNameOf(c.name) + ".png");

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
