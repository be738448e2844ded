// Serial use of one connection. Work runs with dispatch sync on queue_; the thread
// doing it holds a count for queue_ in its thread dictionary while it runs, so a
// nested call from that work sees the count and runs inline. close() is not counted.
#include "sdk/vozo/db/VZSDKSLDatabaseQueue.h"

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "sdk/vozo/db/NSThread+VZSDKSLDDispatchSync.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/detail/VZSDKSavePointCounter.h"

namespace {

// Savepoint names of this kind, numbered from 0 in each run of the app.
VZSDKSavePointCounter& queueSavePointNumbers() {
    static auto* counter = new VZSDKSavePointCounter();  // lives for the process
    return *counter;
}

}  // namespace

std::shared_ptr<VZSDKSLDatabaseQueue> VZSDKSLDatabaseQueue::databaseQueueWithPath(
    std::optional<std::string> path) {
    auto db = VZSDKSLDatabase::databaseWithPath(path);
    if (!db->open()) {
        NSLog("Could not create database queue for path %s", path ? path->c_str() : "(null)");
        return nullptr;
    }
    auto queue = std::make_shared<VZSDKSLDatabaseQueue>(Private());
    queue->path_ = std::move(path);
    queue->db_ = std::move(db);
    return queue;
}

VZSDKSLDatabaseQueue::VZSDKSLDatabaseQueue(Private)
    : queue_(DispatchQueue::create("sldb." + description())) {}

VZSDKSLDatabaseQueue::~VZSDKSLDatabaseQueue() = default;

std::string VZSDKSLDatabaseQueue::description() const {
    return NSString::format("<VZSDKSLDatabaseQueue: %p>", static_cast<const void*>(this));
}

std::optional<std::string> VZSDKSLDatabaseQueue::path() const {
    std::lock_guard lock(pathMutex_);
    return path_;
}

void VZSDKSLDatabaseQueue::dispatch(const std::function<void()>& work, bool counted) {
    auto run = [&] {
        if (!counted) {
            work();
            return;
        }
        NSThread& thread = *NSThread::currentThread();
        vzsdksld_operationAddOfQueue(thread, *queue_);
        work();
        vzsdksld_operationEndOfQueue(thread, *queue_);
    };
    if (vzsdksld_operationCountOfQueue(*NSThread::currentThread(), *queue_) < 1) {
        queue_->sync(run);
    } else {
        run();  // already inside this queue's work on this thread
    }
}

std::shared_ptr<VZSDKSLDatabase> VZSDKSLDatabaseQueue::database() {
    if (!db_) {
        const std::optional<std::string> where = path();
        auto db = VZSDKSLDatabase::databaseWithPath(where);
        if (!db->open()) {
            NSLog("SLDatabaseQueue could not reopen database for path %s",
                  where ? where->c_str() : "(null)");
            return nullptr;
        }
        db_ = std::move(db);
    }
    return db_;
}

void VZSDKSLDatabaseQueue::close() {
    dispatch(
        [this] {
            if (db_) db_->close();
            db_.reset();
        },
        false);
}

void VZSDKSLDatabaseQueue::inDatabase(const DatabaseBlock& block) {
    dispatch([&] { block(database()); }, true);
}

bool VZSDKSLDatabaseQueue::beginTransaction(bool deferred, const TransactionBlock& block) {
    bool result = false;
    dispatch(
        [&] {
            std::shared_ptr<VZSDKSLDatabase> db = database();
            bool shouldRollback = false;
            if (db) {
                if (deferred) {
                    db->beginDeferredTransaction();
                } else {
                    db->beginTransaction();
                }
            }
            block(db, &shouldRollback);
            if (!db) return;
            if (shouldRollback) {
                db->rollback();
                result = false;
            } else {
                result = db->commit();
            }
        },
        true);
    return result;
}

std::optional<NSError> VZSDKSLDatabaseQueue::inSavePoint(const TransactionBlock& block) {
    std::optional<NSError> failure;
    dispatch(
        [&] {
            const std::string name =
                NSString::format("savePoint%ld", queueSavePointNumbers().next());
            std::shared_ptr<VZSDKSLDatabase> db = database();
            if (!db) {
                bool ignored = false;
                block(db, &ignored);
                return;
            }
            NSError error;
            if (!db->startSavePointWithName(name, &error)) {
                failure = error;
                return;
            }
            bool shouldRollback = false;
            block(db, &shouldRollback);
            if (shouldRollback && !db->rollbackToSavePointWithName(name, &error)) failure = error;
            // Released after a rollback too: left open, an outermost savepoint would
            // keep the connection inside a transaction that nothing ever commits.
            if (!db->releaseSavePointWithName(name, &error)) failure = error;
        },
        true);
    return failure;
}
