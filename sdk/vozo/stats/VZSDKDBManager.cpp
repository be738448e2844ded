/*
 * Opens the statistics database and runs blocks against its single connection. The constructor
 * opens the file before it creates the queue, so no block can meet an unopened connection. Read
 * and write requests both end in enqueue, which wraps each block in a transaction on the queue.
 */
#include "sdk/vozo/stats/VZSDKDBManager.h"

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/stats/NSFileManager+Utilities.h"

std::shared_ptr<VZSDKDBManager> VZSDKDBManager::sharedManager() {
    static auto* shared = new PerDeviceInstance<VZSDKDBManager>();  // lives for the process
    return shared->get([] { return std::make_shared<VZSDKDBManager>(Private()); });
}

VZSDKDBManager::VZSDKDBManager(Private) {
    openDataBase();
    io_queue_ = DispatchQueue::create(kQueueLabel, DispatchQueue::Attribute::Concurrent);
}

VZSDKDBManager::~VZSDKDBManager() { closeDataBase(); }

std::string VZSDKDBManager::databasePath() { return vzsdk_PathForFileInCacheNamed(kDatabaseName); }

void VZSDKDBManager::openDataBase() {
    const std::string path = databasePath();
    auto files = NSFileManager::defaultManager();
    // A fresh app home may not have its Caches folder yet; SQLite makes only the file.
    vzsdk_CreateDirectoryIfNotExisted(stringByDeletingLastPathComponent(path));
    // The bundle's file is copied just when Caches has none, so collected rows are not overwritten
    // at the next start. A failed copy is ignored and the open below goes ahead.
    if (!files->fileExistsAtPath(path)) {
        const std::string shipped = vzsdk_PathForBundleDocumentNamed(kDatabaseName);
        if (files->fileExistsAtPath(shipped)) files->copyItemAtPath(shipped, path, nullptr);
    }
    db_ = VZSDKSLDatabase::databaseWithPath(path);
    db_->setBusyRetryTimeout(kBusyRetryTimeout);
    db_->open();
}

void VZSDKDBManager::closeDataBase() {
    if (db_) db_->close();
}

void VZSDKDBManager::readDatabaseBlockInTransaction(Block block) { enqueue(std::move(block)); }

void VZSDKDBManager::writeDatabaseBlockInTransaction(Block block) { enqueue(std::move(block)); }

// Reads go through the barrier as writes do: the connection serves one block at a time.
void VZSDKDBManager::enqueue(Block block) {
    // The captured self keeps the manager alive until the block has run, so the destructor cannot
    // close the connection under queued work. shared_from_this needs an owning shared_ptr, so
    // enqueue must not be called from the constructor.
    io_queue_->barrierAsync([self = shared_from_this(), block = std::move(block)] {
        self->db_->beginTransaction();
        block(self->db_);
        self->db_->commit();
    });
}
