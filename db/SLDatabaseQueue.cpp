// Serial use of one connection. Every operation runs synchronously on queue_, tagged
// with a queue-specific value (this object) so that a call from inside one of its own
// blocks is recognised before it would wait on itself.
#include "db/SLDatabaseQueue.h"

#include <atomic>

#include "db/SLDatabase.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

namespace {

// The key of the queue-specific value; its address is what counts.
const char kQueueKey = 0;

// Savepoint names of the queues' inSavePoint, drawn once each by any thread.
std::atomic<unsigned long> gQueueSavePointCounter{0};

// Serves the cases where database() gives null: no connection is left whose lastError() could be
// asked, so the code is fixed at SQLITE_CANTOPEN.
NSError cannotOpenError(const std::optional<std::string>& path) {
    return NSError::withDescription(
        kSLDatabaseErrorDomain, SQLITE_CANTOPEN,
        "SLDatabaseQueue could not reopen database for path " + path.value_or("(null)"));
}

}  // namespace

std::shared_ptr<SLDatabaseQueue> SLDatabaseQueue::databaseQueueWithPath(
    std::optional<std::string> path, int flags) {
    auto queue = std::make_shared<SLDatabaseQueue>();
    if (!queue->initWithPath(std::move(path), flags)) return nullptr;
    return queue;
}

// description() runs here before the members are built, which works because it formats only this
// object's address. The tag must be set before the first sync, since refuseReentry compares
// against it.
SLDatabaseQueue::SLDatabaseQueue() : queue_(DispatchQueue::create("sldb." + description())) {
    queue_->setSpecific(&kQueueKey, this);
}

SLDatabaseQueue::~SLDatabaseQueue() { queue_->setSpecific(&kQueueKey, nullptr); }

// Opens the connection first and stores path, flags and connection only once that succeeds, so a
// failure leaves the object as it was. It is separate from construction because databaseClass() is
// virtual, and a call from the base constructor would not reach an override.
bool SLDatabaseQueue::initWithPath(std::optional<std::string> path, int flags) {
    std::shared_ptr<SLDatabase> db = databaseClass()(path);
    if (!db || !db->openWithFlags(flags)) {
        NSLog("Could not create database queue for path %s", path ? path->c_str() : "(null)");
        return false;
    }
    setPath(std::move(path));
    openFlags_ = flags;
    queue_->sync([&] { db_ = std::move(db); });
    return true;
}

SLDatabaseQueue::DatabaseFactory SLDatabaseQueue::databaseClass() const {
    return
        [](const std::optional<std::string>& path) { return SLDatabase::databaseWithPath(path); };
}

std::optional<std::string> SLDatabaseQueue::path() const {
    std::lock_guard lock(pathMutex_);
    return path_;
}

// Affects only a later reopening: a connection already open stays on its old file until close()
// drops it.
void SLDatabaseQueue::setPath(std::optional<std::string> path) {
    std::lock_guard lock(pathMutex_);
    path_ = std::move(path);
}

std::string SLDatabaseQueue::description() const {
    return NSString::format("<SLDatabaseQueue: %p>", static_cast<const void*>(this));
}

bool SLDatabaseQueue::refuseReentry(const char* operation) const {
    if (DispatchQueue::getCurrentSpecific(&kQueueKey) != this) return false;
    // Refused in every build: running it would deadlock on the queue.
    NSLog("%s was called reentrantly on the same queue, which would lead to a deadlock", operation);
    return true;
}

// Must run on queue_, which guards db_. The path is read afresh on each reopening, and db_ is set
// only after the open succeeds, so after a failure the next block tries again.
std::shared_ptr<SLDatabase> SLDatabaseQueue::database() {
    if (!db_) {
        const std::optional<std::string> where = path();
        // The same kind of connection as at creation, so that a subclass keeps its own.
        std::shared_ptr<SLDatabase> db = databaseClass()(where);
        if (!db || !db->openWithFlags(openFlags_)) {
            NSLog("SLDatabaseQueue could not reopen database for path %s",
                  where ? where->c_str() : "(null)");
            return nullptr;
        }
        db_ = std::move(db);
    }
    return db_;
}

void SLDatabaseQueue::close() {
    if (refuseReentry("close")) return;
    queue_->sync([&] {
        // Closed explicitly because a block may have kept its shared_ptr, and reset() alone would
        // then leave the connection open. The empty db_ is what makes database() reopen; without a
        // path, that gives a new, empty in-memory database.
        if (db_) db_->close();
        db_.reset();
    });
}

void SLDatabaseQueue::inDatabase(const DatabaseBlock& block) {
    if (refuseReentry("inDatabase:")) return;
    queue_->sync([&] {
        std::shared_ptr<SLDatabase> db = database();
        // Runs even when db is null, so the block must test it; beginTransaction and inSavePoint
        // report an error instead.
        block(db);
        if (db && db->hasOpenResultSets()) {
            NSLog(
                "Warning: there is at least one open result set around after performing "
                "[SLDatabaseQueue inDatabase:]");
        }
    });
}

bool SLDatabaseQueue::beginTransaction(bool deferred, const TransactionBlock& block,
                                       NSError* error) {
    if (refuseReentry("beginTransaction:withBlock:")) return false;
    // Stays false on each early return. The lambda can write to it and to error by reference
    // because sync returns only after the lambda has finished.
    bool ok = false;
    queue_->sync([&] {
        std::shared_ptr<SLDatabase> db = database();
        if (!db) {
            if (error) *error = cannotOpenError(path());
            return;
        }
        if (!(deferred ? db->beginDeferredTransaction() : db->beginTransaction())) {
            // Running the block outside a transaction would commit its writes one by
            // one, and a rollback it asks for would do nothing.
            const NSError failure = db->lastError();
            NSLog("SLDatabaseQueue could not begin a transaction (%lld: %s); the block was not run",
                  static_cast<long long>(failure.code), failure.localizedDescription().c_str());
            if (error) *error = failure;
            return;
        }
        bool rollback = false;
        block(db, &rollback);
        ok = rollback ? db->rollback() : db->commit();
        if (!ok) {
            // Read before the rollback below, whose own statement could replace the connection's
            // last error. If a commit fails as busy, for example, the caller gets false and the
            // commit's error, not the outcome of the rollback.
            const NSError failure = db->lastError();
            NSLog("SLDatabaseQueue could not %s the transaction (%lld: %s)",
                  rollback ? "roll back" : "commit", static_cast<long long>(failure.code),
                  failure.localizedDescription().c_str());
            if (error) *error = failure;
            if (db->inTransaction()) db->rollback();
        }
    });
    return ok;
}

std::optional<NSError> SLDatabaseQueue::inSavePoint(const TransactionBlock& block) {
    if (refuseReentry("inSavePoint:")) {
        return NSError::withDescription(kSLDatabaseErrorDomain, SQLITE_MISUSE,
                                        "inSavePoint: was called reentrantly on the same queue");
    }
    std::optional<NSError> result;
    queue_->sync([&] {
        const std::string name = "savePoint" + std::to_string(gQueueSavePointCounter.fetch_add(1));
        std::shared_ptr<SLDatabase> db = database();
        if (!db) {
            result = cannotOpenError(path());
            return;
        }
        NSError error;
        if (!db->startSavePointWithName(name, &error)) {
            result = error;
            return;
        }
        bool rollback = false;
        block(db, &rollback);
        // Rolling back to a savepoint undoes its changes but leaves it on SQLite's stack, so the
        // release follows either way. With rollback set, "savePoint7" is rolled back to and then
        // released; otherwise it is only released, which keeps the changes.
        if (rollback && !db->rollbackToSavePointWithName(name, &error)) result = error;
        if (!db->releaseSavePointWithName(name, &error)) result = error;
    });
    return result;
}
