// Groups: opening and closing; binding by kind; list, array, dictionary and format
// forms; update results and errors; the statement cache; transactions and
// savepoints; SQL functions and the in-use guard; busy retries against a second
// connection's lock, counted on the virtual clock.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/NSLog.h"
#include "sdk/vozo/db/VZSDKSLStatement.h"
#include "tests/sdk/vozo/VZSDKSLDatabaseFixture.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// The savepoint numbers that traced statements show, in order.
std::vector<long> vzsdkTracedSavePoints(const LogCapture& log, const std::string& prefix) {
    std::vector<long> numbers;
    for (const std::string& line : log.lines()) {
        // The prefix has to match the savepoint name up to its number: with dbSavePoint, a traced
        // name dbSavePoint1 gives 1.
        const std::string marker = "executeUpdate: savepoint '" + prefix;
        if (auto at = line.find(marker); at != std::string::npos) {
            numbers.push_back(std::stol(line.substr(at + marker.size())));
        }
    }
    return numbers;
}

}  // namespace

// Opening an open wrapper and closing a closed one both succeed without effect. Statements on a
// closed wrapper fail with a log line and do not reopen it.
TEST_F(VZSDKSLDatabaseTest, OpensAndClosesTwice) {
    EXPECT_TRUE(db_->open());  // already open: the same connection
    sqlite3* handle = db_->sqliteHandle();
    EXPECT_TRUE(db_->open());
    // An equal handle shows that the second open made no new connection, which would have lost
    // track of the first.
    EXPECT_EQ(db_->sqliteHandle(), handle);
    EXPECT_TRUE(db_->goodConnection());
    EXPECT_TRUE(db_->close());
    EXPECT_TRUE(db_->close());
    EXPECT_FALSE(db_->goodConnection());

    LogCapture log;
    EXPECT_EQ(db_->executeQuery("select 1"), nullptr);
    EXPECT_FALSE(db_->executeUpdate("create table t (a)"));
    EXPECT_TRUE(log.contains("is not open."));
}

TEST_F(VZSDKSLDatabaseTest, ClosingEndsOpenResultSetsAndLeakedStatements) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1), (2)"));
    auto rs = db_->executeQuery("select a from t");
    // Stepping once leaves the query in the middle of its rows when close comes.
    ASSERT_TRUE(rs && rs->next());
    sqlite3_stmt* leaked = nullptr;  // prepared on the raw handle and never finalized
    // SQLite does not close a connection that still has unfinalized statements. The wrapper did
    // not prepare this one, so close has to find it through SQLite and finalize it. The pointer is
    // dead after that and must not be used again.
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteHandle(), "select a from t", -1, &leaked, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(leaked), SQLITE_ROW);

    LogCapture log;
    EXPECT_TRUE(db_->close());
    EXPECT_TRUE(log.contains("Closing leaked statement"));
    EXPECT_EQ(db_->sqliteHandle(), nullptr);
    EXPECT_FALSE(db_->hasOpenResultSets());
    // The result set outlives the connection here. It must have let go of its parent, and next
    // must answer false without touching the finalized statement.
    EXPECT_EQ(rs->parentDB(), nullptr);
    EXPECT_FALSE(rs->next());
    ASSERT_TRUE(db_->open());
    // Both rows were committed by their own insert, so they are still there after reopening.
    EXPECT_EQ(db_->intForQuery("select count(*) from t"), 2);
}

TEST_F(VZSDKSLDatabaseTest, BindsValuesByTheirKind) {
    struct Row {
        const char* name;
        SLArgument argument;
        // The type SQLite's typeof reports, which shows how the value was bound. It can differ
        // from the kind passed in: a bool is stored as an integer and a date as a real.
        const char* storedType;
        Value readBack;
    };
    // SQLite integers are signed 64-bit, so UINT64_MAX is stored with the same bits and reads back
    // as -1. An array has no SQLite type and is bound as the text of its description.
    const Row rows[] = {
        {.name = "true", .argument = true, .storedType = "integer", .readBack = Value(int64_t{1})},
        {.name = "false",
         .argument = false,
         .storedType = "integer",
         .readBack = Value(int64_t{0})},
        {.name = "date",
         .argument = NSDate{1420070400.25},
         .storedType = "real",
         .readBack = Value(1420070400.25)},
        {.name = "unsigned 64",
         .argument = UINT64_MAX,
         .storedType = "integer",
         .readBack = Value(int64_t{-1})},
        {.name = "real", .argument = 2.5, .storedType = "real", .readBack = Value(2.5)},
        {.name = "text",
         .argument = std::string("héllo"),
         .storedType = "text",
         .readBack = Value("héllo")},
        {.name = "blob",
         .argument = Data{0, 1, 2},
         .storedType = "blob",
         .readBack = Value(Data{0, 1, 2})},
        {.name = "null", .argument = Value(), .storedType = "null", .readBack = Value()},
        {.name = "array",
         .argument = Value::array({1}),
         .storedType = "text",
         .readBack = Value(Value::array({1}).description())},
    };
    // The column has no declared type, so SQLite stores each value as it was bound. A declared
    // type could convert it and hide a wrong binding.
    ASSERT_TRUE(db_->executeUpdate("create table t (v)"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves one row at a time, so the queries below can only read the value just inserted.
        ASSERT_TRUE(db_->executeUpdate("delete from t"));
        ASSERT_TRUE(db_->executeUpdate("insert into t values (?)", {row.argument}));
        EXPECT_EQ(db_->stringForQuery("select typeof(v) from t"), row.storedType);
        auto rs = db_->executeQuery("select v from t");
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->objectForColumnIndex(0), row.readBack);
        rs->close();
    }
    ASSERT_TRUE(db_->executeUpdate("delete from t"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?)", {UINT64_MAX}));
    auto rs = db_->executeQuery("select v from t");
    ASSERT_TRUE(rs && rs->next());
    // Reading the stored -1 as unsigned gives the original value back, so no bits are lost on the
    // way.
    EXPECT_EQ(rs->unsignedLongLongIntForColumnIndex(0), UINT64_MAX);
}

// Texts and blobs are stepped after the temporaries that held them are gone: SQLite
// must have its own copies (AddressSanitizer reports a read of freed memory otherwise).
TEST_F(VZSDKSLDatabaseTest, QueryArgumentsOutliveTheirTemporaries) {
    // At 300 characters the string is too long for the small buffer inside std::string, so its
    // text lies on the heap and is freed at the end of this statement.
    auto rs = db_->executeQuery("select ?, ?",
                                {std::string(300, 'q'), Data(std::vector<uint8_t>(300, 7))});
    ASSERT_TRUE(rs);
    std::string churn(300, 'z');  // reuse what the temporaries freed
    // The bound values are first read here, when the query is stepped.
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0), std::string(300, 'q'));
    EXPECT_EQ(rs->dataForColumnIndex(1), Data(std::vector<uint8_t>(300, 7)));
}

TEST_F(VZSDKSLDatabaseTest, ArgumentFormsAndTheBindCount) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a, b)"));
    {
        SCOPED_TRACE("array with one value too many: the surplus is ignored");
        // Only the parameters in the SQL are filled: 1 goes to a, 2 to b, and 3 is dropped.
        EXPECT_TRUE(db_->executeUpdate("insert into t values (?, ?)", std::vector<Value>{1, 2, 3}));
        EXPECT_EQ(db_->intForQuery("select b from t where a = 1"), 2);
    }
    {
        SCOPED_TRACE("array with too few values");
        LogCapture log;
        // Too few values are an error, not a NULL in the remaining column. The update's message
        // includes the SQL, while the query's message further down does not.
        EXPECT_FALSE(db_->executeUpdate("insert into t values (?, ?)", std::vector<Value>{1}));
        EXPECT_TRUE(
            log.contains("Error: the bind count is not correct for the # of variables (insert into "
                         "t values (?, ?)) (executeUpdate)"));
        EXPECT_EQ(db_->executeQuery("select ? + ?", std::vector<Value>{1}), nullptr);
        EXPECT_TRUE(log.contains(
            "Error: the bind count is not correct for the # of variables (executeQuery)"));
    }
    {
        SCOPED_TRACE("dictionary with a key no parameter has");
        LogCapture log;
        Value::Dictionary named{{"a", 10}, {"b", "ten"}, {"extra", 0}};
        // Keys are given without the colon that the SQL uses. The unknown key is logged and
        // skipped, and as the other two fill both parameters the insert goes through.
        EXPECT_TRUE(db_->executeUpdate("insert into t values (:a, :b)", named));
        EXPECT_TRUE(log.contains("Could not find index for extra"));
        EXPECT_EQ(db_->stringForQuery("select b from t where a = 10"), "ten");
        // One key for two parameters leaves b unbound, so the statement is refused.
        EXPECT_FALSE(
            db_->executeUpdate("insert into t values (:a, :b)", Value::Dictionary{{"a", 11}}));
    }
    {
        SCOPED_TRACE("format: %d then %@, bound in order, nothing printed into the SQL");
        EXPECT_TRUE(db_->executeUpdateWithFormat("insert into t values (%d, %@)",
                                                 {7, "x'); drop table t; --"}));
        // The quote and the drop statement come back as plain text, and the table can still be
        // read. The integer type shows that 7 was bound as a number.
        EXPECT_EQ(db_->stringForQuery("select typeof(a) || ':' || b from t where a = 7"),
                  "integer:x'); drop table t; --");
        auto rs = db_->executeQueryWithFormat("select b from t where a = %d", {7});
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->stringForColumnIndex(0), "x'); drop table t; --");
    }
}

TEST_F(VZSDKSLDatabaseTest, UpdateResultsAndHadError) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    {
        SCOPED_TRACE("an update that yields a row");
        LogCapture log;
        // 100 is SQLITE_ROW. An update expects to finish in one step, so a row counts as failure
        // even though the SQL is valid.
        EXPECT_FALSE(db_->executeUpdate("select 1"));
        EXPECT_TRUE(log.contains("Unknown error calling sqlite3_step (100: "));
    }
    {
        SCOPED_TRACE("a query run to its end is no error");
        auto rs = db_->executeQuery("select a from t");
        ASSERT_TRUE(rs);
        // SQLite ends a query with SQLITE_DONE, which differs from SQLITE_OK but is not a failure.
        EXPECT_FALSE(rs->next());
        EXPECT_FALSE(db_->hadError());
    }
    {
        SCOPED_TRACE("a statement that does not prepare");
        NSError error;
        // The failure is available in two ways: through hadError on the connection and through the
        // error argument, which carries SQLite's code and message.
        EXPECT_FALSE(db_->update("insert into nowhere values (1)", &error, {}));
        EXPECT_TRUE(db_->hadError());
        EXPECT_EQ(error.domain, kVZSDKSLDatabaseErrorDomain);
        EXPECT_EQ(error.code, SQLITE_ERROR);
        EXPECT_NE(error.localizedDescription().find("no such table"), std::string::npos);
    }
    {
        SCOPED_TRACE("prepare errors are logged only with logsErrors");
        LogCapture log;
        // The misspelled keyword is deliberate: it makes preparation fail. The query answers null
        // whether or not logging is on.
        EXPECT_EQ(db_->executeQuery("selec 1"), nullptr);
        EXPECT_FALSE(log.contains("DB Error"));
        db_->setLogsErrors(true);
        EXPECT_EQ(db_->executeQuery("selec 1"), nullptr);
        EXPECT_TRUE(log.contains("DB Query: selec 1"));
    }
    ASSERT_TRUE(db_->executeUpdate("insert into t values (5), (6)"));
    // The failed statements above added no rows, so the two inserted here have ids 1 and 2. The
    // change count covers both, as one statement made them.
    EXPECT_EQ(db_->lastInsertRowId(), 2);
    EXPECT_EQ(db_->changes(), 2);
}

TEST_F(VZSDKSLDatabaseTest, StatementCacheOnAndOff) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    // The cache is looked up by SQL text, so the loop and the checks use the same string.
    const std::string insert = "insert into t values (?)";
    // The cached round runs first, so the second round also shows that switching the cache off
    // leaves no statements from the first.
    for (bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "cache on" : "cache off");
        db_->setShouldCacheStatements(caching);
        ASSERT_TRUE(db_->executeUpdate("delete from t"));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(db_->executeUpdate(insert, {i}));
        // The same query twice while the first is still stepping: each its own statement.
        auto first = db_->executeQuery("select a from t order by a");
        auto second = db_->executeQuery("select a from t order by a");
        ASSERT_TRUE(first && second);
        // The first query moves to its second row and the other to its first, giving 1 and 0. With
        // one statement between them, each step would move both.
        ASSERT_TRUE(first->next());
        ASSERT_TRUE(first->next());
        ASSERT_TRUE(second->next());
        EXPECT_EQ(first->intForColumnIndex(0), 1);
        EXPECT_EQ(second->intForColumnIndex(0), 0);
        first->close();
        second->close();
        if (caching) {
            ASSERT_NE(db_->cachedStatementForQuery(insert), nullptr);
            // The three inserts in the loop all went through one cached statement.
            EXPECT_EQ(db_->cachedStatementForQuery(insert)->useCount(), 3);
        } else {
            EXPECT_EQ(db_->cachedStatementCount(), 0u);
        }
        EXPECT_EQ(db_->intForQuery("select count(*) from t"), 3);
    }
}

TEST_F(VZSDKSLDatabaseTest, TransactionsAndSavepoints) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db_->beginTransaction());
    EXPECT_TRUE(db_->inTransaction());
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1)"));
    ASSERT_TRUE(db_->rollback());
    EXPECT_FALSE(db_->inTransaction());
    ASSERT_TRUE(db_->beginDeferredTransaction());
    ASSERT_TRUE(db_->executeUpdate("insert into t values (2)"));
    ASSERT_TRUE(db_->commit());
    // The rollback dropped 1 and the commit kept 2, so the sum is 2.
    EXPECT_EQ(db_->intForQuery("select sum(a) from t"), 2);

    // Names with quotes are quoted, not cut.
    NSError error;
    // Unless its quote is doubled, this name would end the SQL literal early and the statement
    // would not parse.
    ASSERT_TRUE(db_->startSavePointWithName("it's", &error));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (40)"));
    ASSERT_TRUE(db_->rollbackToSavePointWithName("it's", &error));
    // Rolling back to a savepoint undoes its changes but leaves it open in SQLite, so it still has
    // to be released.
    ASSERT_TRUE(db_->releaseSavePointWithName("it's", &error));
    EXPECT_FALSE(db_->releaseSavePointWithName("never started", &error));
    EXPECT_EQ(error.domain, kVZSDKSLDatabaseErrorDomain);

    TemporaryDevice device;  // a fresh run of the app: its savepoints count from 0
    LogCapture log;
    db_->setTraceExecution(true);
    // The first savepoint takes number 0 and drops its 100. The next takes number 1 and adds 3 to
    // the 2 already there, hence the sum of 5 below.
    EXPECT_EQ(db_->inSavePoint([&](bool* rollback) {
        db_->executeUpdate("insert into t values (100)");
        *rollback = true;
    }),
              std::nullopt);
    EXPECT_EQ(db_->inSavePoint([&](bool*) { db_->executeUpdate("insert into t values (3)"); }),
              std::nullopt);
    db_->setTraceExecution(false);
    EXPECT_EQ(db_->intForQuery("select sum(a) from t"), 5);
    // A rolled-back savepoint is released too: no transaction is left open.
    EXPECT_NE(sqlite3_get_autocommit(db_->sqliteHandle()), 0);
    EXPECT_EQ(vzsdkTracedSavePoints(log, "dbSavePoint"), (std::vector<long>{0, 1}));
    device.restart();
    db_->setTraceExecution(true);
    EXPECT_EQ(db_->inSavePoint([](bool*) {}), std::nullopt);
    // The capture still holds the earlier lines, so the savepoint after the restart appears as a
    // second 0 at the end.
    EXPECT_EQ(vzsdkTracedSavePoints(log, "dbSavePoint"), (std::vector<long>{0, 1, 0}));
}

TEST_F(VZSDKSLDatabaseTest, CustomFunctionAndTheInUseGuard) {
    db_->makeFunctionNamed("twice", 1, [](sqlite3_context* context, int, sqlite3_value** argv) {
        sqlite3_result_int64(context, 2 * sqlite3_value_int64(argv[0]));
    });
    EXPECT_EQ(db_->intForQuery("select twice(?)", {21}), 42);

    // A statement started from inside another on the same connection is refused.
    bool refused = false;
    // Runs while SQLite is stepping the insert that calls it. The flag turns true only if the
    // nested update fails and the row id is answered as 0.
    db_->makeFunctionNamed("reenter", 0, [&](sqlite3_context* context, int, sqlite3_value**) {
        refused = !db_->executeUpdate("select 1") && db_->lastInsertRowId() == 0;
        sqlite3_result_null(context);
    });
    LogCapture log;
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (reenter())"));
    // The flag starts as false, so this also proves that the function was called.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(log.contains("is currently in use."));
}

TEST_F(VZSDKSLDatabaseTest, CrashOnErrorsStopsAfterItsLogLine) {
    // A closed connection is a simple way to make the query fail with a known log line.
    db_->close();
    db_->setCrashOnErrors(true);
    // In this style gtest starts the test binary anew for the child process instead of going on
    // from a plain fork, which is unreliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against what the child wrote to stderr, so the message has to be out
    // before the process dies.
    EXPECT_DEATH(db_->executeQuery("select 1"), "is not open");
}

// Another connection holds an exclusive lock: every step is busy. With a limit of 2
// retries a step is tried 4 times (the first try and 3 retries, each after a 20 µs wait).
TEST_F(VZSDKSLDatabaseTest, BusyRetryTimeoutBoundsTheTries) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1)"));
    auto other = secondConnection();
    // The lock is held until the commit near the end and keeps out readers as well as writers.
    ASSERT_TRUE(other->beginTransaction());  // exclusive
    db_->setBusyRetryTimeout(2);

    LogCapture log;
    // Four waits of 20 µs move the virtual clock by 80 µs, which the helper divides back into 4.
    EXPECT_EQ(
        busyWaitsDuring([&] { EXPECT_FALSE(db_->executeUpdate("insert into t values (2)")); }), 4);
    EXPECT_TRUE(log.contains("Database busy"));

    // This connection has already read the schema, so preparing succeeds under the lock and the
    // query is first blocked in next.
    auto rs = db_->executeQuery("select a from t");
    ASSERT_TRUE(rs);
    EXPECT_EQ(busyWaitsDuring([&] { EXPECT_FALSE(rs->next()); }), 4);
    EXPECT_TRUE(log.contains("-[VZSDKSLResultSet next]"));
    // Giving up also closes the result set, so nothing stays open on the connection.
    EXPECT_FALSE(db_->hasOpenResultSets());

    // A fresh connection must read the schema to prepare: busy in preparation.
    auto third = VZSDKSLDatabase::databaseWithPath(path());
    // Opening does not read the file yet, so it succeeds despite the lock.
    ASSERT_TRUE(third->open());
    third->setBusyRetryTimeout(1);
    NSError error;
    // The waits are again the limit plus two: a limit of 2 gave 4, and 1 gives 3. Validation only
    // prepares the SQL, and its error has the Cocoa domain, not the database's own.
    EXPECT_EQ(busyWaitsDuring([&] { EXPECT_FALSE(third->validateSQL("select a from t", &error)); }),
              3);
    EXPECT_EQ(error.domain, NSCocoaErrorDomain);
    EXPECT_EQ(busyWaitsDuring([&] { EXPECT_EQ(third->executeQuery("select a from t"), nullptr); }),
              3);

    // Ending the transaction frees the file, and both blocked connections work again without being
    // reopened.
    ASSERT_TRUE(other->commit());
    EXPECT_TRUE(db_->executeUpdate("insert into t values (2)"));
    // The rows are the first insert and the one after the commit; the insert that gave up left
    // nothing behind.
    EXPECT_EQ(third->intForQuery("select count(*) from t"), 2);
}
