// A pool of connections. The two lists change only inside blocks of lockQueue_
// (checkout, return, counts, release); the blocks that use a connection run outside
// it, on the caller's thread.
#include "db/SLDatabasePool.h"

#include <algorithm>
#include <atomic>

#include "db/SLDatabase.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

namespace {

// Savepoint names of the pools' inSavePoint, drawn once each by any thread.
std::atomic<unsigned long> gPoolSavePointCounter{0};

// Shared by beginTransaction and inSavePoint for a null from db(). The code is SQLITE_CANTOPEN
// whether the limit was reached, opening failed or the delegate refused; the log tells the first
// two apart.
NSError noConnectionError() {
    return NSError::withDescription(kSLDatabaseErrorDomain, SQLITE_CANTOPEN,
                                    "SLDatabasePool could not hand out a database");
}

}  // namespace

std::shared_ptr<SLDatabasePool> SLDatabasePool::databasePoolWithPath(
    std::optional<std::string> path, int flags) {
    // No connection is opened here; the first db() call does that.
    return std::make_shared<SLDatabasePool>(Private(), std::move(path), flags);
}

SLDatabasePool::SLDatabasePool(Private, std::optional<std::string> path, int flags)
    : path_(std::move(path)), openFlags_(flags) {
    // The label contains the pool's address, so two living pools never share one.
    lockQueue_ = DispatchQueue::create("sldb." + description());
}

SLDatabasePool::~SLDatabasePool() = default;

std::string SLDatabasePool::description() const {
    return NSString::format("<SLDatabasePool: %p>", static_cast<const void*>(this));
}

// ---- Properties

std::optional<std::string> SLDatabasePool::path() const {
    // The properties have a mutex of their own because db() reads them from inside a lockQueue_
    // block, where going through the queue again would mean entering it twice.
    std::lock_guard lock(propertyMutex_);
    return path_;
}

void SLDatabasePool::setPath(std::optional<std::string> path) {
    std::lock_guard lock(propertyMutex_);
    // Only connections created later use the new path; those already in the lists stay as they
    // are.
    path_ = std::move(path);
}

uint64_t SLDatabasePool::maximumNumberOfDatabasesToCreate() const {
    std::lock_guard lock(propertyMutex_);
    return maximumNumberOfDatabasesToCreate_;
}

void SLDatabasePool::setMaximumNumberOfDatabasesToCreate(uint64_t maximum) {
    std::lock_guard lock(propertyMutex_);
    // 0 means no limit. Lowering the value closes nothing, as db() compares it only when it would
    // have to create a connection.
    maximumNumberOfDatabasesToCreate_ = maximum;
}

std::shared_ptr<SLDatabasePoolDelegate> SLDatabasePool::delegate() const {
    std::lock_guard lock(propertyMutex_);
    // The pool does not keep its delegate alive: this is null once the delegate is gone, and
    // otherwise holds it for as long as the caller keeps the result.
    return delegate_.lock();
}

void SLDatabasePool::setDelegate(std::weak_ptr<SLDatabasePoolDelegate> delegate) {
    std::lock_guard lock(propertyMutex_);
    delegate_ = std::move(delegate);
}

// ---- The lists

void SLDatabasePool::executeLocked(const std::function<void()>& block) const {
    // sync returns after the block has run, which is why callers can capture their locals by
    // reference.
    lockQueue_->sync(block);
}

size_t SLDatabasePool::countOfCheckedInDatabases() const {
    size_t count = 0;
    executeLocked([&] { count = databaseInPool_.size(); });
    return count;
}

size_t SLDatabasePool::countOfCheckedOutDatabases() const {
    size_t count = 0;
    executeLocked([&] { count = databaseOutPool_.size(); });
    return count;
}

size_t SLDatabasePool::countOfOpenDatabases() const {
    size_t count = 0;
    // Both sizes are read in one block, so a connection moving between the lists is neither missed
    // nor counted twice.
    executeLocked([&] { count = databaseInPool_.size() + databaseOutPool_.size(); });
    return count;
}

void SLDatabasePool::releaseAllDatabases() {
    executeLocked([&] {
        databaseInPool_.clear();
        // This drops only the pool's references. A connection still in use lives on through its
        // user's pointer and, when pushed back, joins the idle list again.
        databaseOutPool_.clear();
    });
}

std::shared_ptr<SLDatabase> SLDatabasePool::db() {
    std::shared_ptr<SLDatabase> db;
    executeLocked([&] {
        bool isNew = false;
        if (!databaseInPool_.empty()) {
            // The connection returned last is handed out first. It moves to the out list at once,
            // so the failure paths below have to take it out again.
            db = databaseInPool_.back();
            databaseInPool_.pop_back();
            databaseOutPool_.push_back(db);
        } else {
            const uint64_t maximum = maximumNumberOfDatabasesToCreate();
            const size_t open = databaseInPool_.size() + databaseOutPool_.size();
            // The idle list is empty here, so open is the number checked out. With a maximum of 2
            // and two out, the caller gets null at once instead of waiting for a return.
            if (maximum > 0 && open >= maximum) {
                NSLog("Maximum number of databases (%ld) has already been reached!",
                      static_cast<long>(open));
                return;
            }
            db = SLDatabase::databaseWithPath(path());
            isNew = true;
        }

        if (!db->openWithFlags(openFlags_)) {  // an idle connection is open already
            const std::optional<std::string> where = path();
            NSLog("Could not open up the database at path %s", where ? where->c_str() : "(null)");
            // Only a reused connection is in the list by now; for a new one this removes nothing.
            std::erase(databaseOutPool_, db);
            db.reset();
            return;
        }

        // The delegate is asked at every checkout, for reused connections too. Its callbacks run
        // inside the lockQueue_ block, so one that calls db() or a count method would enter the
        // queue it is already on.
        std::shared_ptr<SLDatabasePoolDelegate> currentDelegate = delegate();
        if (currentDelegate && !currentDelegate->databasePoolShouldAddDatabaseToPool(*this, db)) {
            // A refused connection leaves the pool altogether, idle one included.
            db->close();
            std::erase(databaseOutPool_, db);
            db.reset();
            return;
        }

        // A reused connection was listed above, so only a new one is added and announced, and only
        // after it has opened and been accepted.
        if (std::find(databaseOutPool_.begin(), databaseOutPool_.end(), db) ==
            databaseOutPool_.end()) {
            databaseOutPool_.push_back(db);
            if (isNew && currentDelegate) currentDelegate->databasePoolDidAddDatabase(*this, db);
        }
    });
    return db;
}

void SLDatabasePool::pushDatabaseBackInPool(const std::shared_ptr<SLDatabase>& db) {
    // inDatabase passes on whatever db() gave it, null included.
    if (!db) return;
    executeLocked([&] {
        if (std::find(databaseInPool_.begin(), databaseInPool_.end(), db) !=
            databaseInPool_.end()) {
            // Refused in every build: the connection would be handed out twice.
            NSLog(
                "Database already in pool: The SLDatabase being put back into the pool is already "
                "present in "
                "the pool");
            return;
        }
        // The out list is not consulted first, so a connection forgotten by releaseAllDatabases is
        // still taken back.
        databaseInPool_.push_back(db);
        std::erase(databaseOutPool_, db);
    });
}

// ---- Block operations: checkout and return take the lock; the blocks run outside it.

void SLDatabasePool::inDatabase(const DatabaseBlock& block) {
    std::shared_ptr<SLDatabase> db = this->db();
    // The block runs even when no connection could be had, and must check for null. A nested
    // inDatabase takes a second connection; with a maximum of 1 its block receives null.
    block(db);
    pushDatabaseBackInPool(db);
}

bool SLDatabasePool::beginTransaction(bool deferred, const TransactionBlock& block,
                                      NSError* error) {
    std::shared_ptr<SLDatabase> db = this->db();
    if (!db) {
        if (error) *error = noConnectionError();
        return false;
    }
    bool ok = false;
    if (!(deferred ? db->beginDeferredTransaction() : db->beginTransaction())) {
        // Outside a transaction the block's writes would land one by one and a
        // rollback it asks for would do nothing: it does not run.
        const NSError failure = db->lastError();
        NSLog("SLDatabasePool could not begin a transaction (%lld: %s); the block was not run",
              static_cast<long long>(failure.code), failure.localizedDescription().c_str());
        if (error) *error = failure;
    } else {
        bool rollback = false;
        block(db, &rollback);
        // True means that the ending the block chose was carried out, so a rollback it asked for
        // and got also returns true.
        ok = rollback ? db->rollback() : db->commit();
        if (!ok) {
            // The error is copied before the rollback below, which could replace the connection's
            // last error. A commit refused with SQLITE_BUSY, for one, leaves the transaction open,
            // and the next user would inherit it.
            const NSError failure = db->lastError();
            NSLog("SLDatabasePool could not %s the transaction (%lld: %s)",
                  rollback ? "roll back" : "commit", static_cast<long long>(failure.code),
                  failure.localizedDescription().c_str());
            if (error) *error = failure;
            if (db->inTransaction()) db->rollback();  // an idle connection holds no transaction
        }
    }
    pushDatabaseBackInPool(db);
    return ok;
}

std::optional<NSError> SLDatabasePool::inSavePoint(const TransactionBlock& block) {
    // fetch_add returns the value before the increment, so the names run savePoint0, savePoint1
    // and so on across all pools.
    const std::string name = "savePoint" + std::to_string(gPoolSavePointCounter.fetch_add(1));
    std::shared_ptr<SLDatabase> db = this->db();
    if (!db) return noConnectionError();
    std::optional<NSError> result;
    NSError error;
    // If the savepoint cannot be started, the block does not run and the error is returned.
    if (!db->startSavePointWithName(name, &error)) {
        result = error;
    } else {
        bool rollback = false;
        block(db, &rollback);
        if (rollback && !db->rollbackToSavePointWithName(name, &error)) result = error;
        // Rolling back to a savepoint undoes its changes but leaves it on SQLite's stack, so it is
        // released in both cases. If both steps fail, the release's error is the one returned; an
        // empty result means success.
        if (!db->releaseSavePointWithName(name, &error)) result = error;
    }
    pushDatabaseBackInPool(db);
    return result;
}
