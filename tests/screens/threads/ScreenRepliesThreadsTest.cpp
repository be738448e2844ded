// Server replies reaching two screens while the main thread reads their lists (this suite also
// runs under ThreadSanitizer). The messages screen parses each "getnoticelist" reply on a
// global queue and hands the notices to NoticeManager on the main queue, whose list its table
// reads; the user page's "getuserinfoandbooklist" replies are parsed on the network client's
// processing queue and refill the own user and books on the main queue, where its grid reads
// them and the account saves them. Each test scrolls and lays out the list on every turn of
// the main loop while replies are in flight, then checks the list the replies built.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/Notice.h"
#include "app/NoticeManager.h"
#include "app/User.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UITableView.h"
#include "screens/MessagePageViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"

namespace {

constexpr int kNewestNotice = 4000;
constexpr int kFirstPage = 30;    // notices of the first refresh
constexpr int kOlderPage = 20;    // notices of each older page
constexpr int kOlderPages = 6;    // then an empty page ends the list
constexpr int kNewerNotices = 4;  // notices of each later refresh
constexpr int kRefreshes = 4;
constexpr int kBooks = 40;

int threadsFieldNumber(const SentRequest& request, const char* key) {
    auto found = request.fields.find(key);
    if (found == request.fields.end()) return -1;
    int value = -1;
    std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
    return value;
}

// A notice of every kind the messages screen shows, by its id.
Value threadsNotice(int id) {
    const int kinds[] = {2, 5, 1, 7, 6, 4};
    const int kind = kinds[id % 6];
    Value notice = Value::dictionary({
        {"notiid", std::to_string(id)},
        {"notitype", std::to_string(kind)},
        {"noti_datetime", "2015-03-28 08:00:00"},
        {"creator", Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}})},
        {"textcard", Value::dictionary({{"textcardid", std::to_string(100 + id % 9)},
                                        {"content", "读到这里忽然很想家，窗外的雨一直下。"},
                                        {"type", "vkv_0_0_0_0"}})},
    });
    if (kind == 2 || kind == 7)
        notice.set("content", "好一个坐看云起。第" + std::to_string(id) + "条");
    if (kind == 1)
        notice.set("collectbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}}));
    return notice;
}

// Notices from first down to last, both included; none when last is above first.
DevServerProxy::Reply threadsNotices(int first, int last) {
    Value list = Value::emptyArray();
    for (int id = first; id >= last; --id) list.push_back(threadsNotice(id));
    return DevServerProxy::Reply::json(Value::dictionary({{"noticelist", list}}));
}

class ScreenRepliesThreadsTest : public ListScreenTest {
protected:
    // Runs the main loop until done holds, scrolling the list by about a screen's height on
    // every turn (back to the top after its end) and laying it out, so that rows are read while
    // replies are parsed.
    bool scrollUntil(UIScrollView& list, const std::function<bool()>& done) {
        return waitFor(
            [&] {
                const CGFloat bottom = list.contentSize().height - list.bounds().size.height;
                CGPoint offset = list.contentOffset();
                offset.y = offset.y >= bottom ? 0 : std::min(offset.y + 600, bottom);
                list.setContentOffset(offset);
                list.layoutIfNeeded();
                return done();
            },
            60);
    }
};

}  // namespace

TEST_F(ScreenRepliesThreadsTest, NoticesParsedOffTheMainThreadReachTheTableInOrder) {
    // The server: the newest notices for a refresh without "anid", a few newer ones
    // otherwise; a page of older ones below "bnid", none below `oldest`.
    const int oldest = kNewestNotice - kFirstPage - kOlderPage * kOlderPages + 1;
    auto newest = std::make_shared<int>(kNewestNotice);  // on the proxy's thread only
    proxy_->setResponder(
        [newest, oldest](const SentRequest& r) -> std::optional<DevServerProxy::Reply> {
            if (r.endpoint != "getnoticelist") return std::nullopt;
            if (const int below = threadsFieldNumber(r, "bnid"); below >= 0)
                return threadsNotices(below - 1, std::max(below - kOlderPage, oldest));
            if (threadsFieldNumber(r, "anid") < 0)
                return threadsNotices(kNewestNotice, kNewestNotice - kFirstPage + 1);
            *newest += kNewerNotices;
            return threadsNotices(*newest, *newest - kNewerNotices + 1);
        });
    auto screen = std::make_shared<MessagePageViewController>();
    showRoot(screen);
    advance(0.5);
    auto table = screen->tableView();

    // Each refresh's reply lands while the table is read; the footer asks for older pages as
    // the scrolling shows it, one at a time, until the empty page.
    for (int refresh = 0; refresh < kRefreshes; ++refresh) {
        SCOPED_TRACE(refresh);
        const size_t before = screen->noticeList().size();
        screen->onRefresh();
        ASSERT_TRUE(scrollUntil(*table, [&] {
            return !screen->isRefreshing() && screen->noticeList().size() > before;
        }));
    }
    ASSERT_TRUE(
        scrollUntil(*table, [&] { return screen->noMoreData() && !screen->isLoadingMore(); }));

    // Every notice once, newest first, from the last refresh's down to the oldest page's.
    const auto& list = screen->noticeList();
    const int expectedNewest = kNewestNotice + kNewerNotices * (kRefreshes - 1);
    ASSERT_EQ(list.size(), size_t(expectedNewest - oldest + 1));
    for (size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(list[i]->notiId, std::to_string(expectedNewest - int(i))) << "row " << i;
    EXPECT_EQ(table->numberOfRowsInSection(0), NSInteger(list.size()) + 1);
}

TEST_F(ScreenRepliesThreadsTest, OwnPageRepliesRefillTheUserAndBooksTheGridReads) {
    // Each reply renames lin and gives kBooks books named after the reply's number.
    auto replies = std::make_shared<int>(0);  // on the proxy's thread only
    proxy_->setResponder([replies](const SentRequest& r) -> std::optional<DevServerProxy::Reply> {
        if (r.endpoint != "getuserinfoandbooklist") return std::nullopt;
        const std::string round = std::to_string(++*replies);
        Value books = Value::emptyArray();
        for (int i = 0; i < kBooks; ++i)
            books.push_back(
                Value::dictionary({{"bookid", std::to_string(100 + i)},
                                   {"bookname", "文集" + round + "-" + std::to_string(i)},
                                   {"cardcnt", std::to_string(i)}}));
        return DevServerProxy::Reply::json(Value::dictionary(
            {{"user", Value::dictionary({{"uid", "1"}, {"username", "林间" + round}})},
             {"booklist", books}}));
    });
    auto account = AccountManager::sharedAccountManager();
    const auto me = account->mySelf();
    auto page = std::make_shared<UserInfoViewController>();
    page->setUser(me);
    page->setBooksToOwnBooks();
    page->setIsHomePage(true);
    showRoot(page);
    advance(1);
    auto grid = page->mainCollectionView.lock();
    ASSERT_TRUE(grid);

    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
        SCOPED_TRACE(refresh);
        const std::string name = "林间" + std::to_string(refresh);
        page->onRefresh();
        ASSERT_TRUE(scrollUntil(*grid, [&] { return me->userName == name; }));
        // The page's user is the account's one object, refilled in place.
        EXPECT_EQ(page->user(), me);
        const auto& books = account->myBooks();
        ASSERT_EQ(books.size(), size_t(kBooks));
        EXPECT_EQ(books.back()->bookName,
                  "文集" + std::to_string(refresh) + "-" + std::to_string(kBooks - 1));
    }
}
