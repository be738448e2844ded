// VZSDKDBObjectStore and VZSDKDBManager on the app's real statistics database. Groups:
// the buffer (its size, the eleventh add, reads and deletions that write it out first,
// the app's background and foreground); stores of two class names on one table; the
// database file (copied from the bundle, or made new in Caches with its table).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/stats/NSFileManager+Utilities.h"
#include "sdk/vozo/stats/VZSDKDBObjectStore.h"
#include "tests/sdk/vozo/VZSDKStatisticsTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Numbers its records across calls and stores through added_, so a test can name any record by its
// position: the n-th added, counting from zero, has event "e" plus n and time kStoreBase + n.
class VZSDKDBObjectStoreTest : public VozoStatisticsTest {
protected:
    // Adds count records with distinct events, one second apart.
    void addStoreRecords(int count, const std::shared_ptr<VZSDKDBObjectStore>& store) {
        // After nine records a further call for two adds e9 and e10, at nine and ten seconds past
        // the base.
        for (int i = 0; i < count; ++i)
            store->addObject(
                statisticsRecordAt(kStoreBase + added_ + i, "e" + std::to_string(added_ + i)));
        added_ += count;
    }

    static constexpr double kStoreBase = 1420000000;
    int added_ = 0;
};

// SQLite calls this just before a commit on the connection it is set on; a result other than zero
// would turn the commit into a rollback. The counter is atomic because the commit need not run on
// the test's thread.
int storeCountCommit(void* counter) {
    ++*static_cast<std::atomic<int>*>(counter);
    return 0;  // go on with the commit
}

}  // namespace

TEST_F(VZSDKDBObjectStoreTest, BufferSizeReadsTenUnlessSet) {
    auto store = recordStore();
    EXPECT_EQ(store->bufferSize(), 10u);
    EXPECT_EQ(store->bufferSize(), 10u);
    store->setBufferSize(3);
    EXPECT_EQ(store->bufferSize(), 3u);
    // Zero does not mean an unbuffered store: it brings back the default of ten.
    store->setBufferSize(0);
    EXPECT_EQ(store->bufferSize(), 10u);
}

TEST_F(VZSDKDBObjectStoreTest, EleventhAddWritesTheFirstTenInOneTransaction) {
    auto store = recordStore();
    std::atomic<int> commits{0};
    auto manager = VZSDKDBManager::sharedManager();
    // A commit hook belongs to one connection, so it is set from inside a block on the manager's
    // own database, the one the store writes through.
    manager->writeDatabaseBlockInTransaction(
        [&commits](const std::shared_ptr<VZSDKSLDatabase>& db) {
            sqlite3_commit_hook(db->sqliteHandle(), storeCountCommit, &commits);
        });
    waitForStatisticsDatabase();
    // Read after the wait, so a commit from the block that set the hook is already in the
    // baseline.
    const int before = commits.load();

    addStoreRecords(10, store);
    EXPECT_EQ(rowsInStatisticsFile(), 0);
    EXPECT_EQ(store->recordBuffers().size(), 10u);
    EXPECT_EQ(commits.load(), before);

    // A full buffer is written out when the next record arrives, not when the tenth does. The new
    // record, e10, then starts the next buffer.
    addStoreRecords(1, store);
    EXPECT_EQ(rowsInStatisticsFile(), 10);
    ASSERT_EQ(store->recordBuffers().size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<VZSDKStatisticsRecord>(store->recordBuffers()[0])->eventID,
              "e10");
    // One commit for ten rows; a transaction for each row would have given before + 10.
    EXPECT_EQ(commits.load(), before + 1);

    // The hook holds a pointer to the local counter, so it must come off, and the wait below must
    // finish, before commits goes out of scope.
    manager->writeDatabaseBlockInTransaction([](const std::shared_ptr<VZSDKSLDatabase>& db) {
        sqlite3_commit_hook(db->sqliteHandle(), nullptr, nullptr);
    });
    waitForStatisticsDatabase();
}

TEST_F(VZSDKDBObjectStoreTest, ReadsAndDeletionsWriteTheBufferOutFirst) {
    auto store = recordStore();
    // Nine stay under the limit of ten, so it is the read that writes them out.
    addStoreRecords(9, store);
    const auto records = storedRecords();
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records.front()->eventID, "e0");
    EXPECT_EQ(records.back()->eventID, "e8");
    EXPECT_TRUE(store->recordBuffers().empty());

    // Two still buffered, then a deletion over them and the first three.
    addStoreRecords(2, store);
    // Both ends count: e0, e1 and e2 go.
    store->deleteObjectsFromTime(kStoreBase, kStoreBase + 2);
    // e10 lies exactly at this time and survives, because equal ends are no range.
    store->deleteObjectsFromTime(kStoreBase + 10, kStoreBase + 10);  // not a range: nothing
    // Takes e9 alone. Eleven records less three and one leaves seven.
    store->deleteObjectsFromDate(NSDate{kStoreBase + 9}, NSDate{kStoreBase + 9.5});
    EXPECT_EQ(storedRecords().size(), 7u);  // e3 … e8 and e10

    bool answered = false;
    // e5 lies at this time, yet the handler is not called at all, not even with an empty result.
    // The wait gives a late call time to show.
    store->objectsFromTime(kStoreBase + 5, kStoreBase + 5, [&answered](auto) { answered = true; });
    waitForStatisticsDatabase();
    EXPECT_FALSE(answered);
}

TEST_F(VZSDKDBObjectStoreTest, BackgroundAndForegroundWriteTheBufferOut) {
    auto store = recordStore();
    // Runs on over both notifications: three rows after the first, six after the second.
    int expected = 0;
    for (const char* name : {UIApplicationDidEnterBackgroundNotification,
                             UIApplicationWillEnterForegroundNotification}) {
        SCOPED_TRACE(name);
        addStoreRecords(3, store);
        NSNotificationCenter::defaultCenter()->postNotificationName(name);
        EXPECT_TRUE(store->recordBuffers().empty());
        EXPECT_EQ(rowsInStatisticsFile(), expected += 3);
    }
}

TEST_F(VZSDKDBObjectStoreTest, StoresOfTwoClassNamesShareTheTable) {
    auto records = recordStore();
    auto others = VZSDKDBObjectStore::sharedStore("VZSDKStatisticsOtherRecord");
    EXPECT_NE(records, others);
    EXPECT_EQ(records, recordStore());
    // The second name still resolves to the statistics record class, which is why both stores
    // write to one table.
    EXPECT_EQ(others->storeObjectClass().className(), "VZSDKStatisticsRecord");
    addStoreRecords(1, records);
    addStoreRecords(1, others);
    // This store is a separate object with a record of its own waiting, so it is flushed by hand
    // before the rows are counted.
    others->flushBuffers();
    EXPECT_EQ(storedRecords().size(), 2u);
    EXPECT_EQ(rowsInStatisticsFile(), 2);
}

TEST_F(VZSDKDBObjectStoreTest, NewDatabaseIsMadeInCachesWithTheTable) {
    // The path is taken before any store is made, so the check below sees that no file exists yet.
    const std::string path = VZSDKDBManager::databasePath();
    EXPECT_FALSE(vzsdk_FileExists(path));
    // Getting the store is enough to create the file and its table; no record is added.
    recordStore();
    waitForStatisticsDatabase();
    EXPECT_EQ(path, vzsdk_PathForFileInCacheNamed("VZSDKStatistics.db"));
    EXPECT_TRUE(vzsdk_FileExists(path));
    auto db = VZSDKSLDatabase::databaseWithPath(path);
    ASSERT_TRUE(db->open());
    EXPECT_TRUE(db->tableExists("statistics_records"));
    EXPECT_EQ(VZSDKDBManager::sharedManager()->db()->busyRetryTimeout(),
              VZSDKDBManager::kBusyRetryTimeout);
}

TEST_F(VZSDKDBObjectStoreTest, DatabaseShippedInTheBundleIsCopiedToCaches) {
    TemporaryDirectory bundle;
    {
        auto shipped = VZSDKSLDatabase::databaseWithPath(bundle.file("VZSDKStatistics.db"));
        ASSERT_TRUE(shipped->open());
        VZSDKStatisticsRecord::createTableIfNeeded(shipped);
        statisticsRecordAt(kStoreBase, "shipped")->insertToDataBase(shipped);
        // Closed before the device is set up, so the file is complete by the time it is copied.
        shipped->close();
    }
    // From here on the app's bundle is the directory holding the prepared database.
    TemporaryDevice device(bundle.path());
    const auto records = storedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->eventID, "shipped");

    // The new record goes to the copy, which then holds two rows while the bundle's file still has
    // one.
    addStoreRecords(1, recordStore());
    EXPECT_EQ(storedRecords().size(), 2u);
    auto original = VZSDKSLDatabase::databaseWithPath(bundle.file("VZSDKStatistics.db"));
    ASSERT_TRUE(original->open());
    EXPECT_EQ(original->intForQuery("select count(*) from statistics_records"),
              1);  // the bundle stays as shipped
}
