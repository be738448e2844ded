// Groups: creation and reopening; blocks from many threads run one at a time;
// re-entry; transactions (commit, rollback, refused begin) and savepoints.
#include <atomic>
#include <thread>

#include "db/SLDatabaseQueue.h"
#include "platform/foundation/NSLog.h"
#include "tests/db/SLDatabaseFixture.h"

// Checks that the queue runs blocks one at a time on its connection, and what it does when that
// connection is closed, cannot be reopened, or cannot begin or commit a transaction. queue_ and
// the base fixture's db_ are separate connections to one file: db_ creates the table before the
// queue opens, reads back what the queue committed, and holds locks that get in its way. After
// close() the next block makes the queue open a new connection at the path set by then, so the
// order of close(), setPath() and the next block matters.
class SLDatabaseQueueTest : public SLDatabaseTest {
protected:
    void SetUp() override {
        SLDatabaseTest::SetUp();
        ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
        queue_ = SLDatabaseQueue::databaseQueueWithPath(path());
        // Creation answers null when the file cannot be opened, so stopping here keeps the tests
        // from calling through a null queue.
        ASSERT_TRUE(queue_);
    }
    std::shared_ptr<SLDatabaseQueue> queue_;
};

TEST_F(SLDatabaseQueueTest, RefusesAPathThatCannotOpen) {
    LogCapture log;
    const std::string nowhere = dir_.file("missing/x.db");
    EXPECT_FALSE(SLDatabaseQueue::databaseQueueWithPath(nowhere));
    EXPECT_TRUE(log.contains("Could not create database queue for path " + nowhere));
    // Without the create flag even an existing folder does not do.
    EXPECT_FALSE(
        SLDatabaseQueue::databaseQueueWithPath(dir_.file("new.db"), SQLITE_OPEN_READWRITE));
    // Without a path the queue works in memory and reports no path. Its default flags include the
    // create flag, the one left out in the call above.
    auto memory = SLDatabaseQueue::databaseQueue();
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->path(), std::nullopt);
    EXPECT_EQ(memory->openFlags(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

TEST_F(SLDatabaseQueueTest, ReopensAFreshConnectionAfterClose) {
    std::shared_ptr<SLDatabase> first;
    queue_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
        // Holding the old connection lets the test look at its handle after the close. It also
        // keeps the object's address from being reused, which would defeat the inequality check
        // below.
        first = db;
        EXPECT_TRUE(db->executeUpdate("insert into t values (1)"));
    });
    queue_->close();
    EXPECT_EQ(first->sqliteHandle(), nullptr);
    queue_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
        ASSERT_TRUE(db);
        EXPECT_NE(db, first);
        EXPECT_EQ(db->intForQuery("select count(*) from t"), 1);
    });

    // A reopen that fails hands the block no connection, and the next one tries again.
    queue_->close();
    queue_->setPath(dir_.file("missing/x.db"));
    LogCapture log;
    bool ran = false;
    queue_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
        ran = true;
        EXPECT_FALSE(db);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.contains("SLDatabaseQueue could not reopen database for path " +
                             dir_.file("missing/x.db")));
    NSError error;
    // Unlike inDatabase, which runs its block with a null connection, inTransaction does not run
    // the block at all and reports the failed open through the error.
    EXPECT_FALSE(queue_->inTransaction(
        [](const auto&, bool*) { ADD_FAILURE() << "ran without a database"; }, &error));
    EXPECT_EQ(error.code, SQLITE_CANTOPEN);
    queue_->setPath(path());
    queue_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) { EXPECT_TRUE(db); });
}

TEST_F(SLDatabaseQueueTest, RunsBlocksFromManyThreadsOneAtATime) {
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20;
    // Durability is not the point here; without it the 80 commits take milliseconds.
    queue_->inDatabase([](const std::shared_ptr<SLDatabase>& db) {
        EXPECT_TRUE(db->executeUpdate("pragma synchronous = off"));
    });
    // Both counters are atomic because a fault in the queue would let two blocks touch them at
    // once, and the test has to count that case reliably.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                auto body = [&](const std::shared_ptr<SLDatabase>& db) {
                    // fetch_add returns the value before the addition, so anything but 0 means
                    // that another block had entered and not yet left.
                    if (inside.fetch_add(1) != 0) ++overlaps;
                    // Each value is unique, as i stays below 1000: thread 2 at step 5 writes 2005.
                    // The total count then reveals lost rows and the distinct count reveals
                    // repeated ones.
                    EXPECT_TRUE(db->executeUpdate("insert into t values (?)", {t * 1000 + i}));
                    inside.fetch_sub(1);
                };
                // Odd steps go through inDatabase and even ones through inTransaction, 40 of each,
                // so plain blocks and transactions compete for the same queue.
                if (i % 2) {
                    queue_->inDatabase(body);
                } else {
                    EXPECT_TRUE(queue_->inTransaction([&](const auto& db, bool*) { body(db); }));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(db_->intForQuery("select count(*) from t"), kThreads * kBlocks);
    EXPECT_EQ(db_->intForQuery("select count(distinct x) from t"), kThreads * kBlocks);
}

TEST_F(SLDatabaseQueueTest, WarnsAboutAResultSetLeftOpen) {
    LogCapture log;
    // Declared outside the block so that the result set outlives it and is still open when the
    // queue looks for leftovers.
    std::shared_ptr<SLResultSet> kept;
    queue_->inDatabase(
        [&](const std::shared_ptr<SLDatabase>& db) { kept = db->executeQuery("select x from t"); });
    EXPECT_TRUE(
        log.contains("Warning: there is at least one open result set around after performing "
                     "[SLDatabaseQueue inDatabase:]"));
    kept->close();
}

TEST_F(SLDatabaseQueueTest, ReentryIsStoppedButOtherQueuesNest) {
    // This queue has a database of its own in memory, so nesting it cannot run into a file lock of
    // the outer queue.
    auto other = SLDatabaseQueue::databaseQueue();
    bool nested = false;
    queue_->inDatabase([&](const std::shared_ptr<SLDatabase>&) {
        other->inDatabase([&](const std::shared_ptr<SLDatabase>& db) { nested = db != nullptr; });
    });
    EXPECT_TRUE(nested);

    // Re-entry is refused and logged in every build (no deadlock, no abort); the outer
    // call goes on with its connection.
    LogCapture log;
    bool innerRan = false, outerDone = false;
    queue_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
        queue_->inDatabase([&](const std::shared_ptr<SLDatabase>&) { innerRan = true; });
        // This close is refused as well. The insert on the next line succeeds only because the
        // outer block's connection is still open.
        queue_->close();
        outerDone = db->executeUpdate("insert into t values (9)");
    });
    EXPECT_FALSE(innerRan);
    EXPECT_TRUE(outerDone);
    EXPECT_TRUE(log.contains(
        "inDatabase: was called reentrantly on the same queue, which would lead to a deadlock"));
    EXPECT_TRUE(log.contains("close was called reentrantly on the same queue"));
}

TEST_F(SLDatabaseQueueTest, TransactionsCommitOrRollBackAsAsked) {
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "exclusive");
        // Runs one insert in the kind of transaction under test and returns the queue's answer,
        // which is true both for a commit and for a rollback the block asked for.
        auto write = [&](int x, bool undo) {
            auto block = [x, undo](const std::shared_ptr<SLDatabase>& db, bool* rollback) {
                EXPECT_TRUE(db->inTransaction());
                db->executeUpdate("insert into t values (?)", {x});
                *rollback = undo;
            };
            return deferred ? queue_->inDeferredTransaction(block) : queue_->inTransaction(block);
        };
        EXPECT_TRUE(write(1, false));
        EXPECT_TRUE(write(2, true));
        EXPECT_EQ(column("select x from t"), std::vector<Value>{1});
        // Empties the table so that the deferred pass starts from the same state as the exclusive
        // one.
        ASSERT_TRUE(db_->executeUpdate("delete from t"));
    }
}

// A block run outside the transaction it asked for would write row by row, and its
// rollback would undo nothing.
TEST_F(SLDatabaseQueueTest, BlockDoesNotRunWhenTheTransactionCannotBegin) {
    // The setting stays with the queue's connection for the whole test, so both the refused begin
    // and the refused commit below fail at once instead of retrying.
    queue_->inDatabase(
        [](const std::shared_ptr<SLDatabase>& db) { db->setMaxBusyRetryTimeInterval(0); });
    ASSERT_TRUE(db_->beginTransaction());  // another connection holds the write lock
    LogCapture log;
    NSError error;
    bool ran = false;
    EXPECT_FALSE(queue_->inTransaction(
        [&](const std::shared_ptr<SLDatabase>& db, bool* rollback) {
            ran = true;
            db->executeUpdate("insert into t values (9)");
            *rollback = true;
        },
        &error));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_BUSY));
    EXPECT_TRUE(log.contains(
        "SLDatabaseQueue could not begin a transaction (5: database is locked); the block "
        "was not run"));
    ASSERT_TRUE(db_->commit());

    // A commit that fails is rolled back, so the next block starts outside a transaction.
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1)"));
    // Lives outside the block because it must still be reading when the queue commits, which
    // happens after the block has returned.
    std::shared_ptr<SLResultSet> reader;
    // A deferred transaction takes no lock at its start. The insert then takes a write lock that
    // still admits readers, and only the commit needs the file to itself, so the failure comes
    // after the block has succeeded. Row 1, inserted just before, gives the reader a row to stop
    // on.
    EXPECT_FALSE(queue_->inDeferredTransaction(
        [&](const std::shared_ptr<SLDatabase>& db, bool*) {
            EXPECT_TRUE(db->executeUpdate("insert into t values (2)"));
            reader = db_->executeQuery("select x from t");
            EXPECT_TRUE(
                reader->next());  // a reader mid-way holds a shared lock: the commit is busy
        },
        &error));
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_BUSY));
    reader->close();
    queue_->inDatabase(
        [](const std::shared_ptr<SLDatabase>& db) { EXPECT_FALSE(db->inTransaction()); });
    // Only row 1 is left: the block's insert of 2 was undone although the block never asked for a
    // rollback.
    EXPECT_EQ(column("select x from t"), std::vector<Value>{1});
}

TEST_F(SLDatabaseQueueTest, SavePointsRollBackTheirBlockOnly) {
    ASSERT_TRUE(queue_->inTransaction([&](const std::shared_ptr<SLDatabase>& db, bool*) {
        db->executeUpdate("insert into t values (1)");
    }));
    EXPECT_FALSE(queue_->inSavePoint([](const std::shared_ptr<SLDatabase>& db, bool* rollback) {
        db->executeUpdate("insert into t values (2)");
        *rollback = true;
    }));
    // Here false means that the savepoint was released without an error, the same answer as for
    // the rollback above, so the rows have to tell the two apart.
    EXPECT_FALSE(queue_->inSavePoint([](const std::shared_ptr<SLDatabase>& db, bool*) {
        db->executeUpdate("insert into t values (3)");
    }));
    EXPECT_EQ(column("select x from t"), (std::vector<Value>{1, 3}));
}
