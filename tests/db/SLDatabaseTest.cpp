// Groups: paths and opening (in-memory, temporary, failed opens); closing with open
// result sets and leaked statements; the busy handler against a second connection's
// lock, on the kit's clock; the statement cache on and off; error codes and messages;
// dates, keys and class-level values.
#include <sys/stat.h>

#include "db/SLStatement.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/db/SLDatabaseFixture.h"

// ---- Paths and opening

TEST_F(SLDatabaseTest, NoPathIsPrivateInMemoryAndEmptyPathIsTemporary) {
    for (std::optional<std::string> path :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        // An optional used as a condition tells whether it holds a string, so the two passes are
        // named by presence alone.
        SCOPED_TRACE(path ? "empty path" : "no path");
        auto a = SLDatabase::databaseWithPath(path);
        auto b = SLDatabase::databaseWithPath(path);
        EXPECT_EQ(a->sqlitePath(), path ? "" : ":memory:");
        EXPECT_EQ(a->sqliteHandle(), nullptr);  // creating opens nothing
        ASSERT_TRUE(a->open());
        ASSERT_TRUE(b->open());
        EXPECT_TRUE(a->executeUpdate("create table t (x)"));
        EXPECT_TRUE(a->executeUpdate("insert into t values (1)"));
        EXPECT_EQ(a->intForQuery("select count(*) from t"), 1);
        EXPECT_FALSE(b->tableExists("t"));  // each connection has a database of its own
    }
}

TEST_F(SLDatabaseTest, OpeningTwiceKeepsTheOneHandle) {
    sqlite3* handle = db_->sqliteHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(db_->open());
    // The answer is true, but the read-only flag has no effect: SQLite fixes the access mode when
    // a handle is opened, and the existing handle is kept.
    EXPECT_TRUE(db_->openWithFlags(SQLITE_OPEN_READONLY));
    EXPECT_EQ(db_->sqliteHandle(), handle);
}

// SQLite hands back a handle even when the open fails; keeping it would make the next
// open answer true on a dead connection.
TEST_F(SLDatabaseTest, FailedOpenKeepsNoHandleSoTheNextOpenRetries) {
    // The folder is made only halfway through each pass, so the first open fails and the second
    // succeeds on the same connection object.
    const std::string folder = dir_.file("later");
    for (bool withFlags : {false, true}) {
        SCOPED_TRACE(withFlags ? "openWithFlags" : "open");
        auto db = SLDatabase::databaseWithPath(folder + "/x.db");
        LogCapture log;
        EXPECT_FALSE(withFlags ? db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                               : db->open());
        EXPECT_TRUE(log.contains("error opening!: 14"));
        EXPECT_EQ(db->sqliteHandle(), nullptr);
        EXPECT_FALSE(db->databaseExists());
        EXPECT_FALSE(db->executeUpdate("create table t (x)"));
        EXPECT_TRUE(log.contains("The SLDatabase " + db->description() + " is not open."));
        // Closing a connection that never opened counts as success.
        EXPECT_TRUE(db->close());

        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        EXPECT_TRUE(db->open());
        EXPECT_TRUE(db->executeUpdate("create table t (x)"));
        db->close();
        // The file has to go before its folder, as rmdir removes only empty folders. If either
        // stayed behind, mkdir would fail in the second pass.
        std::remove((folder + "/x.db").c_str());
        rmdir(folder.c_str());
    }
}

TEST_F(SLDatabaseTest, ReadOnlyFlagsRefuseWrites) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    auto reader = SLDatabase::databaseWithPath(path());
    ASSERT_TRUE(reader->openWithFlags(SQLITE_OPEN_READONLY));
    LogCapture log;
    EXPECT_FALSE(reader->executeUpdate("insert into t values (1)"));
    // Read before the next query, because the code belongs to the latest SQLite call and a
    // successful one replaces it.
    EXPECT_EQ(reader->lastErrorCode(), SQLITE_READONLY);
    EXPECT_EQ(reader->intForQuery("select count(*) from t"), 0);
}

// ---- Closing

TEST_F(SLDatabaseTest, CloseFinalizesOpenResultSetsAndLeakedStatements) {
    for (bool caching : {false, true}) {
        SCOPED_TRACE(caching ? "cache on" : "cache off");
        // The pass before ended with this connection closed; in the first pass it is already open
        // and the call changes nothing.
        ASSERT_TRUE(db_->open());
        db_->setShouldCacheStatements(caching);
        // The table survives in the file from the first pass to the second, hence "if not exists".
        ASSERT_TRUE(db_->executeUpdate("create table if not exists t (x)"));
        ASSERT_TRUE(db_->executeUpdate("insert into t values (1), (2)"));
        auto rs = db_->executeQuery("select x from t");
        ASSERT_TRUE(rs->next());         // left open, mid-way
        // The test never finalizes this statement. SQLite's plain close refuses while a prepared
        // statement remains, so close() has to find and finalize it.
        sqlite3_stmt* leaked = nullptr;  // prepared behind the layer's back
        ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteHandle(), "select 1", -1, &leaked, nullptr),
                  SQLITE_OK);
        EXPECT_TRUE(db_->hasOpenResultSets());

        LogCapture log;
        EXPECT_TRUE(db_->close());
        // The whole log is compared, not searched: exactly one statement counts as leaked, so the
        // open result set's own statement was dealt with separately.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Closing leaked statement"});
        EXPECT_EQ(db_->sqliteHandle(), nullptr);
        EXPECT_FALSE(db_->hasOpenResultSets());
        // Closing the connection also detaches the result set, so an object the caller still holds
        // does not point at a finalized statement or a closed connection.
        EXPECT_EQ(rs->statement(), nullptr);
        EXPECT_EQ(rs->parentDB(), nullptr);
        EXPECT_TRUE(db_->close());  // closing twice is harmless

        // The file is free again: another connection can write at once.
        auto other = secondConnection();
        // With no retries, a lock left over from the closed connection would make the delete fail
        // at once instead of being waited out.
        other->setMaxBusyRetryTimeInterval(0);
        EXPECT_TRUE(other->executeUpdate("delete from t"));
    }
}

TEST_F(SLDatabaseTest, ResultSetKeepsItsConnectionAlive) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values ('kept')"));
    std::weak_ptr<SLDatabase> watch = db_;
    auto rs = db_->executeQuery("select x from t");
    // Drops the fixture's reference, which leaves the result set as the one owner of the
    // connection. Closing the result set gives that up, and the weak pointer then expires.
    db_.reset();
    ASSERT_FALSE(watch.expired());
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0), "kept");
    rs->close();
    EXPECT_TRUE(watch.expired());  // and the connection closed itself on the way out
}

// ---- Busy handler

class SLDatabaseBusyTest : public SLDatabaseTest {
protected:
    void SetUp() override {
        SLDatabaseTest::SetUp();
        ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
        // The table has to exist before this connection takes its lock, since db_ could not create
        // it afterwards.
        holder_ = secondConnection();
        ASSERT_TRUE(holder_->beginTransaction());  // exclusive: a write lock on the file
        ASSERT_TRUE(holder_->executeUpdate("insert into t values ('holder')"));
    }
    // Keeps its transaction open from SetUp on. A test that wants db_ to succeed has to commit it
    // first; otherwise the lock lasts until the fixture is destroyed.
    std::shared_ptr<SLDatabase> holder_;
};

// The handler retries every 50 to 99 ms of the kit's clock. On the virtual clock these
// run in no real time and give exact bounds: a waiter on a kit thread wakes at each of
// its sleeps' deadlines as the test moves time; on the main thread a sleep itself moves
// time.
TEST_F(SLDatabaseBusyTest, RetriesUntilTheOtherConnectionLetsGo) {
    VirtualClock clock;
    const NSTimeInterval start = clock.now();
    // Shared between the test and the worker thread, so its fields are atomic. The block holds its
    // own shared_ptr, because a failed assertion can end the test while the worker is still
    // running.
    struct Waiter {
        std::atomic<bool> done{false}, ok{false};
        std::atomic<NSTimeInterval> at{0};
    };
    auto waiter = std::make_shared<Waiter>();
    DispatchQueue::global()->async([waiter, db = db_] {
        waiter->ok = db->executeUpdate("insert into t values ('waiter')");
        waiter->at = Clock::now();
        // Set last: once the test sees done, the result and the time are already in place.
        waiter->done = true;
    });
    clock.advanceBy(0.5);  // retried all along, still locked out
    EXPECT_FALSE(waiter->done);
    ASSERT_TRUE(holder_->commit());
    // The commit falls at 0.5 s, and a sleep already under way ends no later than 0.599 s, so
    // moving the clock to 0.6 s must pass a retry.
    clock.advanceBy(0.1);  // the next retry, at most 99 ms on, gets in
    // Moving the clock only wakes the worker; it still has to run the insert on its own thread, so
    // the test waits for done before it reads the rest.
    ASSERT_TRUE(clock.runUntil([&] { return waiter->done.load(); }));
    EXPECT_TRUE(waiter->ok);
    EXPECT_GE(waiter->at - start, 0.5);
    EXPECT_LT(waiter->at - start, 0.6);
    EXPECT_EQ(column("select x from t"), (std::vector<Value>{"holder", "waiter"}));
}

TEST_F(SLDatabaseBusyTest, GivesUpOnceTheIntervalHasPassed) {
    VirtualClock clock;
    db_->setMaxBusyRetryTimeInterval(1.0);
    NSTimeInterval start = clock.now();
    LogCapture log;
    EXPECT_FALSE(db_->executeUpdate("insert into t values ('waiter')"));
    EXPECT_GE(clock.now() - start, 1.0);
    // The last sleep may begin just before the limit and lasts at most 99 ms: from 0.999 s it ends
    // at 1.098 s, still under the bound.
    EXPECT_LT(clock.now() - start, 1.1);
    EXPECT_EQ(db_->lastErrorCode(), SQLITE_BUSY);
    EXPECT_TRUE(log.contains("Unknown error calling sqlite3_step (5: database is locked) eu"));

    // A reader meets the same lock while stepping its result set.
    db_->setMaxBusyRetryTimeInterval(0.5);
    // Getting a result set succeeds despite the lock, because the query is prepared here and the
    // file is first read when the result set is stepped.
    auto rs = db_->executeQuery("select x from t");
    ASSERT_TRUE(rs);
    start = clock.now();
    NSError error;
    EXPECT_FALSE(rs->nextWithError(&error));
    EXPECT_GE(clock.now() - start, 0.5);
    EXPECT_LT(clock.now() - start, 0.6);
    EXPECT_TRUE(log.contains("Database busy (" + path() + ")"));
    EXPECT_EQ(log.lines().back(), "Database busy");
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_BUSY));
    // After a busy step the result set has released its statement, so it cannot be stepped again
    // once the lock is gone; the query has to be run anew.
    EXPECT_EQ(rs->statement(), nullptr);  // closed itself
}

TEST_F(SLDatabaseBusyTest, ZeroIntervalFailsAtOnceAndAppliesAtOpen) {
    VirtualClock clock;
    db_->setMaxBusyRetryTimeInterval(0);
    LogCapture log;
    NSTimeInterval start = clock.now();
    EXPECT_FALSE(db_->executeUpdate("insert into t values ('waiter')"));
    // Exact equality is possible because a sleep on this thread would move the virtual clock: no
    // change means that there was not a single retry pause.
    EXPECT_EQ(clock.now(), start);

    // Set before open, an interval takes effect at open.
    for (double interval : {0.0, 0.3}) {
        SCOPED_TRACE(interval);
        auto late = SLDatabase::databaseWithPath(path());
        // There is no SQLite handle yet to install a busy handler on, so the value has to be
        // remembered and applied by open().
        late->setMaxBusyRetryTimeInterval(interval);
        ASSERT_TRUE(late->open());
        start = clock.now();
        EXPECT_FALSE(late->executeUpdate("insert into t values ('late')"));
        EXPECT_EQ(late->lastErrorCode(), SQLITE_BUSY);
        EXPECT_GE(clock.now() - start, interval);
        // For 0.3 the wait must end between 0.3 and 0.4 s. A connection that lost the setting and
        // kept the default of 2.0 s would overshoot this bound in both passes.
        EXPECT_LT(clock.now() - start, interval + 0.1);
    }
}

TEST_F(SLDatabaseTest, OldBusyTimeoutOnlyLogs) {
    LogCapture log;
    // The old getter answers a fixed -1, and the setter leaves the interval that is really in use
    // at its default of 2.0.
    EXPECT_EQ(db_->busyRetryTimeout(), -1);
    db_->setBusyRetryTimeout(100);
    EXPECT_EQ(db_->maxBusyRetryTimeInterval(), 2.0);
    EXPECT_TRUE(log.contains(
        "SLDB: busyRetryTimeout no longer works, please use maxBusyRetryTimeInterval"));
    EXPECT_TRUE(log.contains(
        "SLDB: setBusyRetryTimeout does nothing, please use setMaxBusyRetryTimeInterval:"));
}

// ---- Statement cache

TEST_F(SLDatabaseTest, CachedStatementsAreReusedOnePerConcurrentUse) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    EXPECT_FALSE(db_->cachedStatements());
    db_->setShouldCacheStatements(true);
    ASSERT_TRUE(db_->cachedStatements());

    const std::string insert = "insert into t values (?)";
    // The cache is keyed by the SQL text, so three runs with the values 0, 1 and 2 share one
    // statement, whose use count reaches 3.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db_->executeUpdate(insert, {i}));
    ASSERT_EQ(db_->cachedStatements()->at(insert).size(), 1u);
    EXPECT_EQ(db_->cachedStatements()->at(insert)[0]->useCount(), 3);

    // Two result sets of the same text open at once get two statements; once closed,
    // the next query reuses the first.
    const std::string select = "select x from t where x >= ?";
    auto a = db_->executeQuery(select, {0});
    // The statement behind a is still in use here. Sharing it would rebind and reset a in
    // mid-read, so the same text gets a second statement.
    auto b = db_->executeQuery(select, {1});
    ASSERT_TRUE(a->next());
    ASSERT_TRUE(b->next());
    EXPECT_EQ(a->intForColumnIndex(0), 0);
    EXPECT_EQ(b->intForColumnIndex(0), 1);
    EXPECT_NE(a->statement(), b->statement());
    // Keeps the statement itself, since a gives up its own reference when it is closed.
    const auto first = a->statement();
    a->close();
    b->close();
    ASSERT_EQ(db_->cachedStatements()->at(select).size(), 2u);
    auto c = db_->executeQuery(select, {2});
    EXPECT_EQ(c->statement(), first);
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->intForColumnIndex(0), 2);  // rebound, not the earlier value
    // Used once for a and once for c; the use for b was counted on the second statement.
    EXPECT_EQ(first->useCount(), 2);

    // Switching the cache off drops it; an open result set keeps its statement working.
    db_->setShouldCacheStatements(false);
    EXPECT_FALSE(db_->cachedStatements());
    // Only the row with 2 satisfies x >= 2, so false here is the normal end of the rows, reached
    // with a statement the cache no longer holds.
    EXPECT_FALSE(c->next());
    EXPECT_EQ(column("select count(*) from t"), std::vector<Value>{3});
}

TEST_F(SLDatabaseTest, BindCountMismatchOnACachedStatementLeavesItReusable) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x, y)"));
    db_->setShouldCacheStatements(true);
    const std::string insert = "insert into t values (?, ?)";
    ASSERT_TRUE(db_->executeUpdate(insert, {1, 2}));
    LogCapture log;
    // One value for two placeholders: the call fails before anything is written, and the cached
    // statement must be released on this path too.
    EXPECT_FALSE(db_->executeUpdate(insert, {3}));
    EXPECT_FALSE(db_->executeQuery("select * from t where x = ? and y = ?", {1}));
    EXPECT_TRUE(db_->executeUpdate(insert, {4, 5}));
    // Had the failed call left the statement marked as in use, the insert of 4 and 5 would have
    // needed a second one and the size would be 2.
    EXPECT_EQ(db_->cachedStatements()->at(insert).size(), 1u);
    EXPECT_EQ(column("select x from t"), (std::vector<Value>{1, 4}));
}

// ---- Errors

TEST_F(SLDatabaseTest, ReportsSQLiteCodesAndMessages) {
    ASSERT_TRUE(db_->executeUpdate("create table t (id integer primary key, name text not null)"));
    EXPECT_FALSE(db_->hadError());
    struct Case {
        const char* name;
        const char* sql;
        int code;
        const char* message;
    };
    // The first two cases fail while the SQL is being prepared, the third only when the statement
    // runs, so both error paths of executeUpdate are covered.
    const Case cases[] = {
        {.name = "syntax",
         .sql = "insert into t valuse (1)",
         .code = SQLITE_ERROR,
         .message = "near \"valuse\": syntax error"},
        {.name = "no table",
         .sql = "insert into nowhere values (1)",
         .code = SQLITE_ERROR,
         .message = "no such table: nowhere"},
        {.name = "constraint",
         .sql = "insert into t values (1, null)",
         .code = SQLITE_CONSTRAINT,
         .message = "NOT NULL constraint failed: t.name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the logged query must come from this case and not from an
        // earlier one.
        LogCapture log;
        EXPECT_FALSE(db_->executeUpdate(c.sql));
        EXPECT_EQ(db_->lastErrorCode(), c.code);
        EXPECT_EQ(db_->lastErrorMessage(), c.message);
        EXPECT_TRUE(db_->hadError());
        const NSError error = db_->lastError();
        EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, c.code));
        EXPECT_EQ(error.localizedDescription(), c.message);
        EXPECT_TRUE(log.contains("DB Query: " + std::string(c.sql)));
    }
    // Rows and the end of rows are not errors.
    auto rs = db_->executeQuery("select 1");
    ASSERT_TRUE(rs->next());
    // SQLite reports a row and the end of the rows with nonzero codes, so hadError() cannot simply
    // test for a code other than 0.
    EXPECT_EQ(db_->lastErrorCode(), SQLITE_ROW);
    EXPECT_FALSE(db_->hadError());
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(db_->hadError());

    db_->close();
    // With no handle left to ask, the connection answers with a code and a message of its own.
    EXPECT_EQ(db_->lastErrorCode(), SQLITE_MISUSE);
    EXPECT_EQ(db_->lastErrorMessage(), "database is not open");
}

// ---- Dates, keys, class-level values

TEST_F(SLDatabaseTest, DatesAreStoredAsSecondsOrAsTextThroughTheFormatter) {
    // The column has no declared type, so SQLite keeps each value as it was bound. The typeof()
    // filters below rely on one row staying a number and the other staying text.
    ASSERT_TRUE(db_->executeUpdate("create table t (d)"));
    const NSDate date{1418000000.0};  // 2014-12-08 00:53:20 UTC
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?)", {date}));
    db_->setDateFormat(SLDatabase::storeableDateFormat("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(db_->hasDateFormatter());
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?)", {date}));
    EXPECT_EQ(db_->stringFromDate(date), "2014-12-08 00:53:20");

    // The formatter also decides how dates are read, so it is removed to read the row stored as
    // seconds and set again to parse the row stored as text.
    db_->setDateFormat(nullptr);
    EXPECT_EQ(column("select d from t"), (std::vector<Value>{1418000000.0, "2014-12-08 00:53:20"}));
    EXPECT_EQ(db_->dateForQuery("select d from t where typeof(d) = 'real'"), date);
    db_->setDateFormat(SLDatabase::storeableDateFormat("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(db_->dateForQuery("select d from t where typeof(d) = 'text'"), date);
    // A null column gives no date at all, which keeps it distinct from second 0, a real date in
    // 1970.
    EXPECT_EQ(db_->dateForQuery("select null"), std::nullopt);
}

TEST_F(SLDatabaseTest, KeysAreRefusedAndChangeNothing) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (7)"));
    EXPECT_FALSE(db_->setKey("secret"));
    EXPECT_FALSE(db_->rekey("other"));
    EXPECT_FALSE(db_->setKeyWithData(Data{1, 2, 3}));
    // Reopening makes SQLite read the file from the start, so the check also covers what is on
    // disk and not just the connection that refused the keys.
    db_->close();
    ASSERT_TRUE(db_->open());
    EXPECT_EQ(db_->intForQuery("select x from t"), 7);
}

TEST_F(SLDatabaseTest, ClassLevelValues) {
    EXPECT_EQ(SLDatabase::SLDBUserVersion(), "2.5");
    EXPECT_EQ(SLDatabase::SLDBVersion(), 0x250u);
    // Compared with the linked library's own answer, so the test holds whichever SQLite version is
    // used.
    EXPECT_EQ(SLDatabase::sqliteLibVersion(), sqlite3_libversion());
    EXPECT_TRUE(SLDatabase::isSQLiteThreadSafe());
    auto formatter = SLDatabase::storeableDateFormat("yyyy-MM-dd'T'HH:mm");
    // Second 0 must format as midnight on any machine, so the formatter cannot follow the local
    // time zone. The quotes in the pattern mark the T as literal text.
    EXPECT_EQ(formatter->stringFromDate(NSDate{0}), "1970-01-01T00:00");
}

TEST_F(SLDatabaseTest, GoodConnectionOnlyWhileOpen) {
    EXPECT_TRUE(db_->goodConnection());
    // Asked after goodConnection() to show that the check leaves no result set open behind it.
    EXPECT_FALSE(db_->hasOpenResultSets());
    db_->close();
    EXPECT_FALSE(db_->goodConnection());
}

TEST_F(SLDatabaseTest, CrashOnErrorsStopsAtAFailedPrepare) {
    // This style starts the test program afresh for the child process instead of continuing from a
    // fork, which matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    db_->setLogsErrors(false);
    EXPECT_FALSE(db_->executeUpdate("bogus"));  // off: an ordinary failure
    db_->setCrashOnErrors(true);
    // The statement runs in a child process that dies in its place, so db_ stays usable here and
    // the query path can be tested next.
    EXPECT_DEATH(db_->executeUpdate("bogus"), "crashOnErrors is set");
    EXPECT_DEATH(db_->executeQuery("bogus"), "crashOnErrors is set");
}
