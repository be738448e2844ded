// Groups: the database file (tables, legacy file, damaged file); storing (outcomes,
// eviction, over-long events, one transaction per waiting group); batches (size, order,
// continuation by n, failures and retries, launch after a crash); user and configuration
// rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

std::string documents(std::string_view file) {
    return stringByAppendingPathComponent(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).front(),
        file);
}

// Reads through a connection of its own, so it sees what the store has committed, not a count the
// store keeps. Columns are joined with "|" and SQL nulls become NULL, so status 1 with send_count
// 3 reads "1|3". A failed open gives an empty list, which shows up as a mismatch in the caller's
// comparison.
std::vector<std::string> sqlRows(const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open(documents(LMStatStore::kFileName).c_str(), &db) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* context, int columns, char** values, char**) {
                std::string row;
                for (int i = 0; i < columns; ++i)
                    row += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
                static_cast<std::vector<std::string>*>(context)->push_back(row);
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

std::shared_ptr<LMStatCustomEvent> customEvent(std::string id, uint32_t ts) {
    auto event = std::make_shared<LMStatCustomEvent>();
    event->eventID = std::move(id);
    event->ts = ts;
    return event;
}

class LMStatStoreTest : public VirtualTimeTest {
protected:
    LMStatStore& store() { return *LMStatStore::getInstance(); }
    // The empty block runs after the blocks queued before it, which is how a test waits for
    // storeEvent() and its like. Work that those blocks queue in turn may still be waiting.
    void drain() {
        store().taskQueue()->sync([] {});
    }
    // The outcome starts as Failed, so a callback that never ran reads as a failure. The callback
    // writes to a local by reference, so the drain has to come before the return.
    LMStatStore::Outcome storeAndWait(std::shared_ptr<LMStatEvent> event) {
        LMStatStore::Outcome outcome = LMStatStore::Outcome::Failed;
        store().storeEvent(std::move(event), [&](LMStatStore::Outcome o) { outcome = o; });
        drain();
        return outcome;
    }
    // Gives each event its own second: storeMany(50) makes e0 to e49 at 1000 to 1049, so the
    // oldest is known.
    void storeMany(int count, uint32_t firstTs = 1000) {
        for (int i = 0; i < count; ++i)
            store().storeEvent(customEvent("e" + std::to_string(i), firstTs + i), nullptr);
        drain();
    }
    // A sender whose answer the test chooses; it records each batch's size.
    void connectSender(bool delivers) {
        store().setSender(
            [this, delivers](std::vector<std::string> texts, std::function<void(bool)> done) {
                batches_.push_back(texts.size());
                if (!texts.empty()) firstTexts_.push_back(texts.front());
                done(delivers);
            });
    }
    void sendAndSettle(int32_t n) {
        store().sendCachedEvents(n);
        for (int i = 0; i < 20; ++i) drain();  // continuations queue further work
    }

    TemporaryDevice device_;
    std::vector<size_t> batches_;
    std::vector<std::string> firstTexts_;
};

}  // namespace

TEST_F(LMStatStoreTest, MakesItsTablesAndTakesTheLegacyFile) {
    store().launch();
    drain();
    // SQLite keeps the text of each CREATE statement, so this also fixes the column order and the
    // primary keys. sqlite_sequence is left out because SQLite makes it itself for AUTOINCREMENT.
    EXPECT_EQ(
        sqlRows("select sql from sqlite_master where type='table' and name!='sqlite_sequence' "
                "order by rowid"),
        (std::vector<std::string>{
            "CREATE TABLE events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content "
            "TEXT, status INTEGER, send_count INTEGER, ts INTEGER)",
            "CREATE TABLE user(uid TEXT, user_type INTEGER, app_ver TEXT, ts INTEGER, PRIMARY "
            "KEY(uid))",
            "CREATE TABLE config(type INTEGER, content TEXT, md5sum TEXT, version INTEGER, "
            "PRIMARY KEY(type))"}));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("LMSTAT_SDK_DB_VER"), 1);

    // The copy is taken at 2 rows and the current file then grows to 5, so finding 2 after the
    // restart shows that the legacy file replaced the current one; merging would give 7.
    storeMany(2);
    ASSERT_TRUE(NSFileManager::defaultManager()->copyItemAtPath(
        documents(LMStatStore::kFileName), documents(LMStatStore::kLegacyFileName)));
    storeMany(3);
    EXPECT_EQ(store().getStoredEventsNum(), 5u);
    device_.restart();
    EXPECT_EQ(store().getStoredEventsNum(), 2u);  // the legacy file's rows
    EXPECT_FALSE(
        NSFileManager::defaultManager()->fileExistsAtPath(documents(LMStatStore::kLegacyFileName)));
}

TEST_F(LMStatStoreTest, EvictionTakesTheWholeOldestSecondAndRecounts) {
    LMStatConfig::getInstance()->setMaxStoreEventCount(3);
    store().storeEvent(customEvent("a", 100), nullptr);
    store().storeEvent(customEvent("b", 100), nullptr);
    store().storeEvent(customEvent("c", 101), nullptr);
    drain();
    EXPECT_EQ(store().storedEventCount(), 3u);
    // The store is full at 3, so room is made by deleting every row of the oldest second, 100.
    // That takes both a and b, and with d added 101 and 102 remain.
    EXPECT_EQ(storeAndWait(customEvent("d", 102)), LMStatStore::Outcome::Stored);
    EXPECT_EQ(sqlRows("select ts from events order by ts"),
              (std::vector<std::string>{"101", "102"}));
    // Taking off just one for the eviction would leave 3 here, the limit, and the next insert
    // would then evict c needlessly.
    EXPECT_EQ(store().storedEventCount(), 2u);
    // With the count right, the next insert evicts nothing.
    EXPECT_EQ(storeAndWait(customEvent("e", 103)), LMStatStore::Outcome::Stored);
    EXPECT_EQ(store().storedEventCount(), 3u);
}

TEST_F(LMStatStoreTest, OverLongEventsAreRejectedButErrors) {
    // A custom event whose JSON is exactly 4,097 UTF-16 units ("中" counts 1).
    auto big = customEvent("", 100);
    big->eventID = std::string(10, 'x');
    // The ten placeholder letters are part of the measured length, so they are added back below:
    // if base were 60, the id would get 4097 - 60 + 10 = 4047 units and the rest of the JSON 50.
    const size_t base = NSString::length(big->toJsonString(false));
    std::string id;
    for (size_t i = 0; i < 4097 - base + 10; ++i) id += (i % 2 ? "中" : "x");
    big->eventID = id;
    ASSERT_EQ(NSString::length(big->toJsonString(false)), 4097u);
    EXPECT_EQ(storeAndWait(big), LMStatStore::Outcome::Rejected);

    auto error = std::make_shared<LMStatErrorEvent>();
    error->error = std::string(6000, 'e');
    EXPECT_EQ(storeAndWait(error), LMStatStore::Outcome::Stored);
    EXPECT_EQ(store().getStoredEventsNum(), 1u);
}

TEST_F(LMStatStoreTest, BatchesAreOldestFirstAndGoOnByN) {
    struct Case {
        const char* name;
        int32_t n;
        std::vector<size_t> batches;
        uint32_t left;
    };
    // Rows outlive a restart, so the case that leaves 20 behind comes last; the earlier ones empty
    // the store for the next. n is no cap on the events sent: 10 still sends all 50, in batches of
    // 30 and 20.
    const Case cases[] = {
        {.name = "10", .n = 10, .batches = {30, 20}, .left = 0},
        {.name = "all", .n = -1, .batches = {30, 20}, .left = 0},
        {.name = "one batch", .n = 0, .batches = {30}, .left = 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.restart();
        batches_.clear();
        firstTexts_.clear();
        storeMany(50);
        connectSender(true);
        sendAndSettle(c.n);
        EXPECT_EQ(batches_, c.batches);
        EXPECT_EQ(store().getStoredEventsNum(), c.left);
        ASSERT_FALSE(firstTexts_.empty());
        EXPECT_NE(firstTexts_[0].find("\"ei\":\"e0\""), std::string::npos);
    }
}

TEST_F(LMStatStoreTest, FailedSendsCountUntilTheLimit) {
    storeMany(2);
    connectSender(false);
    // With n = 0 each call tries one batch, and after a refusal both rows are back at status 1
    // with their count raised, ready for the next try.
    for (int attempt = 0; attempt < 3; ++attempt) sendAndSettle(0);
    EXPECT_EQ(sqlRows("select status, send_count from events"),
              (std::vector<std::string>{"1|3", "1|3"}));
    // Attempts 3 to 9 bring the total to ten, by which time the rows have been given up and
    // deleted.
    for (int attempt = 3; attempt < 10; ++attempt) sendAndSettle(0);
    EXPECT_EQ(sqlRows("select count(*) from events"), std::vector<std::string>{"0"});
}

TEST_F(LMStatStoreTest, LaunchReturnsHandedOverRowsToWaiting) {
    storeMany(3);
    // Marks the rows with status 2 with no sender to answer for them, so they stay out of the
    // waiting count until launch() puts them back.
    store().updateEvents(store().loadCachedEvents(), 2);
    drain();
    EXPECT_EQ(store().getStoredEventsNum(), 0u);
    device_.restart();  // the process ended with the batch in flight
    store().launch();
    drain();
    EXPECT_EQ(store().storedEventCount(), 3u);
}

TEST_F(LMStatStoreTest, UserAndConfigurationRows) {
    // The id is empty until loadUser() has made the first row; after that both give the same uid.
    EXPECT_EQ(store().getLMStatSharedUDID(), "");
    auto user = store().loadUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userType, 0);
    EXPECT_EQ(store().getLMStatSharedUDID(), user->uid);

    user->uid = "it's";  // a quote is data
    store().updateDatabase("update user set uid=?", {user->uid});
    user->userType = 3;
    // Pasted into the SQL text this would end the string and drop the table; reading it back
    // unchanged shows it was handled as a value.
    user->appVer = "2.0'; drop table user; --";
    store().storeUser(*user);
    drain();
    const auto again = store().loadUser();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uid, "it's");
    EXPECT_EQ(again->userType, 3);
    EXPECT_EQ(again->appVer, "2.0'; drop table user; --");

    store().storeConfig({.type = 1, .content = R"({"rs":1})", .md5 = "m1", .version = 2});
    store().storeConfig({.type = 2, .content = "{}", .md5 = "m2", .version = 5});
    // type is the key, so this replaces the first row and adds no third: type 1 comes back with m3
    // and version 3.
    store().storeConfig({.type = 1, .content = R"({"rs":2})", .md5 = "m3", .version = 3});
    drain();
    std::vector<std::string> loaded;
    store().loadConfig([&](const LMStatDataConfig& c) {
        loaded.push_back(std::to_string(c.type) + " " + c.content + " " + c.md5 + " " +
                         std::to_string(c.version));
    });
    EXPECT_EQ(loaded, (std::vector<std::string>{R"(1 {"rs":2} m3 3)", "2 {} m2 5"}));
}
