#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"

class DispatchQueue;
class SLDatabase;

// One connection shared between threads: every block that uses it runs on one
// private serial dispatch queue, one at a time in the order submitted, while the
// caller's thread waits for its own block.
//
// Lifetime: held by shared_ptr; the connection is opened at creation, dropped by
// close(), and reopened on demand by the next block.
// Thread: any, but never from inside one of this queue's own blocks (that would wait
// on itself); such a call is a caller's error, stopped by an assertion in debug builds
// and refused (logged, block not run) otherwise.
class SLDatabaseQueue : public std::enable_shared_from_this<SLDatabaseQueue> {
public:
    using DatabaseBlock = std::function<void(const std::shared_ptr<SLDatabase>& db)>;
    // Runs inside a transaction or savepoint; setting *rollback undoes what it did.
    using TransactionBlock =
        std::function<void(const std::shared_ptr<SLDatabase>& db, bool* rollback)>;
    // Makes the (closed) connection for a path.
    using DatabaseFactory =
        std::function<std::shared_ptr<SLDatabase>(const std::optional<std::string>& path)>;
    static constexpr int kDefaultOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

    // A queue whose connection is open on path (none: a private in-memory database),
    // or null (logged) when it cannot be opened.
    static std::shared_ptr<SLDatabaseQueue> databaseQueueWithPath(std::optional<std::string> path,
                                                                  int flags = kDefaultOpenFlags);
    static std::shared_ptr<SLDatabaseQueue> databaseQueue() {
        return databaseQueueWithPath(std::nullopt);
    }

    // Two-step creation, for subclasses whose databaseClass() makes another kind of
    // connection: construct, then initWithPath (false, logged, when it cannot open).
    SLDatabaseQueue();
    virtual ~SLDatabaseQueue();
    SLDatabaseQueue(const SLDatabaseQueue&) = delete;
    SLDatabaseQueue& operator=(const SLDatabaseQueue&) = delete;
    bool initWithPath(std::optional<std::string> path, int flags = kDefaultOpenFlags);
    // What makes the connection, at creation and on reopening: SLDatabase::databaseWithPath.
    virtual DatabaseFactory databaseClass() const;

    std::optional<std::string> path() const;
    void setPath(std::optional<std::string> path);
    int openFlags() const { return openFlags_; }

    // Closes the connection; the next block opens a fresh one.
    void close();
    // Runs block with the connection (null when it could not be reopened). A result
    // set the block leaves open is logged.
    void inDatabase(const DatabaseBlock& block);
    // Runs block inside an exclusive (or deferred) transaction, then commits, or rolls
    // back when the block asks. When the transaction cannot begin the block does not
    // run. True when the transaction began and ended as the block asked; otherwise
    // false, logged, and error (when given) says why. A failed commit is rolled back,
    // so the connection is never left inside a transaction.
    bool inTransaction(const TransactionBlock& block, NSError* error = nullptr) {
        return beginTransaction(false, block, error);
    }
    bool inDeferredTransaction(const TransactionBlock& block, NSError* error = nullptr) {
        return beginTransaction(true, block, error);
    }
    bool beginTransaction(bool deferred, const TransactionBlock& block, NSError* error = nullptr);
    // Runs block inside a fresh savepoint ("savePoint<n>"), rolled back to when the
    // block asks, then released. The error of the last failing step, or nullopt; the
    // block does not run when the savepoint cannot start.
    std::optional<NSError> inSavePoint(const TransactionBlock& block);

    // "<SLDatabaseQueue: 0x…>".
    std::string description() const;

private:
    // On the queue: the connection, reopened after close(); null when that fails.
    std::shared_ptr<SLDatabase> database();
    // True (after logging and asserting) when called from inside this queue's block.
    bool refuseReentry(const char* operation) const;

    std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex pathMutex_;
    std::optional<std::string> path_;  // guarded by pathMutex_
    int openFlags_ = kDefaultOpenFlags;
    std::shared_ptr<SLDatabase> db_;  // used only on queue_
};
