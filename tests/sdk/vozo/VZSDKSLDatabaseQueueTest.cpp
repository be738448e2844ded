// Groups: serial work (nesting, other threads, the per-thread count); reopening;
// transactions; savepoints; the pool (limit, reuse, refusal, returning twice, a file
// that does not open, threads).
#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSThread.h"
#include "sdk/vozo/db/NSThread+VZSDKSLDDispatchSync.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLDatabasePool.h"
#include "sdk/vozo/db/VZSDKSLDatabaseQueue.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using VZSDKDB = std::shared_ptr<VZSDKSLDatabase>;

// Gives each test a queue on a fresh database file that already holds an empty one-column table t,
// with helpers that count its rows and read savepoint numbers from the trace log.
class VZSDKSLDatabaseQueueTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        queue_ = VZSDKSLDatabaseQueue::databaseQueueWithPath(dir_.file("queue.db"));
        ASSERT_TRUE(queue_);
        // An ASSERT inside the lambda leaves only the lambda, but the fatal failure it records
        // still keeps gtest from running the test body.
        queue_->inDatabase(
            [](const VZSDKDB& db) { ASSERT_TRUE(db->executeUpdate("create table t (a)")); });
    }
    int rows() {
        // If the block never ran, -1 would remain and could not be mistaken for an empty table.
        int count = -1;
        queue_->inDatabase(
            [&](const VZSDKDB& db) { count = db->intForQuery("select count(*) from t"); });
        return count;
    }
    // The savepoint numbers traced while body ran.
    template <class Body>
    std::vector<long> savePointNumbers(Body body) {
        // The capture sees only what body logs. Tracing must already be on for the connection, or
        // the result is empty.
        LogCapture log;
        body();
        std::vector<long> numbers;
        // The marker ends right before the digits and stol stops at the first character after
        // them, so a line with savePoint12' gives 12.
        const std::string marker = "executeUpdate: savepoint 'savePoint";
        for (const std::string& line : log.lines()) {
            if (auto at = line.find(marker); at != std::string::npos) {
                numbers.push_back(std::stol(line.substr(at + marker.size())));
            }
        }
        return numbers;
    }

    // Members are destroyed in reverse order, so the queue goes before the directory that holds
    // its file.
    TemporaryDirectory dir_;
    std::shared_ptr<VZSDKSLDatabaseQueue> queue_;
};

// Turns down each database the pool offers it, which lets a test reach the pool's refusal path.
class VZSDKPoolRefusal : public VZSDKSLDatabasePoolDelegate {
public:
    bool vzsdk_databasePoolShouldAddDatabaseToPool(VZSDKSLDatabasePool&, const VZSDKDB&) override {
        return false;
    }
};

}  // namespace

TEST_F(VZSDKSLDatabaseQueueTest, NestedWorkRunsAtOnceAndThreadsTakeTurns) {
    const auto caller = std::this_thread::get_id();
    queue_->inDatabase([&](const VZSDKDB& outer) {
        // The count belongs to one thread and one queue: 1 inside this block, and 0 again once the
        // block has returned.
        ASSERT_EQ(
            vzsdksld_operationCountOfQueue(*NSThread::currentThread(), queue_->dispatchQueue()), 1);
        // Nested work has to run inline on the same connection. If it waited for its turn, it
        // would wait for the outer block, which cannot end before the nested one does.
        queue_->inDatabase([&](const VZSDKDB& inner) {
            EXPECT_EQ(inner, outer);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_TRUE(inner->executeUpdate("insert into t values (0)"));
        });
        EXPECT_TRUE(queue_->inTransaction(
            [](const VZSDKDB& db, bool*) { db->executeUpdate("insert into t values (0)"); }));
    });
    EXPECT_EQ(vzsdksld_operationCountOfQueue(*NSThread::currentThread(), queue_->dispatchQueue()),
              0);
    const std::string key = vzsdksld_operationCountKeyForDispatchQueue(*NSThread::currentThread(),
                                                                       queue_->dispatchQueue());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the varying address out.
    EXPECT_EQ(key.rfind("com.vedi.thread_dispatch_count.sldb.<VZSDKSLDatabaseQueue: 0x", 0), 0u)
        << key;

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 25; ++i) {
                queue_->inDatabase([&](const VZSDKDB& db) {
                    // Nested from a worker thread too.
                    queue_->inDatabase([](const VZSDKDB& same) {
                        same->executeUpdate("insert into t values (1)");
                    });
                    // All threads share this connection, so a result set left open here would be
                    // handed on to the next block.
                    EXPECT_FALSE(db->hasOpenResultSets());
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Two rows come from the nested calls above and 4 threads times 25 rounds add 100, which makes
    // 102.
    EXPECT_EQ(rows(), 102);
}

TEST_F(VZSDKSLDatabaseQueueTest, ReopensAfterClose) {
    VZSDKSLDatabase* before = nullptr;
    queue_->inDatabase([&](const VZSDKDB& db) { before = db.get(); });
    queue_->close();
    // Work after close opens the file again. Finding t, which SetUp created, shows that it is the
    // same database.
    queue_->inDatabase([&](const VZSDKDB& db) {
        ASSERT_TRUE(db);
        EXPECT_TRUE(db->goodConnection());
        EXPECT_TRUE(db->tableExists("t"));
    });
    (void)before;

    LogCapture log;
    // The parent folder does not exist, so the file cannot be created and the factory answers null
    // instead of a queue that fails later.
    EXPECT_EQ(VZSDKSLDatabaseQueue::databaseQueueWithPath(dir_.file("missing/folder/x.db")),
              nullptr);
    EXPECT_TRUE(log.contains("Could not create database queue for path"));
}

TEST_F(VZSDKSLDatabaseQueueTest, TransactionsAnswerTheirOutcome) {
    // The result is false when the block asks for a rollback and true when it leaves the flag
    // alone.
    EXPECT_FALSE(queue_->inTransaction([](const VZSDKDB& db, bool* rollback) {
        db->executeUpdate("insert into t values (1)");
        *rollback = true;
    }));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(queue_->inDeferredTransaction(
        [](const VZSDKDB& db, bool*) { db->executeUpdate("insert into t values (1)"); }));
    EXPECT_EQ(rows(), 1);
}

// Numbered from 0 in each run of the app, the queues and the pools each on their own.
TEST_F(VZSDKSLDatabaseQueueTest, SavePointsAreNumberedAndRolledBack) {
    // Starts a fresh run of the app, so the numbers do not depend on the tests that ran earlier.
    TemporaryDevice device;
    queue_->inDatabase([](const VZSDKDB& db) { db->setTraceExecution(true); });
    const std::vector<long> numbers = savePointNumbers([&] {
        // nullopt means that no error occurred. A rollback the block asked for is not an error, so
        // both calls answer the same and only the row count tells them apart.
        EXPECT_EQ(queue_->inSavePoint([](const VZSDKDB& db, bool* rollback) {
            db->executeUpdate("insert into t values (1)");
            *rollback = true;
        }),
                  std::nullopt);
        EXPECT_EQ(queue_->inSavePoint([](const VZSDKDB& db, bool*) {
            db->executeUpdate("insert into t values (2)");
        }),
                  std::nullopt);
    });
    EXPECT_EQ(numbers, (std::vector<long>{0, 1}));
    EXPECT_EQ(rows(), 1);
    // Nothing is left open: another connection can write at once.
    auto other = VZSDKSLDatabase::databaseWithPath(dir_.file("queue.db"));
    ASSERT_TRUE(other->open());
    // With a low limit, a lock left behind would make the insert fail soon instead of retrying on
    // and on.
    other->setBusyRetryTimeout(1);
    EXPECT_TRUE(other->executeUpdate("insert into t values (3)"));

    auto pool = VZSDKSLDatabasePool::databasePoolWithPath(dir_.file("queue.db"));
    ASSERT_TRUE(pool);
    // Tracing is set per connection. This one goes back to the pool and is reused by the savepoint
    // call below.
    pool->inDatabase([](const VZSDKDB& db) { db->setTraceExecution(true); });
    EXPECT_EQ(savePointNumbers([&] { pool->inSavePoint([](const VZSDKDB&, bool*) {}); }),
              std::vector<long>{0});
    // Without the restart the queue would go on from 1 to 2.
    device.restart();
    EXPECT_EQ(savePointNumbers([&] { queue_->inSavePoint([](const VZSDKDB&, bool*) {}); }),
              std::vector<long>{0});
}

TEST_F(VZSDKSLDatabaseQueueTest, PoolLimitReuseAndRefusal) {
    auto pool = VZSDKSLDatabasePool::databasePoolWithPath(dir_.file("queue.db"));
    // Creating the pool opens nothing; the first request does.
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u);
    VZSDKDB first = pool->db();
    ASSERT_TRUE(first);
    pool->pushDatabaseBackInPool(first);
    EXPECT_EQ(pool->db(), first);  // reused
    pool->pushDatabaseBackInPool(first);
    EXPECT_EQ(pool->countOfOpenDatabases(), 1u);
    EXPECT_EQ(pool->countOfCheckedInDatabases(), 1u);

    // The inner catch checks the exception's name, then rethrows so that EXPECT_THROW still sees
    // it.
    EXPECT_THROW(
        {
            try {
                pool->pushDatabaseBackInPool(first);
            } catch (const NSException& e) {
                EXPECT_EQ(e.name(), "Database already in pool");
                throw;
            }
        },
        NSException);

    pool->setMaximumNumberOfDatabasesToCreate(2);
    VZSDKDB a = pool->db(), b = pool->db();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    LogCapture log;
    // At the limit a request is answered with null at once; it does not wait for a database to
    // come back.
    EXPECT_EQ(pool->db(), nullptr);
    EXPECT_TRUE(log.contains("Maximum number of databases (2) has already been reached!"));
    pool->pushDatabaseBackInPool(a);
    pool->pushDatabaseBackInPool(b);
    pool->releaseAllDatabases();
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u);

    auto refusal = std::make_shared<VZSDKPoolRefusal>();
    pool->setDelegate(refusal);
    // The pool was emptied above, so this request has to open a new database and put it to the
    // delegate.
    EXPECT_EQ(pool->db(), nullptr);
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u);  // the refused one left the lists

    auto nowhere = VZSDKSLDatabasePool::databasePoolWithPath(dir_.file("missing/folder/x.db"));
    nowhere->setMaximumNumberOfDatabasesToCreate(1);
    // A database that fails to open must not use up the limit of 1, so the count is still 0 after
    // two attempts.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(nowhere->db(), nullptr);
    EXPECT_TRUE(log.contains("Could not open up the database at path"));
    EXPECT_EQ(nowhere->countOfOpenDatabases(), 0u);
}

// On the host clock: writers on plain threads wait out each other's locks in real
// 20 µs sleeps, which virtual time would hold until the main thread moved it.
TEST(VZSDKSLDatabasePoolTest, WorkFromThreads) {
    TemporaryDirectory dir;
    auto pool = VZSDKSLDatabasePool::databasePoolWithPath(dir.file("pool.db"));
    pool->inDatabase(
        [](const VZSDKDB& db) { ASSERT_TRUE(db->executeUpdate("create table t (a)")); });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                pool->inDatabase([&](const VZSDKDB& db) {
                    if (!db->executeUpdate("insert into t values (1)"))
                        ++failures;  // no retry limit
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread holds one connection at a time and returns it after each block, so three threads
    // never need more than three.
    EXPECT_LE(pool->countOfOpenDatabases(), 3u);
    EXPECT_EQ(pool->countOfCheckedOutDatabases(), 0u);

    pool->inTransaction([](const VZSDKDB& db, bool* rollback) {
        db->executeUpdate("insert into t values (1)");
        *rollback = true;
    });
    EXPECT_EQ(pool->inSavePoint(
                  [](const VZSDKDB& db, bool*) { db->executeUpdate("insert into t values (1)"); }),
              std::nullopt);
    int count = 0;
    pool->inDatabase([&](const VZSDKDB& db) { count = db->intForQuery("select count(*) from t"); });
    // The threads insert 3 times 10 rows, the transaction is rolled back and the savepoint keeps
    // one, which makes 31.
    EXPECT_EQ(count, 31);
}
