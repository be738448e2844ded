/*
 * Collects objects in memory and passes them to the database queue in batches. Each operation
 * takes the store's lock, enqueues the waiting objects where needed, then enqueues its own block
 * before letting go, so the queue sees this store's work in the order it was asked for. The
 * database work itself runs later, without the lock. sharedStore hands out the stores and
 * subscribes each to the app's background and foreground notifications, which flush it.
 */
#include "sdk/vozo/stats/VZSDKDBObjectStore.h"

#include <map>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "sdk/vozo/stats/VZSDKDBManager.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecord.h"

namespace {

// The stores of one device folder generation, by class name.
struct VZSDKDBObjectStoreRegistry {
    std::mutex lock;
    // std::less<> lets find take the string_view directly, without building a string for each
    // lookup.
    std::map<std::string, std::shared_ptr<VZSDKDBObjectStore>, std::less<>> stores;
};

}  // namespace

std::shared_ptr<VZSDKDBObjectStore> VZSDKDBObjectStore::sharedStore(std::string_view className) {
    static auto* registries =
        new PerDeviceInstance<VZSDKDBObjectStoreRegistry>();  // lives for the process
    const auto registry =
        registries->get([] { return std::make_shared<VZSDKDBObjectStoreRegistry>(); });
    // Held from the lookup to the emplace, so two threads asking for a new name cannot make two
    // stores with separate buffers.
    std::lock_guard guard(registry->lock);
    if (const auto it = registry->stores.find(className); it != registry->stores.end())
        return it->second;
    auto store = std::make_shared<VZSDKDBObjectStore>(Private());
    auto center = NSNotificationCenter::defaultCenter();
    // Subscribing happens here and not in the constructor because it passes the store's
    // shared_ptr, which does not exist until construction is complete.
    center->addObserver(store, &VZSDKDBObjectStore::applicationDidEnterBackground,
                        UIApplicationDidEnterBackgroundNotification);
    center->addObserver(store, &VZSDKDBObjectStore::applicationWillEnterForeground,
                        UIApplicationWillEnterForegroundNotification);
    registry->stores.emplace(std::string(className), store);
    return store;
}

VZSDKDBObjectStore::VZSDKDBObjectStore(Private)
    : manager_(VZSDKDBManager::sharedManager()),
      storeObjectClass_(VZSDKStatisticsRecord::storeClass()) {
    recordBuffers_.reserve(kDefaultBufferSize);
    // Enqueued before the store is handed to anyone, so the table is created ahead of this store's
    // first insert or read. The capture refers to the class object itself, not to the store, so
    // the block does not depend on the store's lifetime.
    manager_->writeDatabaseBlockInTransaction(
        [&objectClass = storeObjectClass_](const std::shared_ptr<VZSDKSLDatabase>& db) {
            objectClass.createTableIfNeeded(db);
        });
}

VZSDKDBObjectStore::~VZSDKDBObjectStore() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    std::lock_guard guard(lock_);
    // Objects still waiting are enqueued, not written here; the block owns them and may run after
    // the store is gone.
    flushBuffersLocked();
}

size_t VZSDKDBObjectStore::bufferSize() {
    size_t expected = 0;
    // Swaps in 10 just when the size is still 0, in one atomic step, so a size set by another
    // thread at the same moment is not overwritten.
    bufferSize_.compare_exchange_strong(expected, kDefaultBufferSize);
    return bufferSize_.load();
}

std::vector<VZSDKDBObjectStore::Object> VZSDKDBObjectStore::recordBuffers() const {
    std::lock_guard guard(lock_);
    return recordBuffers_;
}

void VZSDKDBObjectStore::addObject(Object object) {
    if (!object) return;
    const size_t size = bufferSize();
    std::lock_guard guard(lock_);
    // The check comes before the append: with size 10, the eleventh object sends the first ten to
    // the queue and then waits alone.
    if (recordBuffers_.size() >= size) flushBuffersLocked();
    recordBuffers_.push_back(std::move(object));
}

void VZSDKDBObjectStore::addObjects(const std::vector<Object>& objects) {
    // The lock is taken for each object, so objects added by other threads may land between these.
    for (const Object& object : objects) addObject(object);
}

void VZSDKDBObjectStore::deleteObject(Object object) {
    if (!object) return;
    std::lock_guard guard(lock_);
    // The object may still be in the buffer; were it inserted after the deletion, its row would
    // come back.
    flushBuffersLocked();
    manager_->writeDatabaseBlockInTransaction(
        [object = std::move(object)](const std::shared_ptr<VZSDKSLDatabase>& db) {
            object->deleteInDB(db);
        });
}

void VZSDKDBObjectStore::deleteObjectsFromDate(NSDate from, NSDate to) {
    deleteObjectsFromTime(from.timeIntervalSince1970, to.timeIntervalSince1970);
}

void VZSDKDBObjectStore::deleteObjectsFromTime(double fromTime, double toTime) {
    // Written as a negation so that a NaN time is refused as well. Equal times also do nothing,
    // although the deletion includes both ends.
    if (!(toTime > fromTime)) return;
    std::lock_guard guard(lock_);
    flushBuffersLocked();
    manager_->writeDatabaseBlockInTransaction([&objectClass = storeObjectClass_, fromTime,
                                               toTime](const std::shared_ptr<VZSDKSLDatabase>& db) {
        objectClass.deleteInDB(db, fromTime, toTime);
    });
}

void VZSDKDBObjectStore::deleteObjectsWithRowIDs(std::vector<int64_t> rowIDs) {
    if (rowIDs.empty()) return;
    std::lock_guard guard(lock_);
    flushBuffersLocked();
    manager_->writeDatabaseBlockInTransaction(
        [&objectClass = storeObjectClass_,
         rowIDs = std::move(rowIDs)](const std::shared_ptr<VZSDKSLDatabase>& db) {
            objectClass.deleteRowsInDB(db, rowIDs);
        });
}

void VZSDKDBObjectStore::objectsFromDate(NSDate from, NSDate to, ResultBlock block) {
    objectsFromTime(from.timeIntervalSince1970, to.timeIntervalSince1970, std::move(block));
}

void VZSDKDBObjectStore::objectsFromTime(double fromTime, double toTime, ResultBlock block) {
    if (!(toTime > fromTime)) return;
    std::lock_guard guard(lock_);
    flushBuffersLocked();
    manager_->readDatabaseBlockInTransaction(
        [&objectClass = storeObjectClass_, fromTime, toTime,
         block = std::move(block)](const std::shared_ptr<VZSDKSLDatabase>& db) {
            std::vector<Object> objects;
            // Without a result set the block is still called, with an empty list, so a failed
            // query looks like an empty range.
            if (auto resultSet = objectClass.selectDB(db, fromTime, toTime)) {
                while (resultSet->next()) objects.push_back(objectClass.objectFromRS(*resultSet));
                // Closed before the block is called, so no open query remains while the caller's
                // code runs.
                resultSet->close();
            }
            // Runs inside the transaction that the manager commits afterwards, so a slow block
            // holds up later database work. It may call the store again: the lock is not held
            // here, and new work is just enqueued.
            if (block) block(std::move(objects));
        });
}

void VZSDKDBObjectStore::flushBuffers() {
    std::lock_guard guard(lock_);
    flushBuffersLocked();
}

// The write is enqueued under the lock, so writes reach the queue in the order their
// objects were added.
void VZSDKDBObjectStore::flushBuffersLocked() {
    if (recordBuffers_.empty()) return;
    std::vector<Object> objects;
    // The swap empties the buffer at once but takes its capacity along, hence the new reserve. The
    // objects are shared, not copied, so a change made to one before the block runs can still
    // reach its row.
    objects.swap(recordBuffers_);
    recordBuffers_.reserve(kDefaultBufferSize);
    manager_->writeDatabaseBlockInTransaction(
        [objects = std::move(objects)](const std::shared_ptr<VZSDKSLDatabase>& db) {
            for (const Object& object : objects) object->insertToDataBase(db);
        });
}
