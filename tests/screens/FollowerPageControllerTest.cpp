// Groups: requests (endpoint by function, "uid", the next page's "datetime"); the end
// ("- End -" for nobody, an empty next page ends paging, a refresh with users pages again);
// an outstanding next page (the footer scrolled away and back sends nothing); failures (the
// server's text or the default, rows kept); the picture of lin's readers.
#include <gtest/gtest.h>

#include "app/QVDatetimeKit.h"
#include "app/User.h"
#include "cards/FollowerCell.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "screens/FollowerPageController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

// A "userlist" reply of count made-up users, the newest follow first.
DevServerProxy::Reply followerPageOfUsers(int count, int firstUid = 100) {
    Value list = Value::emptyArray();
    for (int i = 0; i < count; ++i) {
        char when[32];
        std::snprintf(when, sizeof when, "2015-03-%02d 08:00:00", 28 - i);
        list.push_back(Value::dictionary({{"uid", std::to_string(firstUid + i)},
                                          {"username", "读者" + std::to_string(i + 1)},
                                          {"followdatetime", when}}));
    }
    return DevServerProxy::Reply::json(Value::dictionary({{"userlist", list}}));
}

class FollowerPageControllerTest : public ListScreenTest {
protected:
    // The list of user uid as the user page opens it, pushed and shown.
    std::shared_ptr<FollowerPageController> openFollowers(int64_t function,
                                                          const std::string& uid = "1") {
        auto screen = std::make_shared<FollowerPageController>();
        screen->function = function;
        screen->user = std::make_shared<User>();
        screen->user->uid = uid;
        screen->setTitle(function == 0 ? "读者" : "订阅");
        push(screen);
        return screen;
    }
    // Waits until the screen has had count requests answered and the table is laid out.
    // A request counts once it reaches the proxy, before its reply: the wait goes on
    // while the refresh or the next page it belongs to is outstanding.
    void waitForPages(FollowerPageController& screen, size_t count) {
        ASSERT_TRUE(waitFor([&] { return proxy_->sentTo(screen.endpoint()).size() >= count; }));
        ASSERT_TRUE(waitFor([&] { return !screen.isLoadingMore() && !isRefreshing(screen); }));
        advance(1.5);  // the refresh control's departure
    }
    static bool isRefreshing(const FollowerPageController& screen) {
        const auto& control = screen.qvRefreshControl();
        return control && control->state() == LineArtRefreshBase::kStateRefreshing;
    }
    static std::vector<std::string> followerNames(FollowerPageController& screen) {
        std::vector<std::string> names;
        for (const auto& user : screen.userList()) names.push_back(user->userName);
        return names;
    }
    static std::shared_ptr<LoadMoreTableViewCell> followerFooter(FollowerPageController& screen) {
        auto table = screen.tableView();
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<LoadMoreTableViewCell>(table->cellForRowAtIndexPath(
            NSIndexPath::indexPathForRow(NSInteger(screen.userList().size()), 0)));
    }
    static std::string footerText(FollowerPageController& screen) {
        auto footer = followerFooter(screen);
        if (!footer) return "(not shown)";
        auto label = footer->centerTextLabel.lock();
        return label && !label->isHidden() ? label->text() : "";
    }
    void scrollTo(FollowerPageController& screen, double y) {
        screen.tableView()->setContentOffset(CGPoint{0, y});
        settle();
    }
};

}  // namespace

TEST_F(FollowerPageControllerTest, ListsReadersOrWritersByFunctionAndPagesByFollowTime) {
    struct Case {
        const char* name;
        int64_t function;
        const char* endpoint;
        std::vector<std::string> names;  // newest follow first
    } cases[] = {
        {"lin's readers", 0, "getfollowers", {"Orion", "南风", "Kestrel"}},
        {"lin's subscriptions", 1, "getwriters", {"南风", "Kestrel"}},
        {"any other function reads subscriptions", 7, "getwriters", {"南风", "Kestrel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy_->clearSent();
        auto screen = openFollowers(c.function);
        EXPECT_EQ(screen->endpoint(), std::string(c.endpoint));
        // The first page at the first appearance; its footer asks for the next one, which
        // comes back empty and ends the list.
        waitForPages(*screen, 2);
        EXPECT_EQ(followerNames(*screen), c.names);
        auto sent = proxy_->sentTo(c.endpoint);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"uid", "1"}, {"v", "2"}}));
        const auto& last = *screen->userList().back();
        ASSERT_TRUE(last.followDatetime.has_value());
        EXPECT_EQ(sent[1].fields.at("uid"), "1");
        EXPECT_EQ(sent[1].fields.at("datetime"),
                  QVDatetimeKit::sharedDateFormatter().stringFromDate(*last.followDatetime));
        EXPECT_TRUE(screen->noMoreData());
        EXPECT_EQ(footerText(*screen), "- End -");
        EXPECT_EQ(proxy_->sent().size(), 2u);  // nothing further
        // Rows: users 60 high, the footer 80.
        auto table = screen->tableView();
        EXPECT_EQ(table->numberOfRowsInSection(0), NSInteger(c.names.size()) + 1);
        EXPECT_DOUBLE_EQ(
            table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height, 60);
        EXPECT_DOUBLE_EQ(
            table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(c.names.size()), 0))
                .size.height,
            80);
        navigation_->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(FollowerPageControllerTest, NobodyShowsTheEndAndARefreshWithUsersPagesAgain) {
    proxy_->answerNext("getfollowers", DevServerProxy::Reply::json(
                                           Value::dictionary({{"userlist", Value::emptyArray()}})));
    auto screen = openFollowers(0);
    waitForPages(*screen, 1);
    EXPECT_TRUE(screen->userList().empty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(footerText(*screen), "- End -");
    advance(1);
    EXPECT_EQ(proxy_->sent().size(), 1u);

    // New readers came: the refresh reads the end from its own page, so the list pages on.
    screen->onRefresh();
    waitForPages(*screen, 3);
    EXPECT_EQ(followerNames(*screen), (std::vector<std::string>{"Orion", "南风", "Kestrel"}));
    EXPECT_TRUE(screen->noMoreData());  // the next page was empty again
    EXPECT_TRUE(proxy_->sentTo("getfollowers")[2].fields.contains("datetime"));
}

TEST_F(FollowerPageControllerTest, TheFooterScrolledAwayAndBackSendsNoSecondNextPage) {
    proxy_->answerNext("getfollowers", followerPageOfUsers(20));
    proxy_->answerNext("getfollowers", followerPageOfUsers(0));
    auto screen = openFollowers(0);
    waitForPages(*screen, 1);
    ASSERT_EQ(screen->userList().size(), 20u);
    EXPECT_EQ(footerText(*screen), "(not shown)");  // 20 rows fill the screen
    EXPECT_EQ(proxy_->sentTo("getfollowers").size(), 1u);

    proxy_->holdReplies(true);
    const double bottom = 20 * 60 + 80 - 667;
    scrollTo(*screen, bottom);
    ASSERT_TRUE(proxy_->waitForSent(2));
    EXPECT_TRUE(screen->isLoadingMore());
    scrollTo(*screen, 0);
    scrollTo(*screen, bottom);
    scrollTo(*screen, 0);
    scrollTo(*screen, bottom);
    advance(0.5);
    EXPECT_EQ(proxy_->sentTo("getfollowers").size(), 2u);
    EXPECT_EQ(proxy_->sentTo("getfollowers")[1].fields.at("datetime"), "2015-03-09 08:00:00");

    proxy_->holdReplies(false);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoadingMore(); }));
    // The empty page ends the list, with every user once.
    EXPECT_EQ(screen->userList().size(), 20u);
    EXPECT_TRUE(screen->noMoreData());
}

TEST_F(FollowerPageControllerTest, FailuresShowTheTextAndKeepTheRows) {
    auto screen = openFollowers(0);
    waitForPages(*screen, 2);
    ASSERT_EQ(screen->userList().size(), 3u);

    struct Case {
        const char* name;
        DevServerProxy::Reply reply;
        const char* text;
    } cases[] = {
        {"refused with a message",
         DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "读者列表暂不可用"}}), 400),
         "读者列表暂不可用"},
        {"400 without a message", DevServerProxy::Reply::json(Value::emptyDictionary(), 400),
         "sorry,请重试 :("},
        {"server error",
         DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "内部"}}), 500),
         "sorry,请重试 :("},
        {"a reply that is no JSON object", DevServerProxy::Reply{.body = "[]"}, "sorry,请重试 :("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy_->answerNext("getfollowers", c.reply);
        screen->onRefresh();
        ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
        EXPECT_EQ(notices().back(), c.text);
        EXPECT_EQ(followerNames(*screen), (std::vector<std::string>{"Orion", "南风", "Kestrel"}));
        advance(2.5);  // the notification goes after 2 s
        EXPECT_TRUE(notices().empty());
    }

    // A failed next page: the same text, the rows unchanged, and the list not ended.
    proxy_->answerNext("getfollowers", followerPageOfUsers(3));
    proxy_->refuseNext("getfollowers", "翻页失败");
    screen->onRefresh();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "翻页失败");
    EXPECT_EQ(followerNames(*screen), (std::vector<std::string>{"读者1", "读者2", "读者3"}));
    EXPECT_FALSE(screen->noMoreData());
    EXPECT_FALSE(screen->isLoadingMore());
}

TEST_F(FollowerPageControllerTest, PictureOfLinsReaders) {
    auto screen = openFollowers(0);
    waitForPages(*screen, 2);
    // The avatars come from the devserver through the image loader.
    auto table = screen->tableView();
    ASSERT_TRUE(waitFor([&] {
        for (NSInteger row = 0; row < 3; ++row) {
            auto cell = std::dynamic_pointer_cast<FollowerCell>(
                table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            auto avatar = cell ? cell->avatarImageView.lock() : nullptr;
            if (!avatar || !avatar->image()) return false;
        }
        return true;
    }));
    settle();
    auto image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    writePicture(*image, "FollowerPageController-readers-of-lin.png");
}

TEST_F(FollowerPageControllerTest, ARowOpensItsUsersPage) {
    auto screen = openFollowers(0);
    waitForPages(*screen, 2);
    auto table = screen->tableView();
    table->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<FollowerCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_NE(row, nullptr);
    proxy_->clearSent();
    screen->onTapCell(*row);
    advance(1);
    auto page = std::dynamic_pointer_cast<UserInfoViewController>(navigation_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->user(), screen->userList()[1]);
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getuserinfoandbooklist").size() == 1; }));
    EXPECT_EQ(proxy_->sentTo("getuserinfoandbooklist")[0].fields.at("uid"),
              screen->userList()[1]->uid);
}
