#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"

class DispatchQueue;
class SLDatabase;
class SLDatabasePool;

// Asked before a new connection joins a pool, and told after. Called on the pool's
// lock queue: it may read the pool's counts but must not check connections out.
class SLDatabasePoolDelegate {
public:
    virtual ~SLDatabasePoolDelegate() = default;
    // False refuses the connection: it is closed and the checkout answers null.
    virtual bool databasePoolShouldAddDatabaseToPool(SLDatabasePool& pool,
                                                     const std::shared_ptr<SLDatabase>& db) {
        (void)pool;
        (void)db;
        return true;
    }
    virtual void databasePoolDidAddDatabase(SLDatabasePool& pool,
                                            const std::shared_ptr<SLDatabase>& db) {
        (void)pool;
        (void)db;
    }
};

// Several connections to the same file, handed out one per block and taken back
// afterwards, so that blocks on different threads run at once, each on a connection
// of its own. Connections are made lazily, one per concurrent checkout, up to an
// optional maximum, and stay open while idle; the most recently returned is handed
// out first.
//
// Lifetime: held by shared_ptr; idle connections close when released or when the
// pool goes away. The delegate is not owned.
// Thread: any. A private serial queue guards the lists; blocks run on the caller's
// thread, outside it.
class SLDatabasePool : public std::enable_shared_from_this<SLDatabasePool> {
    struct Private {
        explicit Private() = default;
    };

public:
    using DatabaseBlock = std::function<void(const std::shared_ptr<SLDatabase>& db)>;
    using TransactionBlock =
        std::function<void(const std::shared_ptr<SLDatabase>& db, bool* rollback)>;
    static constexpr int kDefaultOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

    // A pool on path (none: each connection a private in-memory database). Opens nothing yet.
    static std::shared_ptr<SLDatabasePool> databasePoolWithPath(std::optional<std::string> path,
                                                                int flags = kDefaultOpenFlags);
    static std::shared_ptr<SLDatabasePool> databasePool() {
        return databasePoolWithPath(std::nullopt);
    }
    SLDatabasePool(Private, std::optional<std::string> path, int flags);
    ~SLDatabasePool();
    SLDatabasePool(const SLDatabasePool&) = delete;
    SLDatabasePool& operator=(const SLDatabasePool&) = delete;

    // Runs block with a connection of its own (null, logged, when none can be had).
    void inDatabase(const DatabaseBlock& block);
    // As SLDatabaseQueue's: the block does not run when the transaction cannot begin
    // (or no connection can be had); true when it began and ended as the block asked.
    bool inTransaction(const TransactionBlock& block, NSError* error = nullptr) {
        return beginTransaction(false, block, error);
    }
    bool inDeferredTransaction(const TransactionBlock& block, NSError* error = nullptr) {
        return beginTransaction(true, block, error);
    }
    bool beginTransaction(bool deferred, const TransactionBlock& block, NSError* error = nullptr);
    // Runs block inside a fresh savepoint ("savePoint<n>"); see SLDatabaseQueue.
    std::optional<NSError> inSavePoint(const TransactionBlock& block);

    size_t countOfCheckedInDatabases() const;
    size_t countOfCheckedOutDatabases() const;
    size_t countOfOpenDatabases() const;
    // Lets go of every connection, idle or handed out (each closes once its last
    // holder lets go).
    void releaseAllDatabases();

    // The pool's own steps. db() checks a connection out: the last idle one, else a new
    // one while under the maximum; null (logged) at the maximum, when it cannot open,
    // or when the delegate refuses it. pushDatabaseBackInPool returns it; returning one
    // that is already idle is a caller's error (asserted; ignored in release builds).
    std::shared_ptr<SLDatabase> db();
    void pushDatabaseBackInPool(const std::shared_ptr<SLDatabase>& db);
    // Runs block synchronously on the lock queue.
    void executeLocked(const std::function<void()>& block) const;

    // 0 (the default) means no limit.
    uint64_t maximumNumberOfDatabasesToCreate() const;
    void setMaximumNumberOfDatabasesToCreate(uint64_t maximum);
    std::shared_ptr<SLDatabasePoolDelegate> delegate() const;
    void setDelegate(std::weak_ptr<SLDatabasePoolDelegate> delegate);
    std::optional<std::string> path() const;
    void setPath(std::optional<std::string> path);
    int openFlags() const { return openFlags_; }

    // "<SLDatabasePool: 0x…>".
    std::string description() const;

private:
    std::shared_ptr<DispatchQueue> lockQueue_;
    mutable std::mutex propertyMutex_;  // guards path_, delegate_ and the maximum
    std::optional<std::string> path_;
    std::weak_ptr<SLDatabasePoolDelegate> delegate_;
    uint64_t maximumNumberOfDatabasesToCreate_ = 0;
    const int openFlags_;
    std::vector<std::shared_ptr<SLDatabase>>
        databaseInPool_;  // idle, most recent last; on lockQueue_
    std::vector<std::shared_ptr<SLDatabase>> databaseOutPool_;  // handed out; on lockQueue_
};
