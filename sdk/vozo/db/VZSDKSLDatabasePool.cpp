/*
 * Lends out connections to one database path and takes them back for reuse. db() moves an idle
 * connection to the handed-out list or makes a new one, and pushDatabaseBackInPool() moves it
 * back; both lists are touched only in blocks run on the serial lock queue. The path, the delegate
 * and the maximum sit behind a separate mutex, so they can be read while the lock queue is busy.
 * The block-running methods check a connection out, run the block on the caller's thread outside
 * the lock queue, and then return the connection.
 */
#include "sdk/vozo/db/VZSDKSLDatabasePool.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/detail/VZSDKSavePointCounter.h"

namespace {

// Savepoint names of this kind, numbered from 0 in each run of the app.
VZSDKSavePointCounter& poolSavePointNumbers() {
    // C++ lets one thread alone build a function's static, so racing first calls share one
    // counter.
    static auto* counter = new VZSDKSavePointCounter();  // lives for the process
    return *counter;
}

// Compares pointers: two connections to the same path are different entries.
bool vzsdkPoolHolds(const std::vector<std::shared_ptr<VZSDKSLDatabase>>& list,
                    const std::shared_ptr<VZSDKSLDatabase>& db) {
    return std::find(list.begin(), list.end(), db) != list.end();
}

}  // namespace

// make_shared needs a public constructor; the Private argument, a type that outside code cannot
// name, keeps this the way to make a pool.
std::shared_ptr<VZSDKSLDatabasePool> VZSDKSLDatabasePool::databasePoolWithPath(
    std::optional<std::string> path) {
    return std::make_shared<VZSDKSLDatabasePool>(Private(), std::move(path));
}

// lockQueue_ is declared before path_ and so is built first; description() can be called this
// early because it uses only the object's address.
VZSDKSLDatabasePool::VZSDKSLDatabasePool(Private, std::optional<std::string> path)
    : lockQueue_(DispatchQueue::create("sldb." + description())), path_(std::move(path)) {}

VZSDKSLDatabasePool::~VZSDKSLDatabasePool() {
    std::lock_guard lock(propertyMutex_);
    delegate_.reset();
}

std::string VZSDKSLDatabasePool::description() const {
    return NSString::format("<VZSDKSLDatabasePool: %p>", static_cast<const void*>(this));
}

std::optional<std::string> VZSDKSLDatabasePool::path() const {
    std::lock_guard lock(propertyMutex_);
    return path_;
}

uint64_t VZSDKSLDatabasePool::maximumNumberOfDatabasesToCreate() const {
    std::lock_guard lock(propertyMutex_);
    return maximumNumberOfDatabasesToCreate_;
}

// Checked only when db() has to make a new connection. Lowering it from 5 to 3 with five open
// closes none, and idle ones are still handed out.
void VZSDKSLDatabasePool::setMaximumNumberOfDatabasesToCreate(uint64_t maximum) {
    std::lock_guard lock(propertyMutex_);
    maximumNumberOfDatabasesToCreate_ = maximum;
}

void VZSDKSLDatabasePool::setDelegate(std::weak_ptr<VZSDKSLDatabasePoolDelegate> delegate) {
    std::lock_guard lock(propertyMutex_);
    delegate_ = std::move(delegate);
}

// Returns once block has run, which lets callers capture locals by reference. A block must not
// call db(), the counts or anything else that comes through here: it would wait on the queue it
// occupies.
void VZSDKSLDatabasePool::executeLocked(const std::function<void()>& block) const {
    lockQueue_->sync(block);
}

std::shared_ptr<VZSDKSLDatabase> VZSDKSLDatabasePool::db() {
    std::shared_ptr<VZSDKSLDatabase> handedOut;
    executeLocked([&] {
        std::shared_ptr<VZSDKSLDatabase> db;
        if (!databaseInPool_.empty()) {
            // The most recently returned connection goes first: with A then B given back, B is
            // handed out.
            db = databaseInPool_.back();
            databaseInPool_.pop_back();
            databaseOutPool_.push_back(db);
        } else {
            const uint64_t maximum = maximumNumberOfDatabasesToCreate();
            // The idle list is empty in this branch, so this equals the number handed out. With a
            // maximum of 2 and two out, 2 >= 2 refuses a third.
            const size_t open = databaseInPool_.size() + databaseOutPool_.size();
            if (maximum != 0 && open >= maximum) {
                NSLog("Maximum number of databases (%ld) has already been reached!",
                      static_cast<long>(open));
                // Leaves only the lambda; handedOut is still null, and that is what db() returns.
                return;
            }
            db = VZSDKSLDatabase::databaseWithPath(path());
        }
        // A connection that cannot be used leaves both lists: kept, it would count
        // toward the maximum for ever.
        auto drop = [&] { std::erase(databaseOutPool_, db); };
        if (!db->open()) {
            NSLog("Could not open up the database at path %s", path() ? path()->c_str() : "(null)");
            drop();
            return;
        }
        std::shared_ptr<VZSDKSLDatabasePoolDelegate> delegate;
        {
            // The mutex is held just long enough to take a strong reference. The delegate is
            // called without it, since it may use path() or the setters, which lock the same
            // non-recursive mutex.
            std::lock_guard lock(propertyMutex_);
            delegate = delegate_.lock();
        }
        if (delegate && !delegate->vzsdk_databasePoolShouldAddDatabaseToPool(*this, db)) {
            db->close();
            drop();
            return;
        }
        // A reused connection was listed when it left the idle list; a new one is added only now,
        // after opening and passing the delegate.
        if (!vzsdkPoolHolds(databaseOutPool_, db)) databaseOutPool_.push_back(db);
        handedOut = db;
    });
    return handedOut;
}

void VZSDKSLDatabasePool::pushDatabaseBackInPool(const std::shared_ptr<VZSDKSLDatabase>& db) {
    if (!db) return;
    bool twice = false;
    executeLocked([&] {
        if (vzsdkPoolHolds(databaseInPool_, db)) {
            twice = true;
            return;
        }
        databaseInPool_.push_back(db);
        std::erase(databaseOutPool_, db);
    });
    // Raised outside the lock queue, so the queue is left as it was.
    if (twice) {
        NSException::raise(
            "Database already in pool",
            "The SLDatabase being put back into the pool is already present in the pool");
    }
}

size_t VZSDKSLDatabasePool::countOfCheckedInDatabases() const {
    size_t count = 0;
    executeLocked([&] { count = databaseInPool_.size(); });
    return count;
}

size_t VZSDKSLDatabasePool::countOfCheckedOutDatabases() const {
    size_t count = 0;
    executeLocked([&] { count = databaseOutPool_.size(); });
    return count;
}

size_t VZSDKSLDatabasePool::countOfOpenDatabases() const {
    size_t count = 0;
    executeLocked([&] { count = databaseInPool_.size() + databaseOutPool_.size(); });
    return count;
}

// A connection still in use lives on through its user's pointer. Given back later, it joins the
// idle list, since pushDatabaseBackInPool does not require it to be listed as handed out.
void VZSDKSLDatabasePool::releaseAllDatabases() {
    executeLocked([&] {
        databaseInPool_.clear();
        databaseOutPool_.clear();
    });
}

// block must cope with a null db. A nested call checks out a second connection, so with a maximum
// of 1 the inner block gets null.
void VZSDKSLDatabasePool::inDatabase(const DatabaseBlock& block) {
    std::shared_ptr<VZSDKSLDatabase> db = this->db();
    block(db);
    pushDatabaseBackInPool(db);
}

void VZSDKSLDatabasePool::beginTransaction(bool deferred, const TransactionBlock& block) {
    std::shared_ptr<VZSDKSLDatabase> db = this->db();
    bool shouldRollback = false;
    if (db) {
        if (deferred) {
            db->beginDeferredTransaction();
        } else {
            db->beginTransaction();
        }
    }
    // Runs even without a connection, with db null. Leaving the flag alone means commit.
    block(db, &shouldRollback);
    if (db) {
        if (shouldRollback) {
            db->rollback();
        } else {
            db->commit();
        }
    }
    pushDatabaseBackInPool(db);
}

std::optional<NSError> VZSDKSLDatabasePool::inSavePoint(const TransactionBlock& block) {
    const std::string name = NSString::format("savePoint%ld", poolSavePointNumbers().next());
    std::shared_ptr<VZSDKSLDatabase> db = this->db();
    bool shouldRollback = false;
    if (!db) {
        block(db, &shouldRollback);
        // Having no connection is not reported as an error; block learns of it from its null db.
        return std::nullopt;
    }
    std::optional<NSError> failure;
    NSError error;
    // When the savepoint cannot be started, block is not run and the error is returned.
    if (db->startSavePointWithName(name, &error)) {
        block(db, &shouldRollback);
        // error is copied to failure only when a step answers false. If both rollback and release
        // fail, the release error is the one returned.
        if (shouldRollback && !db->rollbackToSavePointWithName(name, &error)) failure = error;
        // Released after a rollback too, so no transaction stays open on the connection.
        if (!db->releaseSavePointWithName(name, &error)) failure = error;
    } else {
        failure = error;
    }
    pushDatabaseBackInPool(db);
    return failure;
}
