// Groups: transaction flags; savepoints by name and nested inSavePoint blocks;
// savepoint names drawn from many threads; SQL functions.
#include <set>
#include <thread>

#include "platform/foundation/NSLog.h"
#include "tests/db/SLDatabaseFixture.h"

// Drives the fixture's connection db_ through transactions, savepoints and C++ callbacks
// registered as SQL functions, then reads the results back with queries. Savepoints are opened by
// name or through inSavePoint, whose block gets a flag that decides whether its changes are kept
// or undone; the value returned is empty unless the savepoint itself failed. The thread test opens
// connections of its own and recovers the savepoint names from captured trace lines, because the
// names come from a counter that the connections share.
TEST_F(SLDatabaseTest, TransactionFlagFollowsOnlySuccessfulStatements) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    EXPECT_FALSE(db_->inTransaction());
    ASSERT_TRUE(db_->beginTransaction());
    EXPECT_TRUE(db_->inTransaction());
    LogCapture log;
    EXPECT_FALSE(db_->beginTransaction());  // SQLite refuses a nested BEGIN
    // The refused BEGIN leaves the first transaction open, so the flag must stay true; the insert
    // and rollback below act on that transaction.
    EXPECT_TRUE(db_->inTransaction());
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1)"));
    ASSERT_TRUE(db_->rollback());
    EXPECT_FALSE(db_->inTransaction());
    EXPECT_FALSE(db_->commit());  // nothing to commit
    EXPECT_FALSE(db_->inTransaction());

    ASSERT_TRUE(db_->beginDeferredTransaction());
    ASSERT_TRUE(db_->executeUpdate("insert into t values (2)"));
    ASSERT_TRUE(db_->commit());
    EXPECT_FALSE(db_->inTransaction());
    // Row 1 went with the rollback and row 2 was committed, so only 2 is left.
    EXPECT_EQ(column("select x from t"), std::vector<Value>{2});
}

TEST_F(SLDatabaseTest, SavePointNamesAreQuoted) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    // A quote mark inside a name must not end the SQL literal early: the third name would
    // otherwise close it and go on to drop t.
    for (const char* name : {"plain", "it's", "'; drop table t; --"}) {
        SCOPED_TRACE(name);
        NSError error;
        ASSERT_TRUE(db_->startSavePointWithName(name, &error));
        ASSERT_TRUE(db_->executeUpdate("insert into t values (1)"));
        // Rolling back to a savepoint undoes the insert but leaves the savepoint on SQLite's
        // stack, so it still has to be released before the next name is tried.
        ASSERT_TRUE(db_->rollbackToSavePointWithName(name, &error));
        ASSERT_TRUE(db_->releaseSavePointWithName(name, &error));
    }
    EXPECT_TRUE(db_->tableExists("t"));
    EXPECT_EQ(db_->intForQuery("select count(*) from t"), 0);

    LogCapture log;
    NSError error;
    EXPECT_FALSE(db_->releaseSavePointWithName("never started", &error));
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_ERROR));
    EXPECT_EQ(error.localizedDescription(), "no such savepoint: never started");
}

TEST_F(SLDatabaseTest, InSavePointNestsAndRollsBack) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    auto outer = db_->inSavePoint([&](bool* rollback) {
        db_->executeUpdate("insert into t values (1)");
        auto inner = db_->inSavePoint([&](bool* innerRollback) {
            db_->executeUpdate("insert into t values (2)");
            *innerRollback = true;
        });
        // A rollback the block asked for is not a failure, so no error comes back. Only row 2 is
        // undone; row 1 belongs to the outer savepoint, which is still open.
        EXPECT_FALSE(inner);
        EXPECT_EQ(column("select x from t"), std::vector<Value>{1});
        // This block never touches its flag, so the flag has to start out false for row 3 to be
        // kept.
        auto kept =
            db_->inSavePoint([&](bool*) { db_->executeUpdate("insert into t values (3)"); });
        EXPECT_FALSE(kept);
        *rollback = false;
    });
    EXPECT_FALSE(outer);
    EXPECT_EQ(column("select x from t"), (std::vector<Value>{1, 3}));

    auto undone = db_->inSavePoint([&](bool* rollback) {
        db_->executeUpdate("delete from t");
        *rollback = true;
    });
    EXPECT_FALSE(undone);
    EXPECT_EQ(column("select x from t"), (std::vector<Value>{1, 3}));
    EXPECT_FALSE(db_->inTransaction());
}

TEST_F(SLDatabaseTest, InSavePointDoesNotRunTheBlockWhenItCannotStart) {
    // With the connection closed, the statement that opens the savepoint fails before the block
    // could be called.
    db_->close();
    bool ran = false;
    LogCapture log;
    auto error = db_->inSavePoint([&](bool*) { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kSLDatabaseErrorDomain);
}

// The counter is shared by every connection: threads drawing at once must never get
// the same number, and one thread's calls count up by one.
TEST_F(SLDatabaseTest, SavePointNamesAreDrawnOnceEach) {
    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    // Created before the threads start, so that this one capture collects the trace lines of all
    // four.
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            // Each thread opens its own connection; only the counter behind the names is common to
            // them.
            auto db = SLDatabase::database();
            ASSERT_TRUE(db->open());
            // The generated names are not returned to the caller, so the test reads them from the
            // traced statements.
            db->setTraceExecution(true);
            for (int i = 0; i < kCalls; ++i) EXPECT_FALSE(db->inSavePoint([](bool*) {}));
        });
    }
    for (auto& thread : threads) thread.join();
    // A set folds equal numbers together, so a number drawn twice would leave fewer than 4 * 50 =
    // 200 entries.
    std::set<unsigned long> numbers;
    for (const std::string& line : log.lines()) {
        const std::string marker = "executeUpdate: savepoint 'dbSavePoint";
        const size_t at = line.find(marker);
        // The marker wants savepoint right after the executeUpdate prefix, so a statement that
        // starts with release is passed over. stoul reads the digits and stops at the closing
        // quote.
        if (at != std::string::npos) numbers.insert(std::stoul(line.substr(at + marker.size())));
    }
    ASSERT_EQ(numbers.size(), size_t(kThreads * kCalls));
    // 200 different numbers whose ends lie 199 apart must be consecutive, whatever value the
    // counter had before this test.
    EXPECT_EQ(*numbers.rbegin() - *numbers.begin(), unsigned(kThreads * kCalls - 1));  // no gaps
}

TEST_F(SLDatabaseTest, CustomFunctionsSeeTheirArguments) {
    std::vector<int> counts;
    // An argument count of -1 tells SQLite to accept any number of arguments, including none.
    db_->makeFunctionNamed("total", -1,
                           [&](sqlite3_context* context, int argc, sqlite3_value** argv) {
                               counts.push_back(argc);
                               int64_t sum = 0;
                               for (int i = 0; i < argc; ++i) sum += sqlite3_value_int64(argv[i]);
                               sqlite3_result_int64(context, sum);
                           });
    EXPECT_EQ(db_->intForQuery("select total()"), 0);
    EXPECT_EQ(db_->intForQuery("select total(1, 2, 3)"), 6);
    EXPECT_EQ(db_->intForQuery("select total(?, ?)", {40, 2}), 42);
    EXPECT_EQ(counts, (std::vector<int>{0, 3, 2}));

    // A fixed count is enforced by SQLite; registering again replaces the definition.
    db_->makeFunctionNamed("twice", 1, [](sqlite3_context* context, int, sqlite3_value** argv) {
        sqlite3_result_int(context, 2 * sqlite3_value_int(argv[0]));
    });
    LogCapture log;
    // SQLite checks the argument count while preparing the statement, so there is no result set to
    // step.
    EXPECT_FALSE(db_->executeQuery("select twice(1, 2)"));
    EXPECT_EQ(db_->intForQuery("select twice(21)"), 42);
    db_->makeFunctionNamed("twice", 1, [](sqlite3_context*, int, sqlite3_value**) {
        throw std::runtime_error("thrown inside");
    });
    // Preparing succeeds because the function runs only when the row is stepped. The exception
    // must be turned into an SQLite error there, with its text as the description, and not unwind
    // through SQLite's C code.
    auto rs = db_->executeQuery("select twice(21)");
    NSError error;
    EXPECT_FALSE(rs->nextWithError(&error));
    EXPECT_EQ(error.localizedDescription(), "thrown inside");
}
