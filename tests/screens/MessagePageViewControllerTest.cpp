// Groups: requests (an empty list refreshes without parameters, then "anid" and "bnid" by
// notiId; a cache of less than a page asks for nothing older); rows (kinds and heights, an
// unknown kind at height 0); paging after failures; taps (the user, the book, a one-card
// pager); the refresh asked before the first appearance; the count poll at most every 15 s;
// pictures of the messages tab with notices of every kind (its top and its end).
#include <gtest/gtest.h>

#include <set>

#include "app/Book.h"
#include "app/Notice.h"
#include "app/NoticeManager.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "cards/CollectionNoticeCell.h"
#include "cards/CommentNoticeCell.h"
#include "cards/FollowNoticeCell.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/uikit/UITableView.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/MessagePageViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"

namespace {

// count made-up notices of lin's, newest first, with notiIds from firstId downwards.
NoticeManager::Notices messagesMadeUpNotices(int count, int firstId) {
    NoticeManager::Notices notices;
    for (int i = 0; i < count; ++i) {
        auto notice = std::make_shared<Notice>();
        notice->fillDataWithDictionary(Value::dictionary(
            {{"notiid", std::to_string(firstId - i)},
             {"notitype", "5"},
             {"creator", Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}})}}));
        notices.push_back(std::move(notice));
    }
    return notices;
}

DevServerProxy::Reply messagesReplyOf(const Value& list) {
    return DevServerProxy::Reply::json(Value::dictionary({{"noticelist", list}}));
}

class MessagePageViewControllerTest : public ListScreenTest {
protected:
    // Posts through the app's client as the signed-in user; the reply must be a success.
    void messagesPost(const char* endpoint, Value parameters) {
        bool done = false, succeeded = false;
        QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByPost(
            endpoint, parameters,
            [&](const auto&, const HNResponseObject&) { done = succeeded = true; },
            [&](const auto&, const NSError&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; })) << endpoint;
        ASSERT_TRUE(succeeded) << endpoint;
    }
    // Notices of every kind for Kestrel, made through the server by lin (an editor; the server
    // tells nobody of their own actions, and only lin may recommend, so lin's own messages
    // cannot hold a recommendation): lin comments on Kestrel's card 4, replies to Kestrel,
    // likes the card, collects it into "夜读" and recommends it to the home feed; the seed
    // adds lin's follow. Kestrel is signed in afterwards.
    void makeNoticesForKestrel() {
        messagesPost("newcomment",
                     Value::dictionary({{"cardid", "4"}, {"content", "春天的早晨，读来很安静。"}}));
        messagesPost("newcomment", Value::dictionary({{"cardid", "4"},
                                                      {"content", "那就一起听鸟叫吧。"},
                                                      {"receiverid", "2"}}));
        messagesPost("newlike", Value::dictionary({{"cardid", "4"}}));
        messagesPost(
            "collectcard",
            Value::dictionary({{"cardid", "4"}, {"collectuid", "1"}, {"collectbookid", "2"}}));
        messagesPost("recommandcard", Value::dictionary({{"cardid", "4"}, {"rec", "1"}}));
        me_ = proxy_->signInAs("kestrel");
        ASSERT_NE(me_, nullptr);
        proxy_->clearSent();
    }
    std::shared_ptr<MessagePageViewController> openMessages() {
        auto screen = std::make_shared<MessagePageViewController>();
        showRoot(screen);
        advance(0.5);
        return screen;
    }
    // Refreshes through the control and waits for the reply and the control's departure.
    void refreshMessages(MessagePageViewController& screen) {
        const size_t before = proxy_->sentTo("getnoticelist").size();
        screen.startRefresh();
        advance(1);  // the control calls onRefresh at once, then scrolls to its drawing
        ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getnoticelist").size() > before; }));
        ASSERT_TRUE(waitFor([&] { return !screen.isRefreshing(); }));
        advance(1.5);  // the control's departure
        ASSERT_TRUE(waitFor([&] { return !screen.isLoadingMore(); }));
        settle();
    }
    static CGFloat messagesRowHeight(MessagePageViewController& screen, NSInteger row) {
        return screen.tableView()
            ->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0))
            .size.height;
    }
    static std::shared_ptr<UITableViewCell> messagesCell(MessagePageViewController& screen,
                                                         NSInteger row) {
        auto table = screen.tableView();
        table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0),
                                      UITableViewScrollPositionMiddle, false);
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    }
};

}  // namespace

TEST_F(MessagePageViewControllerTest, RefreshesFromNothingThenAsksByNotiIdAndShowsEveryKind) {
    makeNoticesForKestrel();
    auto screen = openMessages();
    // No cache: no rows at all, not even the load-more row, and nothing asked.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(proxy_->sentTo("getnoticelist").empty());
    EXPECT_EQ(screen->title(), "消息");

    refreshMessages(*screen);
    const auto& list = screen->noticeList();
    ASSERT_FALSE(list.empty());
    // The load-more row comes into sight and asks for the page before the last notice.
    messagesCell(*screen, NSInteger(list.size()));
    ASSERT_TRUE(waitFor([&] { return screen->noMoreData() && !screen->isLoadingMore(); }));
    auto sent = proxy_->sentTo("getnoticelist");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"v", "2"}}));
    std::set<int32_t> kinds;
    for (const auto& notice : list) kinds.insert(notice->notiType);
    EXPECT_EQ(kinds, (std::set<int32_t>{1, 2, 4, 5, 6, 7}));
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_GT(std::stoll(list[i - 1]->notiId), std::stoll(list[i]->notiId));
    // That page was empty: the end.
    EXPECT_EQ(sent[1].fields.at("bnid"), list.back()->notiId);

    // Rows: the kinds' heights, the comment kinds measured, and the load-more row.
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), NSInteger(list.size()) + 1);
    for (size_t row = 0; row < list.size(); ++row) {
        SCOPED_TRACE(list[row]->notiType);
        const CGFloat height = messagesRowHeight(*screen, NSInteger(row));
        switch (list[row]->notiType) {
            case 1:
            case 4:
                EXPECT_DOUBLE_EQ(height, 83);
                EXPECT_NE(std::dynamic_pointer_cast<CollectionNoticeCell>(
                              messagesCell(*screen, NSInteger(row))),
                          nullptr);
                break;
            case 5:
                EXPECT_DOUBLE_EQ(height, 50);
                EXPECT_NE(std::dynamic_pointer_cast<FollowNoticeCell>(
                              messagesCell(*screen, NSInteger(row))),
                          nullptr);
                break;
            default: {
                auto cell = std::dynamic_pointer_cast<CommentNoticeCell>(
                    messagesCell(*screen, NSInteger(row)));
                ASSERT_NE(cell, nullptr);
                EXPECT_GT(height, 50);
                EXPECT_DOUBLE_EQ(height, cell->getWrappedHeight());
            }
        }
    }
    EXPECT_DOUBLE_EQ(messagesRowHeight(*screen, NSInteger(list.size())), 83);

    // The next refresh asks for what is newer than the first notice; nothing new leaves
    // the list as it was.
    const std::string first = list.front()->notiId;
    const size_t count = list.size();
    refreshMessages(*screen);
    sent = proxy_->sentTo("getnoticelist");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].fields, (std::map<std::string, std::string>{{"anid", first}, {"v", "2"}}));
    EXPECT_EQ(screen->noticeList().size(), count);
}

TEST_F(MessagePageViewControllerTest, ACacheOfLessThanAPageAsksForNothingOlder) {
    struct Case {
        int cached;
        bool asksOlder;
    } cases[] = {{1, false}, {19, false}, {20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cached);
        proxy_->clearSent();
        auto manager = NoticeManager::sharedManager();
        manager->setNoticeList(messagesMadeUpNotices(c.cached, 1000));
        manager->setLocalNoticeCount(c.cached);
        proxy_->answerNext("getnoticelist", messagesReplyOf(Value::emptyArray()));
        auto screen = openMessages();
        EXPECT_EQ(screen->noMoreData(), !c.asksOlder);
        messagesCell(*screen, c.cached);  // the load-more row comes into sight
        advance(0.5);
        ASSERT_TRUE(waitFor([&] { return !screen->isLoadingMore(); }));
        auto sent = proxy_->sentTo("getnoticelist");
        ASSERT_EQ(sent.size(), c.asksOlder ? 1u : 0u);
        if (c.asksOlder) {
            EXPECT_EQ(sent[0].fields.at("bnid"), std::to_string(1000 - c.cached + 1));
        }
        EXPECT_TRUE(screen->noMoreData());
    }
}

TEST_F(MessagePageViewControllerTest, AnUnknownKindTakesARowOfHeightZero) {
    proxy_->setResponder([](const SentRequest& request) -> std::optional<DevServerProxy::Reply> {
        if (request.endpoint != "getnoticelist") return std::nullopt;
        if (request.fields.contains("bnid")) return messagesReplyOf(Value::emptyArray());
        Value creator = Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}});
        return messagesReplyOf(Value::array(
            {Value::dictionary({{"notiid", "502"}, {"notitype", "5"}, {"creator", creator}}),
             Value::dictionary({{"notiid", "501"}, {"notitype", "9"}, {"creator", creator}}),
             Value::dictionary({{"notiid", "500"}, {"notitype", "3"}, {"creator", creator}})}));
    });
    auto screen = openMessages();
    refreshMessages(*screen);
    ASSERT_EQ(screen->noticeList().size(), 3u);
    EXPECT_DOUBLE_EQ(messagesRowHeight(*screen, 0), 50);
    EXPECT_DOUBLE_EQ(messagesRowHeight(*screen, 1), 0);
    EXPECT_DOUBLE_EQ(messagesRowHeight(*screen, 2), 0);
    EXPECT_NE(std::dynamic_pointer_cast<FollowNoticeCell>(messagesCell(*screen, 1)), nullptr);
}

TEST_F(MessagePageViewControllerTest, AFailedPageBlanksTheRowAndARefreshLetsItPageAgain) {
    auto manager = NoticeManager::sharedManager();
    manager->setNoticeList(messagesMadeUpNotices(20, 1000));
    manager->setLocalNoticeCount(20);
    proxy_->refuseNext("getnoticelist", "翻页失败");
    auto screen = openMessages();
    messagesCell(*screen, 20);
    ASSERT_TRUE(waitFor([&] { return screen->noMoreData(); }));
    settle();
    EXPECT_TRUE(notices().empty());  // silent
    auto footer = std::dynamic_pointer_cast<LoadMoreTableViewCell>(messagesCell(*screen, 20));
    ASSERT_NE(footer, nullptr);
    auto circle = footer->circleLoadingView.lock();
    auto label = footer->centerTextLabel.lock();
    EXPECT_TRUE(!circle || circle->isHidden());
    EXPECT_TRUE(!label || label->isHidden() || label->text().empty());
    advance(1);
    EXPECT_EQ(proxy_->sentTo("getnoticelist").size(), 1u);  // no retry loop

    // A refresh that fails shows the text and keeps the end.
    proxy_->refuseNext("getnoticelist", "消息暂不可用");
    screen->onRefresh();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "消息暂不可用");
    EXPECT_TRUE(screen->noMoreData());
    advance(2.5);

    // A successful refresh (nothing new) lets the row page again.
    proxy_->answerNext("getnoticelist", messagesReplyOf(Value::emptyArray()));
    proxy_->answerNext("getnoticelist", messagesReplyOf(Value::emptyArray()));
    screen->onRefresh();
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getnoticelist").size() >= 4; }));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoadingMore() && screen->noMoreData(); }));
    auto sent = proxy_->sentTo("getnoticelist");
    EXPECT_EQ(sent[2].fields.at("anid"), "1000");
    EXPECT_EQ(sent[3].fields.at("bnid"), "981");
    EXPECT_EQ(screen->noticeList().size(), 20u);
}

TEST_F(MessagePageViewControllerTest, ARefreshAskedBeforeTheFirstAppearanceRunsAtIt) {
    auto screen = std::make_shared<MessagePageViewController>();
    screen->startRefresh();
    EXPECT_TRUE(screen->shouldRefresh());
    advance(0.5);
    EXPECT_TRUE(proxy_->sentTo("getnoticelist").empty());
    showRoot(screen);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return !proxy_->sentTo("getnoticelist").empty(); }));
    EXPECT_FALSE(screen->shouldRefresh());
}

TEST_F(MessagePageViewControllerTest, TheNewNoticeCountIsAskedAtMostEvery15Seconds) {
    auto screen = openMessages();
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getnoticecount").size() == 1; }));
    // The server answers in real time: the count is asked again only once the first answer
    // is in, whatever the clock says.
    ASSERT_TRUE(waitFor([&] { return !NoticeManager::sharedManager()->isGettingNotice(); }));
    auto reappear = [&] {
        navigation_->pushViewController(std::make_shared<UIViewController>(), false);
        settle();
        navigation_->popViewControllerAnimated(false);
        settle();
        advance(0.2);
    };
    reappear();
    advance(10);
    reappear();
    EXPECT_EQ(proxy_->sentTo("getnoticecount").size(), 1u);
    advance(5.5);
    reappear();
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getnoticecount").size() == 2; }));
}

TEST_F(MessagePageViewControllerTest, TapsOpenTheUserTheBookAndAOneCardPager) {
    makeNoticesForKestrel();
    auto screen = openMessages();
    refreshMessages(*screen);
    const auto& list = screen->noticeList();
    NSInteger collected = -1, commented = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->notiType == 1 && collected < 0) collected = NSInteger(i);
        if (list[i]->notiType == 2 && commented < 0) commented = NSInteger(i);
    }
    ASSERT_GE(collected, 0);
    ASSERT_GE(commented, 0);

    auto collection =
        std::dynamic_pointer_cast<CollectionNoticeCell>(messagesCell(*screen, collected));
    ASSERT_NE(collection, nullptr);
    screen->onTapAvatar(*collection);
    advance(1);
    auto userPage =
        std::dynamic_pointer_cast<UserInfoViewController>(navigation_->topViewController());
    ASSERT_NE(userPage, nullptr);
    EXPECT_EQ(userPage->user(), list[size_t(collected)]->creator);
    // It loads itself at its first appearance.
    ASSERT_TRUE(waitFor([&] { return !proxy_->sentTo("getuserinfoandbooklist").empty(); }));
    EXPECT_EQ(proxy_->sentTo("getuserinfoandbooklist")[0].fields.at("uid"),
              list[size_t(collected)]->creator->uid);
    navigation_->popViewControllerAnimated(false);
    settle();

    collection = std::dynamic_pointer_cast<CollectionNoticeCell>(messagesCell(*screen, collected));
    ASSERT_NE(collection, nullptr);
    screen->onTapBookName(*collection);
    advance(1);
    auto cardList =
        std::dynamic_pointer_cast<TagTextCardListViewController>(navigation_->topViewController());
    ASSERT_NE(cardList, nullptr);
    ASSERT_NE(cardList->book, nullptr);
    EXPECT_EQ(cardList->book->bookId, list[size_t(collected)]->book->bookId);
    navigation_->popViewControllerAnimated(false);
    settle();

    auto comment = std::dynamic_pointer_cast<CommentNoticeCell>(messagesCell(*screen, commented));
    ASSERT_NE(comment, nullptr);
    screen->onTapTextCard(*comment);
    advance(1);
    auto pager =
        std::dynamic_pointer_cast<DetailTextCardViewController>(navigation_->topViewController());
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->delegate(), std::static_pointer_cast<DetailTextCardListDelegate>(screen));
    EXPECT_TRUE(pager->forbiddenLoadMore);
    auto& cards = screen->detailTextCardListDele_textCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0], list[size_t(commented)]->textCard);
    EXPECT_EQ(screen->tmpSelectedCard(), list[size_t(commented)]->textCard);
}

TEST_F(MessagePageViewControllerTest, PictureOfKestrelsMessagesWithEveryKind) {
    makeNoticesForKestrel();
    auto screen = openMessages();
    refreshMessages(*screen);
    screen->tableView()->setContentOffset(CGPoint{0, -screen->tableView()->contentInset().top});
    settle();
    advance(3);  // avatars from the devserver
    settle();
    auto image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    writePicture(*image, "MessagePageViewController-messages-of-kestrel.png");

    // The end of the list: the older notices (the follow among them) over the blank
    // load-more row.
    auto table = screen->tableView();
    table->layoutIfNeeded();
    table->setContentOffset(
        CGPoint{0, std::max(0.0, table->contentSize().height - table->bounds().size.height)});
    settle();
    advance(3);
    settle();
    image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    writePicture(*image, "MessagePageViewController-messages-of-kestrel-end.png");
}
