// Groups: checkout order and counts; concurrent checkouts; the maximum; the delegate;
// returning twice; transactions and savepoints through the pool.
#include <latch>
#include <thread>

#include "db/SLDatabasePool.h"
#include "platform/foundation/NSLog.h"
#include "tests/db/SLDatabaseFixture.h"

// Checks the connection pool against a real database file, with the base fixture's db_ as an
// independent connection to the same file. db_ creates the table before the pool exists, later
// reads back what pool connections committed, and holds the lock that makes a pool transaction
// fail. Snapshots of the idle, checked-out and open counts show whether a connection was lost or
// counted twice. A connection taken with db() stays checked out until it is pushed back, whereas
// inDatabase and the transaction calls return theirs when the block ends.
class SLDatabasePoolTest : public SLDatabaseTest {
protected:
    void SetUp() override {
        SLDatabaseTest::SetUp();
        ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
        pool_ = SLDatabasePool::databasePoolWithPath(path());
    }
    // The defaulted comparison lets one EXPECT_EQ check the three numbers together. In the
    // expected values open equals in plus out, as in {0, 2, 2} while two connections are held.
    struct Counts {
        size_t in, out, open;
        bool operator==(const Counts&) const = default;
    };
    Counts counts() const {
        return {pool_->countOfCheckedInDatabases(), pool_->countOfCheckedOutDatabases(),
                pool_->countOfOpenDatabases()};
    }
    std::shared_ptr<SLDatabasePool> pool_;
};

TEST_F(SLDatabasePoolTest, HandsBackTheMostRecentlyReturnedConnection) {
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));  // nothing is made before it is needed
    std::shared_ptr<SLDatabase> first, second;
    pool_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
        first = db;
        EXPECT_EQ(counts(), (Counts{0, 1, 1}));
        EXPECT_TRUE(db->executeUpdate("insert into t values (1)"));
    });
    pool_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) { second = db; });
    EXPECT_EQ(first, second);
    EXPECT_EQ(counts(), (Counts{1, 0, 1}));

    // Two checked out at once, returned in order: the later one comes out first.
    auto a = pool_->db();
    auto b = pool_->db();
    EXPECT_NE(a, b);
    EXPECT_EQ(counts(), (Counts{0, 2, 2}));
    pool_->pushDatabaseBackInPool(a);
    pool_->pushDatabaseBackInPool(b);
    EXPECT_EQ(pool_->db(), b);
    pool_->pushDatabaseBackInPool(nullptr);  // nothing happens

    // At this point a is idle and b is checked out again by the line that compared it, yet both
    // leave the counts.
    pool_->releaseAllDatabases();
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));
}

TEST_F(SLDatabasePoolTest, ConcurrentBlocksGetConnectionsOfTheirOwn) {
    constexpr int kThreads = 3;
    // No block can end, and so return its connection, until all three have arrived. Without the
    // latch a quick thread could finish first and its connection be reused by the next, and the
    // inequality checks below would fail by chance.
    std::latch allInside(kThreads);
    // Sized before the threads start, so each thread writes a slot of its own and needs no lock;
    // the slots are read only after the joins.
    std::vector<std::shared_ptr<SLDatabase>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            pool_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
                seen[t] = db;
                allInside.arrive_and_wait();  // every block runs at the same time
                EXPECT_EQ(db->intForQuery("select count(*) from t"), 0);
            });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
    EXPECT_EQ(counts(), (Counts{3, 0, 3}));
}

TEST_F(SLDatabasePoolTest, StopsAtTheMaximum) {
    pool_->setMaximumNumberOfDatabasesToCreate(1);
    auto held = pool_->db();
    ASSERT_TRUE(held);
    LogCapture log;
    bool ran = false;
    // At the maximum the block still runs, but with a null connection, so a block given to
    // inDatabase has to check its argument.
    pool_->inDatabase([&](const std::shared_ptr<SLDatabase>& db) {
        ran = true;
        EXPECT_FALSE(db);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.contains("Maximum number of databases (1) has already been reached!"));
    EXPECT_EQ(counts(), (Counts{0, 1, 1}));
    pool_->pushDatabaseBackInPool(held);
    EXPECT_EQ(pool_->db(), held);  // the idle one is still handed out at the maximum
}

TEST_F(SLDatabasePoolTest, RefusesWhatCannotOpen) {
    // The folder "missing" is never created, and SQLite creates a database file but not the folder
    // above it, so the open must fail.
    auto pool = SLDatabasePool::databasePoolWithPath(dir_.file("missing/x.db"));
    LogCapture log;
    EXPECT_FALSE(pool->db());
    EXPECT_TRUE(
        log.contains("Could not open up the database at path " + dir_.file("missing/x.db")));
    EXPECT_EQ(pool->countOfOpenDatabases(), 0u);
}

namespace {

// Counts the pool's two callbacks and records what the pool looked like at the moment of asking. A
// test sets accept to choose the answer to the next checkout.
class CountingDelegate : public SLDatabasePoolDelegate {
public:
    bool databasePoolShouldAddDatabaseToPool(SLDatabasePool& pool,
                                             const std::shared_ptr<SLDatabase>& db) override {
        ++asked;
        // A live handle here shows that the connection is opened before the delegate is consulted.
        openWhenAsked = db->sqliteHandle() != nullptr;
        countWhenAsked = pool.countOfOpenDatabases();  // the lock queue lets its delegate read
        return accept;
    }
    void databasePoolDidAddDatabase(SLDatabasePool&, const std::shared_ptr<SLDatabase>&) override {
        ++added;
    }
    bool accept = true;
    int asked = 0, added = 0;
    bool openWhenAsked = false;
    size_t countWhenAsked = 0;
};

}  // namespace

TEST_F(SLDatabasePoolTest, DelegateIsAskedAndTold) {
    // This is the only strong reference the test keeps, so the reset further down can show that
    // the pool does not keep its delegate alive.
    auto delegate = std::make_shared<CountingDelegate>();
    pool_->setDelegate(delegate);
    auto a = pool_->db();
    pool_->pushDatabaseBackInPool(a);
    EXPECT_EQ(pool_->db(), a);
    EXPECT_EQ(delegate->asked, 2);  // asked at every checkout
    EXPECT_EQ(delegate->added, 1);  // told only of the new connection
    EXPECT_TRUE(delegate->openWhenAsked);
    pool_->pushDatabaseBackInPool(a);

    // Refusing makes every checkout answer null and closes the connection.
    delegate->accept = false;
    EXPECT_FALSE(pool_->db());
    // The refused connection was the idle one, and it is closed although the test still holds a
    // reference to it.
    EXPECT_EQ(a->sqliteHandle(), nullptr);
    EXPECT_FALSE(pool_->db());
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));
    EXPECT_EQ(delegate->added, 1);

    // A delegate that went away is not asked.
    delegate.reset();
    EXPECT_TRUE(pool_->db());
}

TEST_F(SLDatabasePoolTest, ReturningTwiceIsRefusedAndLogged) {
    auto db = pool_->db();
    pool_->pushDatabaseBackInPool(db);
    LogCapture log;
    // The connection is already idle. A second entry for it would make the counts {2, 0, 2} and
    // let two later checkouts share one connection.
    pool_->pushDatabaseBackInPool(db);
    EXPECT_TRUE(log.contains("already present in the pool"));
    EXPECT_EQ(counts(), (Counts{1, 0, 1}));
    // Two checkouts get two connections, not the same one twice.
    auto first = pool_->db(), second = pool_->db();
    EXPECT_NE(first, second);
}

TEST_F(SLDatabasePoolTest, TransactionsAndSavePoints) {
    EXPECT_TRUE(pool_->inTransaction([](const std::shared_ptr<SLDatabase>& db, bool*) {
        db->executeUpdate("insert into t values (1)");
    }));
    // Asking for a rollback is not a failure: the call still answers true because the transaction
    // ended as the block wished.
    EXPECT_TRUE(
        pool_->inDeferredTransaction([](const std::shared_ptr<SLDatabase>& db, bool* rollback) {
            db->executeUpdate("insert into t values (2)");
            *rollback = true;
        }));
    // The savepoint result has the opposite sense to the transaction result: it is false when
    // nothing went wrong, both for this rollback and for the release below.
    EXPECT_FALSE(pool_->inSavePoint([](const std::shared_ptr<SLDatabase>& db, bool* rollback) {
        db->executeUpdate("insert into t values (3)");
        *rollback = true;
    }));
    EXPECT_FALSE(pool_->inSavePoint([](const std::shared_ptr<SLDatabase>& db, bool*) {
        db->executeUpdate("insert into t values (4)");
    }));
    // Rows 2 and 3 were rolled back, so 1 and 4 remain. Reading through db_ proves that they were
    // committed, since another connection wrote them.
    EXPECT_EQ(column("select x from t"), (std::vector<Value>{1, 4}));
    EXPECT_EQ(counts(), (Counts{1, 0, 1}));

    // A transaction that cannot begin: the block does not run, the connection goes back.
    ASSERT_TRUE(db_->beginTransaction());
    // The pool has one idle connection, so the setting lands on the one that inTransaction takes
    // next. With a zero interval it fails at once instead of retrying against the lock held by
    // db_.
    pool_->inDatabase(
        [](const std::shared_ptr<SLDatabase>& db) { db->setMaxBusyRetryTimeInterval(0); });
    LogCapture log;
    NSError error;
    bool ran = false;
    EXPECT_FALSE(pool_->inTransaction([&](const auto&, bool*) { ran = true; }, &error));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_BUSY));
    EXPECT_TRUE(log.contains(
        "SLDatabasePool could not begin a transaction (5: database is locked); the block "
        "was not run"));
    EXPECT_EQ(counts(), (Counts{1, 0, 1}));
    ASSERT_TRUE(db_->commit());
}
