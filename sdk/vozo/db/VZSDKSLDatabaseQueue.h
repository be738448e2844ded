#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"

class DispatchQueue;
class VZSDKSLDatabase;

// One VZSDKSLDatabase shared between threads: every piece of work runs on the
// queue's own serial dispatch queue, one at a time. Work started from inside work of
// the same queue (a per-thread count says so) runs at once on the calling thread, so
// nesting never deadlocks.
//
// Lifetime: held by shared_ptr; it owns its connection, which closes when it goes.
// Thread: any.
class VZSDKSLDatabaseQueue {
    struct Private {
        explicit Private() = default;
    };

public:
    using DatabaseBlock = std::function<void(const std::shared_ptr<VZSDKSLDatabase>& db)>;
    using TransactionBlock =
        std::function<void(const std::shared_ptr<VZSDKSLDatabase>& db, bool* rollback)>;

    // A queue on an open connection to path, or null ("Could not create database
    // queue for path …") when it cannot be opened.
    static std::shared_ptr<VZSDKSLDatabaseQueue> databaseQueueWithPath(
        std::optional<std::string> path);
    explicit VZSDKSLDatabaseQueue(Private);
    ~VZSDKSLDatabaseQueue();
    VZSDKSLDatabaseQueue(const VZSDKSLDatabaseQueue&) = delete;
    VZSDKSLDatabaseQueue& operator=(const VZSDKSLDatabaseQueue&) = delete;

    std::optional<std::string> path() const;
    // Closes and drops the connection; the next piece of work opens it again.
    void close();
    // Runs block with the connection (null when it cannot be reopened).
    void inDatabase(const DatabaseBlock& block);
    // Runs block inside an exclusive (or deferred) transaction; a block that sets
    // *rollback undoes it and the answer is false, else the answer is the commit's.
    bool inTransaction(const TransactionBlock& block) { return beginTransaction(false, block); }
    bool inDeferredTransaction(const TransactionBlock& block) {
        return beginTransaction(true, block);
    }
    bool beginTransaction(bool deferred, const TransactionBlock& block);
    // Runs block inside a savepoint "savePoint<n>" (n counted from 0 in each run of the app, by the
    // queues together); rolls back to it when asked, else releases it. The error of the last
    // failing step.
    std::optional<NSError> inSavePoint(const TransactionBlock& block);

    // The connection, opened again when needed; null (logged) when it cannot be. Use
    // it only inside the queue's work.
    std::shared_ptr<VZSDKSLDatabase> database();
    const DispatchQueue& dispatchQueue() const { return *queue_; }

    // "<VZSDKSLDatabaseQueue: 0x…>".
    std::string description() const;

private:
    // Runs work on the queue, or at once when this thread is already inside its work.
    void dispatch(const std::function<void()>& work, bool counted);

    mutable std::mutex pathMutex_;
    std::optional<std::string> path_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<VZSDKSLDatabase> db_;  // touched only inside the queue's work
};
