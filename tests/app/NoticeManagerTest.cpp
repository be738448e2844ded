// Groups: the table `noti` in Documents/"local.db" (its statement, rows, reads newest first,
// the store empty until read); the memory list (insert at the front, append, duplicates
// kept); the bound of 60 (trim on insert, appends refused when full); clearing; polling the
// new-notice count against a loopback server on the virtual clock (one request in flight,
// 15 s apart, the parameters, totals, the notification, failures); a background writer
// against main-thread readers (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "app/AppSettings.h"
#include "app/Notice.h"
#include "app/NoticeManager.h"
#include "app/SystemConfigManager.h"
#include "db/SLDatabase.h"
#include "db/SLResultSet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "tests/app/AppLogOn.h"
#include "tests/app/LocalCacheTestSupport.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Notices = NoticeManager::Notices;
using localcache::databasePath;
using localcache::idRange;

class NoticeManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        previousServer_ =
            AppSettings::setString(AppSettings::kServerBaseURL, server_.url("/vesk/"));
        device_.restart();  // a run whose server client is made for the loopback server
        notices_ = NoticeManager::sharedManager();
        clock_.settle();  // the table is created
    }
    void TearDown() override {
        clock_.settle();
        if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_.get());
        AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }

    static std::shared_ptr<Notice> notice(std::string_view notiId) {
        auto n = std::make_shared<Notice>();
        Value dictionary = Value::dictionary({{"notitype", "2"}, {"content", "好诗"}});
        if (!notiId.empty()) dictionary.set("notiid", std::string(notiId));
        n->fillDataWithDictionary(dictionary);
        return n;
    }
    // Notices with ids from first down by one: newest first, as the server sends them.
    static Notices notices(int64_t first, int count) {
        Notices list;
        for (int i = 0; i < count; ++i) list.push_back(notice(std::to_string(first - i)));
        return list;
    }
    static std::vector<std::string> ids(const Notices& list) {
        return localcache::idsOf(list, &Notice::notiId);
    }
    // The stored ids, largest first; waits for queued work first.
    std::vector<std::string> storedIds() {
        clock_.settle();
        auto db = SLDatabase::databaseWithPath(databasePath());
        EXPECT_TRUE(db->open());
        std::vector<std::string> out;
        auto set = db->executeQuery("select notiid from noti order by notiid DESC");
        while (set && set->next()) out.push_back(std::to_string(set->longLongIntForColumnIndex(0)));
        return out;
    }
    Notices readBack() {
        return localcache::readBack<Notices>(
            clock_, [&](auto completion) { notices_->readNoticeListFromLocal(completion); });
    }

    // ---- Polling against the loopback server.

    // Answers "getnoticecount" with {"noticount": count} (a string, as the server sends it).
    void answerCount(int count, int status = 200) {
        server_.setReply("/vesk/getnoticecount",
                         TestHTTPServer::Reply::json(
                             R"({"noticount":")" + std::to_string(count) + R"("})", status));
    }
    // The parameters of the count request number i.
    std::map<std::string, std::string> countQuery(size_t i) {
        std::map<std::string, std::string> out;
        const auto requests = server_.requests();
        if (i >= requests.size()) return out;
        std::string_view query = requests[i].query;
        while (!query.empty()) {
            const size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            const size_t eq = pair.find('=');
            std::string value(pair.substr(eq == std::string_view::npos ? pair.size() : eq + 1));
            std::replace(value.begin(), value.end(), '+', ' ');
            out[std::string(pair.substr(0, eq))] =
                NSString::stringByRemovingPercentEncoding(value).value_or(value);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
        return out;
    }
    // Asks for the count and, when a request went out, waits until it has been answered.
    // Answers the totals the completion received (empty when it was not called).
    std::vector<int32_t> poll() {
        auto totals = std::make_shared<std::vector<int32_t>>();
        const size_t before = server_.requestCount();
        notices_->doRequestNewNoticeCountWithCompletion([totals](int32_t total) {
            EXPECT_TRUE(NSThread::isMainThread());
            totals->push_back(total);
        });
        if (notices_->isGettingNotice()) {
            EXPECT_TRUE(clock_.runUntil([&] { return !notices_->isGettingNotice(); }));
            EXPECT_EQ(server_.requestCount(), before + 1);
        }
        clock_.settle();
        return *totals;
    }
    void countPosts() {
        observer_ = std::make_shared<int>(0);
        NSNotificationCenter::defaultCenter()->addObserver(
            observer_.get(),
            [this](const NSNotification&) {
                EXPECT_TRUE(NSThread::isMainThread());
                ++posts_;
            },
            NoticeManager::kGotNewNoticeNotification);
    }

    TestHTTPServer server_;
    std::optional<std::string> previousServer_;
    TemporaryDevice device_;
    std::shared_ptr<NoticeManager> notices_;
    std::shared_ptr<int> observer_;
    int posts_ = 0;
};

}  // namespace

TEST_F(NoticeManagerTest, KeepsNoticesInTheNotiTableAndReadsThemNewestFirst) {
    auto db = SLDatabase::databaseWithPath(databasePath());
    ASSERT_TRUE(db->open());
    auto schema = db->executeQuery("select sql from sqlite_master where name = 'noti'");
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumnIndex(0),
              "CREATE TABLE noti (notiid INT UNSIGNED NOT NULL, json varchar(3000) DEFAULT NULL)");
    db->close();

    Notices older = notices(40, 3), newer = notices(90, 2);
    notices_->appendNoticeList(older);
    notices_->insertNoticeList(newer);
    EXPECT_EQ(ids(notices_->noticeList()),
              (std::vector<std::string>{"90", "89", "40", "39", "38"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"90", "89", "40", "39", "38"}));

    device_.restart();  // a new run: the shared store starts empty
    notices_ = NoticeManager::sharedManager();
    EXPECT_TRUE(notices_->noticeList().empty());
    EXPECT_EQ(notices_->localNoticeCount(), 0);

    const Notices read = readBack();
    EXPECT_EQ(ids(read), (std::vector<std::string>{"90", "89", "40", "39", "38"}));
    EXPECT_EQ(ids(notices_->noticeList()), ids(read));
    EXPECT_EQ(notices_->localNoticeCount(), 5);
    EXPECT_EQ(read[0]->content, "好诗");
    EXPECT_EQ(read[0]->notiType, 2);
}

TEST_F(NoticeManagerTest, WritersShapeTheListAndKeepDuplicates) {
    Notices first = notices(10, 2);
    notices_->insertNoticeList(first);
    Notices newer = {notice("12"), notice("11"), notice("10")};
    notices_->insertNoticeList(newer);
    EXPECT_EQ(ids(notices_->noticeList()), (std::vector<std::string>{"12", "11", "10", "10", "9"}));
    EXPECT_FALSE(newer[0]->json.empty()) << "insert stores the text and leaves it";

    Notices older = {notice("5"), notice("5")};
    notices_->appendNoticeList(older);
    EXPECT_EQ(notices_->noticeList().size(), 7u);
    EXPECT_TRUE(older[0]->json.empty()) << "append hands the text over to the table";
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"12", "11", "10", "10", "9", "5", "5"}));

    Notices empty;
    notices_->insertNoticeList(empty);
    notices_->appendNoticeList(empty);
    EXPECT_EQ(notices_->noticeList().size(), 7u);
    EXPECT_EQ(notices_->localNoticeCount(), 7);
}

// The bound of 60: 58 stored and 5 newer make 63, so the rows older than the 60th notice of
// the memory list go. The ids lie beyond 32 bits, where a 32-bit trim value would keep rows
// it must delete.
TEST_F(NoticeManagerTest, InsertTrimsTheTableToTheNewestSixty) {
    const int64_t base = 7000000000;
    Notices stored = notices(base, 58);
    notices_->appendNoticeList(stored);
    ASSERT_EQ(notices_->localNoticeCount(), 58);

    Notices newer = notices(base + 5, 5);
    notices_->insertNoticeList(newer);
    EXPECT_EQ(notices_->noticeList().size(), 63u);
    EXPECT_EQ(notices_->localNoticeCount(), 60);
    // The 60th notice in memory is base - 54; everything older is gone.
    std::vector<std::string> expected = idRange(base + 5, 5);
    const auto rest = idRange(base, 55);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(storedIds(), expected);
}

TEST_F(NoticeManagerTest, AppendsStopReachingTheTableAtSixty) {
    Notices first = notices(1000, 60);
    notices_->appendNoticeList(first);
    EXPECT_EQ(notices_->localNoticeCount(), 60);
    Notices more = notices(940, 4);
    notices_->appendNoticeList(more);
    EXPECT_EQ(notices_->noticeList().size(), 64u);
    EXPECT_EQ(notices_->localNoticeCount(), 60);
    EXPECT_EQ(storedIds().size(), 60u);
    EXPECT_FALSE(more[0]->json.empty()) << "notices not stored keep their JSON";
}

TEST_F(NoticeManagerTest, ClearDataEmptiesListTableAndCount) {
    Notices list = notices(50, 6);
    notices_->insertNoticeList(list);
    ASSERT_EQ(storedIds().size(), 6u);
    notices_->clearData();
    EXPECT_TRUE(notices_->noticeList().empty());
    EXPECT_EQ(notices_->localNoticeCount(), 0);
    EXPECT_TRUE(storedIds().empty());
    EXPECT_TRUE(readBack().empty());
}

// Two calls 10 s apart send one request; a call 16 s after the first sends another. Replies of
// 2, 0 and 3 give totals 2, 2 and 5, with a notification for each positive one.
TEST_F(NoticeManagerTest, PollsAtMostEveryFifteenSecondsAndAddsUpTheCounts) {
    countPosts();
    answerCount(2);
    EXPECT_EQ(poll(), std::vector<int32_t>{2});
    EXPECT_EQ(posts_, 1);

    clock_.advanceBy(10);
    EXPECT_TRUE(poll().empty()) << "too soon: no request, no completion";
    EXPECT_EQ(server_.requestCount(), 1u);

    clock_.advanceBy(6);
    answerCount(0);
    EXPECT_EQ(poll(), std::vector<int32_t>{2}) << "a zero still calls back with the total";
    EXPECT_EQ(posts_, 1) << "and posts nothing";

    clock_.advanceBy(14.5);
    EXPECT_TRUE(poll().empty());
    clock_.advanceBy(0.5);
    answerCount(3);
    EXPECT_EQ(poll(), std::vector<int32_t>{5});
    EXPECT_EQ(posts_, 2);
    EXPECT_EQ(notices_->newNoticeCount(), 5);
    EXPECT_EQ(server_.requestCount(), 3u);

    notices_->setNewNoticeZero();
    EXPECT_EQ(notices_->newNoticeCount(), 0);
}

// While a request is under way no other starts, however much time passes; once it has
// answered, the next one may start.
TEST_F(NoticeManagerTest, KeepsOneCountRequestInFlight) {
    TestHTTPServer::Reply held = TestHTTPServer::Reply::json(R"({"noticount":"1"})");
    held.holdHead = true;
    server_.setReply("/vesk/getnoticecount", held);

    int completions = 0;
    notices_->doRequestNewNoticeCountWithCompletion([&](int32_t) { ++completions; });
    ASSERT_TRUE(server_.waitForRequestCount(1));
    for (int i = 0; i < 3; ++i) {
        clock_.advanceBy(16);
        notices_->doRequestNewNoticeCountWithCompletion([&](int32_t) { ++completions; });
        EXPECT_TRUE(notices_->isGettingNotice());
    }
    server_.releaseHeldReplies();
    ASSERT_TRUE(clock_.runUntil([&] { return !notices_->isGettingNotice(); }));
    clock_.settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server_.requestCount(), 1u);

    answerCount(1);
    EXPECT_EQ(poll(), std::vector<int32_t>{2}) << "the last start was 48 s ago";
    EXPECT_EQ(server_.requestCount(), 2u);
}

// A failed request is logged, calls nothing back, and still holds the next start back until
// 15 s after it began.
TEST_F(NoticeManagerTest, AFailedCountRequestIsLoggedAndPollingGoesOn) {
    countPosts();
    AppLogOn appLog;
    LogCapture log;
    answerCount(4, 500);
    EXPECT_TRUE(poll().empty());
    EXPECT_TRUE(log.contains("获取notice count失败："));
    EXPECT_EQ(notices_->newNoticeCount(), 0);
    EXPECT_EQ(posts_, 0);

    clock_.advanceBy(10);
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(server_.requestCount(), 1u);
    clock_.advanceBy(5);
    answerCount(4);
    EXPECT_EQ(poll(), std::vector<int32_t>{4});
}

// "anid" names the newest notice held; with none, or a newest one without an id, the request
// counts from the stored first-run time instead.
TEST_F(NoticeManagerTest, CountsFromTheNewestNoticeOrFromTheStoredTime) {
    const std::string since = SystemConfigManager::sharedManager()
                                  ->getConfig(SystemConfigManager::kLCNTime)
                                  .value_or(Value())
                                  .stringValue();
    ASSERT_EQ(since.size(), 19u) << "yyyy-MM-dd HH:mm:ss";

    struct Case {
        const char* name;
        std::vector<std::string> list;  // ids, newest first; "" for a notice without one
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {.name = "empty list", .list = {}, .expected = {{"datetime", since}, {"v", "2"}}},
        {.name = "newest has an id",
         .list = {"88", "87"},
         .expected = {{"anid", "88"}, {"v", "2"}}},
        {.name = "newest without an id",
         .list = {"", "87"},
         .expected = {{"datetime", since}, {"v", "2"}}},
    };
    answerCount(0);
    size_t request = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices_->clearData();
        Notices list;
        for (const std::string& id : c.list) list.push_back(notice(id));
        notices_->appendNoticeList(list);
        clock_.advanceBy(15);
        poll();
        EXPECT_EQ(countQuery(request++), c.expected);
    }
}

// A call from another thread is handed to the main thread, where the reply is delivered.
TEST_F(NoticeManagerTest, CallsFromOtherThreadsAnswerOnTheMainThread) {
    answerCount(1);
    std::atomic<int32_t> total{-1};
    DispatchQueue::global()->async([notices = notices_, &total] {
        notices->doRequestNewNoticeCountWithCompletion([&total](int32_t t) {
            EXPECT_TRUE(NSThread::isMainThread());
            total = t;
        });
    });
    ASSERT_TRUE(clock_.runUntil([&] { return total.load() >= 0; }));
    EXPECT_EQ(total.load(), 1);
}

// The notice screen parses replies on a global queue while the main thread shows the list.
TEST_F(NoticeManagerTest, BackgroundWritersAndMainThreadReadersDoNotRace) {
    constexpr int kRounds = 30;
    std::atomic<bool> done{false};
    DispatchQueue::global()->async([&, store = notices_] {
        for (int round = 0; round < kRounds; ++round) {
            Notices page = notices(100000 + round * 10, 5);
            if (round % 2 == 0)
                store->insertNoticeList(page);
            else
                store->appendNoticeList(page);
        }
        done = true;
    });
    size_t seen = 0;
    ASSERT_TRUE(clock_.runUntil([&] {
        for (const auto& n : notices_->noticeList()) seen += n->notiId.size();
        return done.load();
    }));
    clock_.settle();
    EXPECT_EQ(notices_->noticeList().size(), size_t(kRounds * 5));
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(notices_->localNoticeCount(), 60);
}
