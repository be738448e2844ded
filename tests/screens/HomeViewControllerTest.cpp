// Groups: the row (its geometry on two screens; a first start without cache: only the
// full-width footer, nothing sent); refresh (what a pull sends, the feed and its SQLite copy,
// repeated cards, replies without cards, paging again after an end); paging (the footer's
// cursor, the end mark, nothing asked after it); failures (the server's text or the default,
// for a refresh and for a page); counts after the comment and collect notifications.
//
// Against the devserver, signed in as lin: lin's feed holds card 1 twice (lin's own entry and
// Kestrel's collection of it) and card 8 twice, each pair on different pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/FeedManager.h"
#include "app/MainViewController.h"
#include "app/QVHttpJsonOperationManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITabBar.h"
#include "tests/screens/HomeFeedTesting.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/RotatedTableView.h"

namespace {

using HomeFields = std::map<std::string, std::string>;

size_t homeCountOf(const std::vector<std::string>& ids, const std::string& id) {
    return size_t(std::count(ids.begin(), ids.end(), id));
}

// A set drops repeats, so the two sizes agree just when no id occurs twice. An empty list passes
// too, so a caller that needs cards has to check for them separately.
bool homeAllOnce(const std::vector<std::string>& ids) {
    return std::set<std::string>(ids.begin(), ids.end()).size() == ids.size();
}

}  // namespace

// Calls the static rowGeometry() directly, so it needs neither a window nor the devserver, and can
// cover screens other than the fixture's.
TEST(HomeViewControllerGeometry, TheRowFitsBetweenTheBarsAndTheCardsFollowTheScreen) {
    struct Case {
        const char* name;
        double width, height;
        bool isIphone4;
        CGSize item;
        CGRect frame;
    };
    // Each frame starts at 64 and gives up another 49 at the bottom: 667 - 64 - 49 = 554. Items
    // keep 9 : 16 and take 230/320 of the screen's width, so 375 gives 269.53125. The 3.5-inch
    // phone is the exception: there the height rules, 367 less the top inset of 1 is 366, and 366
    // * 9 / 16 = 205.875.
    const Case cases[] = {
        {"4.7-inch", 375, 667, false, {269.53125, 479.16666}, CGRect::make(0, 64, 375, 554)},
        // 220 wide would make it 391 high: as high as the row less its inset, 9 : 16.
        {"3.5-inch", 320, 480, true, {205.875, 366}, CGRect::make(0, 64, 320, 367)},
        {"4-inch", 320, 568, false, {230, 408.88888}, CGRect::make(0, 64, 320, 455)},
        {"5.5-inch", 414, 736, false, {297.5625, 529}, CGRect::make(0, 64, 414, 623)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry = HomeViewController::rowGeometry(c.width, c.height, c.isIphone4);
        // The sizes need a tolerance because some expected heights are cut short: 230 * 16 / 9 is
        // 408.888... without end. The frames are whole numbers and are compared exactly.
        EXPECT_NEAR(geometry.itemSize.width, c.item.width, 1e-4);
        EXPECT_NEAR(geometry.itemSize.height, c.item.height, 1e-4);
        EXPECT_EQ(geometry.frame, c.frame);
        EXPECT_EQ(geometry.contentInset.top, 1);
        EXPECT_EQ(geometry.contentInset.left, 10);
    }
}

TEST_F(HomeFeedTest, AFirstStartWithoutCacheShowsOnlyTheFullWidthFooterAndSendsNothing) {
    showHome();
    // Gives a load that starts by itself five seconds to go out; without them the check below that
    // nothing was sent could pass too early.
    clock_.advanceBy(5);
    EXPECT_EQ(home_->title(), "荐");
    EXPECT_TRUE(home_->feedTextCards().empty());
    EXPECT_EQ(home_->mainCollectionView()->visibleCells().size(), 1u);
    auto cell = footer();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(footerText(), "「右划刷新」\n查看你订阅的和推荐的内容");
    // The footer is 366 wide, the screen's 375 less the left inset of 10 plus 1, and 504 high, the
    // row's 554 less 50.
    EXPECT_EQ(cell->bounds().size, (CGSize{375 - 10 + 1, 554 - 50}));
    EXPECT_FALSE(home_->noMoreData()) << "an empty feed never asked for a page";
    EXPECT_TRUE(server_->sent().empty());
}

TEST_F(HomeFeedTest, APullSendsOnlyTheVersionAndShowsEachCardOnceInMemoryAndInTheCopy) {
    showHome();
    refreshAndWait();
    const auto requests = server_->sentTo("getfeeds");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The whole field map is compared, so a stray "ltid", which marks a request for a next page,
    // would fail here.
    EXPECT_EQ(requests[0].fields, (HomeFields{{"v", "2"}}));

    const auto ids = shownIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE(homeAllOnce(ids));
    // The extra item is the footer, which follows the last card at index ids.size().
    EXPECT_EQ(home_->mainCollectionView()->numberOfItemsInSection(0), NSInteger(ids.size()) + 1);
    // Compares order as well as content: the SQLite copy has to list the cards as the screen does.
    EXPECT_EQ(storedIds(), ids);
}

TEST_F(HomeFeedTest, AReplyRepeatingACardShowsAndStoresItOnce) {
    showHome();
    // A first page in which card 1 comes twice: as lin's own entry and as a collection.
    server_->answerNext(
        "getfeeds",
        DevServerProxy::Reply::json(Value::dictionary({
            {"textcardlist",
             Value::array({Value::dictionary({{"textcardid", "1"}, {"feedid", "19"}}),
                           Value::dictionary({{"textcardid", "2"}, {"feedid", "18"}}),
                           Value::dictionary({{"textcardid", "1"}, {"feedid", "17"}})})},
        })));
    // The scripted reply is set before the pull because it answers the next getfeeds request. The
    // expected order 1, 2 shows that a repeated card keeps the place of its first entry; keeping
    // the last would give 2, 1.
    refreshAndWait();
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(HomeFeedTest, TheFooterAsksForThePageAfterTheLastCardUntilAnEmptyPageEndsTheFeed) {
    showHome();
    refreshAndWait();
    const size_t firstPage = shownIds().size();
    // Forgets the refresh's request, so that index i in the sent list below is the same request as
    // index i in cursors.
    server_->clearSent();

    // Each showing of the footer asks for the page after the last entry the server sent:
    // first the last card's, then further back each time (a dropped repeat moves it too).
    const std::string lastCard = home_->feedTextCards().back()->feedId;
    // One cursor for each page request read so far. Its size is therefore both the index of the
    // first unread request and the count that the next wait has to exceed.
    std::vector<int64_t> cursors;
    // The limit of five showings makes a feed that never ends fail at the noMoreData() check after
    // the loop instead of running on.
    for (int page = 0; page < 5 && !home_->noMoreData(); ++page) {
        scrollToEnd();
        // The request is awaited before the end of loading. In the other order, isLoadingMore()
        // could still be false because loading had not begun, and the wait would end at once.
        ASSERT_TRUE(waitFor([&] { return server_->sentTo("getfeeds").size() > cursors.size(); }));
        ASSERT_TRUE(waitFor([&] { return !home_->isLoadingMore(); }));
        const auto requests = server_->sentTo("getfeeds");
        // Reads every request that is new since the last pass, as one showing of the footer may
        // lead to more than one.
        for (size_t i = cursors.size(); i < requests.size(); ++i) {
            const auto fields = requests[i].fields;
            EXPECT_EQ(fields.size(), 2u);
            EXPECT_EQ(fields.at("v"), "2");
            // Cursors are compared as numbers; as text, "9" would come after "10".
            cursors.push_back(std::stoll(fields.at("ltid")));
            if (i == 0) {
                EXPECT_EQ(fields.at("ltid"), lastCard);
            } else {
                // The cursor has to fall strictly. If a page made up of dropped repeats left it in
                // place, the same page would be asked for again and again.
                EXPECT_LT(cursors[i], cursors[i - 1]);
            }
        }
    }
    ASSERT_TRUE(home_->noMoreData());
    EXPECT_GE(cursors.size(), 2u) << "a page with cards, then the empty one";
    const auto ids = shownIds();
    EXPECT_GT(ids.size(), firstPage);
    EXPECT_TRUE(homeAllOnce(ids)) << "cards 1 and 8 come again on the second page";
    EXPECT_EQ(homeCountOf(ids, "1"), 1u);
    EXPECT_EQ(storedIds(), ids) << "appended pages are stored while fewer than 80 are";

    EXPECT_EQ(footerText(), "- End -");
    server_->clearSent();
    // The row already stands at its end, so it goes back to the start first; scrolling to the end
    // then shows the footer anew, which is what would trigger a request.
    home_->mainCollectionView()->setContentOffset(CGPoint{0, 0});
    scrollToEnd();
    clock_.advanceBy(2);
    EXPECT_TRUE(server_->sent().empty()) << "no page is asked for after the end";
}

TEST_F(HomeFeedTest, ARefreshWithoutCardsKeepsTheFeedAndItsCopy) {
    showHome();
    refreshAndWait();
    const auto ids = shownIds();
    const auto stored = storedIds();
    ASSERT_FALSE(ids.empty());
    // Two ways for a reply to hold no cards: an empty list, and no "textcardlist" key at all. Both
    // succeed, yet neither may clear the feed.
    const DevServerProxy::Reply replies[] = {
        DevServerProxy::Reply::json(Value::dictionary({{"textcardlist", Value::array({})}})),
        DevServerProxy::Reply::json(Value::dictionary({})),
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        server_->answerNext("getfeeds", reply);
        refreshAndWait();
        EXPECT_EQ(shownIds(), ids);
        EXPECT_EQ(storedIds(), stored);
        EXPECT_EQ(home_->mainCollectionView()->numberOfItemsInSection(0),
                  NSInteger(ids.size()) + 1);
    }
}

TEST_F(HomeFeedTest, ASuccessfulRefreshLetsAnEndedFeedPageAgain) {
    showHome();
    refreshAndWait();
    // Set after the refresh and before the scroll, so that the empty list answers the footer's
    // page request. Set earlier, it would be used up by the refresh and the feed would not end.
    server_->answerNext("getfeeds", DevServerProxy::Reply::json(
                                        Value::dictionary({{"textcardlist", Value::array({})}})));
    scrollToEnd();
    ASSERT_TRUE(waitFor([&] { return home_->noMoreData(); }));
    EXPECT_EQ(footerText(), "- End -");

    refreshAndWait();
    EXPECT_FALSE(home_->noMoreData());
    server_->clearSent();
    home_->mainCollectionView()->setContentOffset(CGPoint{0, 0});
    scrollToEnd();
    ASSERT_TRUE(waitFor([&] { return server_->sentTo("getfeeds").size() == 1; }));
    // "ltid" tells a page request from a refresh, which sends just the version.
    EXPECT_EQ(server_->sentTo("getfeeds")[0].fields.count("ltid"), 1u);
}

TEST_F(HomeFeedTest, FailuresShowTheServersTextOrTheDefaultAndKeepTheFeed) {
    struct Case {
        const char* name;
        DevServerProxy::Reply reply;
        std::string shown;
    };
    const std::string fallback = "sorry,请重试 :(";
    // The server's own text is shown for the 400 that carries "errormsg". The 500 carries one as
    // well but still gives the default, as do replies that can't be read as JSON.
    const Case cases[] = {
        {"refused", DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "请先登录"}}), 400),
         "请先登录"},
        {"refused without text", DevServerProxy::Reply::json(Value::dictionary({}), 400), fallback},
        {"server failure",
         DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "坏了"}}), 500), fallback},
        {"not JSON", {.status = 200, .body = "<html>", .contentType = "text/html"}, fallback},
        // Bodies that are not UTF-8 fail like any other unreadable reply.
        {"cut inside a character",
         {.status = 200, .body = "{\"textcardlist\":[{\"title\":\"\xE6\x9C"},
         fallback},
        {"one 0xFF byte", {.status = 200, .body = "\xFF"}, fallback},
        {"cut at an ASCII boundary",
         {.status = 200, .body = "{\"textcardlist\":[{\"title\":"},
         fallback},
    };
    showHome();
    refreshAndWait();
    const auto ids = shownIds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("refresh");
            server_->answerNext("getfeeds", c.reply);
            refreshAndWait();
            // refreshAndWait() just waits for the state to leave 1; this checks that it came to
            // rest at 0.
            EXPECT_EQ(home_->shRefreshControl()->state(), 0) << "the refresh ended";
            EXPECT_EQ(toastText(), c.shown);
            EXPECT_EQ(shownIds(), ids);
            // Lets the toast go, so that the text checked for the next page can't be left over
            // from the refresh.
            clock_.advanceBy(3);
            EXPECT_EQ(toastText(), "") << "gone after 2 seconds";
        }
        {
            SCOPED_TRACE("next page");
            server_->answerNext("getfeeds", c.reply);
            // Drops the refresh's request, so that the count of 1 awaited below is the page
            // request.
            server_->clearSent();
            home_->mainCollectionView()->setContentOffset(CGPoint{0, 0});
            clock_.settle();
            scrollToEnd();
            ASSERT_TRUE(waitFor([&] { return server_->sentTo("getfeeds").size() == 1; }));
            ASSERT_TRUE(waitFor([&] { return !home_->isLoadingMore(); }));
            clock_.settle();
            EXPECT_EQ(toastText(), c.shown);
            EXPECT_EQ(shownIds(), ids);
            // A failed page must not count as the end of the feed, or the footer would ask for
            // nothing in the cases that follow.
            EXPECT_FALSE(home_->noMoreData());
            clock_.advanceBy(3);
        }
    }
}

TEST_F(HomeFeedTest, CountsFollowTheCommentAndCollectNotifications) {
    showHome();
    refreshAndWait();
    auto row = home_->mainCollectionView();
    for (const char* name : {HomeViewController::kNewCommentNotification,
                             HomeViewController::kNewCollectNotification}) {
        SCOPED_TRACE(name);
        auto cell = std::dynamic_pointer_cast<ShortTextCardListCell>(row->visibleCells().front());
        ASSERT_NE(cell, nullptr);
        auto card = cell->textCard();
        ASSERT_NE(card, nullptr);
        const std::string before = cell->countsLabel.lock()->text();
        // Compares the text of the names; comparing two char pointers would compare addresses.
        if (std::string(name) == HomeViewController::kNewCommentNotification)
            card->commentCount += 7;
        else
            card->collectCount += 7;
        // A card object with another id changes nothing.
        auto other = std::make_shared<TextCard>();
        other->textCardId = "no-such-card";
        NSNotificationCenter::defaultCenter()->postNotificationName(name, other);
        // The shown card's count has already grown by 7 here, so an unchanged label proves that a
        // notification for another id does not redraw this cell.
        EXPECT_EQ(cell->countsLabel.lock()->text(), before);
        NSNotificationCenter::defaultCenter()->postNotificationName(name, card);
        EXPECT_NE(cell->countsLabel.lock()->text(), before);
        EXPECT_EQ(cell->countsLabel.lock()->text(), card->getCountStrings());
    }
}

namespace {

// A first page of count cards, ids "c1", "c2"... with feed ids count, count - 1, ... 1.
DevServerProxy::Reply homeLongFeed(int count) {
    std::vector<Value> cards;
    // Feed ids fall as card ids rise. With count 24, c1 has feed id 24 and c24 has 24 + 1 - 24 =
    // 1, so the page after the last card is asked for with "ltid" 1.
    for (int i = 1; i <= count; ++i) {
        cards.push_back(Value::dictionary({
            {"textcardid", "c" + std::to_string(i)},
            {"feedid", std::to_string(count + 1 - i)},
            {"type", "vkv_0_0_0_0"},
            {"content", "第 " + std::to_string(i) + " 张：行到水穷处，坐看云起时。"},
            {"creator", Value::dictionary({{"uid", "1"}, {"username", "林间"}})},
        }));
    }
    return DevServerProxy::Reply::json(Value::dictionary({{"textcardlist", Value(cards)}}));
}

}  // namespace

TEST_F(HomeFeedTest, TheTappedCardOpensThePagerAndTheCardShownLastIsCentredOnTheWayBack) {
    showHome();
    server_->answerNext("getfeeds", homeLongFeed(24));
    refreshAndWait();
    ASSERT_EQ(shownIds().size(), 24u);

    // Tap item 5, centred first.
    auto row = home_->mainCollectionView();
    row->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(5, 0),
                                 UICollectionViewScrollPositionCenteredHorizontally, false);
    clock_.settle();
    auto cell = row->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(5, 0));
    ASSERT_NE(cell, nullptr);
    // The driver touches points of the window, so the cell's bounds are converted from the
    // scrolled row first.
    const CGRect tapped = cell->convertRectToView(cell->bounds(), window_.get());
    driver_->tap({tapped.midX(), tapped.midY()});
    clock_.advanceBy(2);
    auto pager = std::dynamic_pointer_cast<DetailTextCardViewController>(nav_->topViewController());
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(home_->tapedTextCardIndexPath(), NSIndexPath::indexPathForItem(5, 0));
    EXPECT_TRUE(MainViewController::mainController()->tabBar()->isHidden());
    // The home screen is asked directly which animator it gives for a push: a ScaleMoveTransition
    // towards the pager, and none towards some other controller.
    EXPECT_NE(std::dynamic_pointer_cast<ScaleMoveTransition>(
                  home_->navigationControllerAnimationControllerForOperation(
                      *nav_, UINavigationControllerOperationPush, home_, pager)),
              nullptr);
    EXPECT_EQ(home_->navigationControllerAnimationControllerForOperation(
                  *nav_, UINavigationControllerOperationPush, home_,
                  std::make_shared<UIViewController>()),
              nullptr);
    ASSERT_NE(pager->getCurrentTextCard(), nullptr);
    // Items count from 0 and the card ids from 1, so item 5 is c6.
    EXPECT_EQ(pager->getCurrentTextCard()->textCardId, "c6");
    // Compares addresses, not contents: cards the home screen appends are then in the pager's list
    // without being copied over.
    EXPECT_EQ(&pager->delegate()->detailTextCardListDele_textCards(), &home_->feedTextCards())
        << "the pager pages through the feed itself";

    // The last page asks the feed for its next page, after the last card's feed id.
    server_->clearSent();
    server_->answerNext(
        "getfeeds", DevServerProxy::Reply::json(Value::dictionary({
                        {"textcardlist",
                         Value::array({Value::dictionary(
                             {{"textcardid", "c25"}, {"feedid", "0"}, {"type", "vkv_0_0_0_0"}})})},
                    })));
    // Row 23 is the last of the 24, and showing it is what makes the pager ask for more.
    pager->mainTableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(23, 0),
                                                   UITableViewScrollPositionMiddle, false);
    clock_.settle();
    ASSERT_TRUE(waitFor([&] { return server_->sentTo("getfeeds").size() == 1; }));
    EXPECT_EQ(server_->sentTo("getfeeds")[0].fields.at("ltid"), "1");
    ASSERT_TRUE(waitFor([&] { return shownIds().size() == 25; }));
    clock_.settle();
    // The pager's table has to take in the new row as well, not just the shared list.
    EXPECT_EQ(pager->mainTableView()->numberOfRowsInSection(0), 25);

    // Paging to card 17 and going back centres it in the row.
    pager->mainTableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(17, 0),
                                                   UITableViewScrollPositionMiddle, false);
    clock_.settle();
    nav_->popViewControllerAnimated(true);
    clock_.advanceBy(2);
    ASSERT_EQ(nav_->topViewController(), home_);
    // The index brought back from the pager is cleared once the row has been centred on it, so a
    // later appearance does not jump there again.
    EXPECT_FALSE(home_->selectedIndexFromDetailView()) << "used once";
    EXPECT_FALSE(MainViewController::mainController()->tabBar()->isHidden());
    auto shown = row->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(17, 0));
    ASSERT_NE(shown, nullptr);
    const CGRect centred = shown->convertRectToView(shown->bounds(), window_.get());
    // The centre is that of the area right of the inset: 10 + 365 / 2 = 192.5, not the screen's
    // 187.5. Item 17 of 25 has enough cards on both sides to be centred.
    EXPECT_NEAR(centred.midX(), 10 + (375 - 10) / 2.0, 1.0) << "centred right of the left inset";
}

TEST_F(HomeFeedTest, CachedCardsShowAtOnceAndTheFooterPagesOnFromTheLastOfThem) {
    // A previous run stored the first page; this run read it back before the screen came.
    server_->answerNext("getfeeds", homeLongFeed(3));
    showHome();
    refreshAndWait();
    // Lets go of the first screen, its navigation controller and the window's root, so that the
    // second showHome() starts from a new screen, as a new run would.
    home_.reset();
    nav_.reset();
    window_->setRootViewController(nullptr);
    clock_.settle();
    auto feed = FeedManager::sharedManager();
    // Empties the list in memory, so that the ids read next can come from nowhere but the SQLite
    // copy.
    feed->setFeedList({});
    ASSERT_EQ(storedIds(), (std::vector<std::string>{"c1", "c2", "c3"}));  // read back
    // Drops the first screen's refresh, so that the check below speaks for the second screen
    // alone.
    server_->clearSent();

    showHome();
    clock_.advanceBy(2);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_TRUE(server_->sent().empty()) << "nothing is sent when the screen shows";
    // Showing the footer asks for the page after the last cached card.
    scrollToEnd();
    ASSERT_TRUE(waitFor([&] { return server_->sentTo("getfeeds").size() == 1; }));
    // homeLongFeed(3) gives c3 the feed id 3 + 1 - 3 = 1, so the cursor shows that feed ids
    // survive the way through SQLite, not just card ids.
    EXPECT_EQ(server_->sentTo("getfeeds")[0].fields, (HomeFields{{"ltid", "1"}, {"v", "2"}}));
}
