#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"

class DispatchQueue;
class VZSDKSLDatabase;
class VZSDKSLDatabasePool;

// Asked before a pool hands a connection out. Called on the pool's lock queue: it
// must not check connections out itself.
class VZSDKSLDatabasePoolDelegate {
public:
    virtual ~VZSDKSLDatabasePoolDelegate() = default;
    // False refuses the connection: it is closed and dropped, and the checkout answers null.
    virtual bool vzsdk_databasePoolShouldAddDatabaseToPool(
        VZSDKSLDatabasePool& pool, const std::shared_ptr<VZSDKSLDatabase>& db) {
        (void)pool;
        (void)db;
        return true;
    }
};

// Several connections to one file, one per piece of work, taken back afterwards: the
// last idle one is reused, else a new one is made while under the maximum.
//
// Lifetime: held by shared_ptr; connections close once the pool and their holders
// let go. The delegate is not owned.
// Thread: any. A private serial queue guards the two lists; work runs on the
// caller's thread.
class VZSDKSLDatabasePool {
    struct Private {
        explicit Private() = default;
    };

public:
    using DatabaseBlock = std::function<void(const std::shared_ptr<VZSDKSLDatabase>& db)>;
    using TransactionBlock =
        std::function<void(const std::shared_ptr<VZSDKSLDatabase>& db, bool* rollback)>;

    // A pool with empty lists; nothing is opened yet.
    static std::shared_ptr<VZSDKSLDatabasePool> databasePoolWithPath(
        std::optional<std::string> path);
    VZSDKSLDatabasePool(Private, std::optional<std::string> path);
    ~VZSDKSLDatabasePool();
    VZSDKSLDatabasePool(const VZSDKSLDatabasePool&) = delete;
    VZSDKSLDatabasePool& operator=(const VZSDKSLDatabasePool&) = delete;

    std::optional<std::string> path() const;
    // 0 (the default) means no limit; else the most connections, idle plus handed out.
    uint64_t maximumNumberOfDatabasesToCreate() const;
    void setMaximumNumberOfDatabasesToCreate(uint64_t maximum);
    void setDelegate(std::weak_ptr<VZSDKSLDatabasePoolDelegate> delegate);

    // A connection for one piece of work, or null: at the maximum ("Maximum number of
    // databases (…) has already been reached!"), when it cannot open ("Could not open
    // up the database at path …") or when the delegate refuses it. A connection that
    // fails to open or is refused leaves the pool's lists.
    std::shared_ptr<VZSDKSLDatabase> db();
    // Takes a connection back. Null does nothing; one already idle is a caller's error:
    // NSException "Database already in pool".
    void pushDatabaseBackInPool(const std::shared_ptr<VZSDKSLDatabase>& db);
    // Runs block synchronously on the lock queue.
    void executeLocked(const std::function<void()>& block) const;

    size_t countOfCheckedInDatabases() const;
    size_t countOfCheckedOutDatabases() const;
    size_t countOfOpenDatabases() const;
    // Empties both lists.
    void releaseAllDatabases();

    // As VZSDKSLDatabaseQueue's, each on a connection of its own, taken back after.
    void inDatabase(const DatabaseBlock& block);
    void inTransaction(const TransactionBlock& block) { beginTransaction(false, block); }
    void inDeferredTransaction(const TransactionBlock& block) { beginTransaction(true, block); }
    void beginTransaction(bool deferred, const TransactionBlock& block);
    // Savepoint names "savePoint<n>", a counter of the pools' own (from 0 in each run of
    // the app).
    std::optional<NSError> inSavePoint(const TransactionBlock& block);

    // "<VZSDKSLDatabasePool: 0x…>".
    std::string description() const;

private:
    std::shared_ptr<DispatchQueue> lockQueue_;
    mutable std::mutex propertyMutex_;  // guards path_, delegate_ and the maximum
    std::optional<std::string> path_;
    std::weak_ptr<VZSDKSLDatabasePoolDelegate> delegate_;
    uint64_t maximumNumberOfDatabasesToCreate_ = 0;
    std::vector<std::shared_ptr<VZSDKSLDatabase>> databaseInPool_;   // idle; on lockQueue_
    std::vector<std::shared_ptr<VZSDKSLDatabase>> databaseOutPool_;  // handed out; on lockQueue_
};
