#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSOperation.h"
#include "platform/foundation/detail/Parking.h"

inline constexpr long NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

// Runs operations as they become ready (the platform's NSOperationQueue).
//
// Order: among ready operations the highest queuePriority starts first, then the one added
// first. At most maxConcurrentOperationCount operations execute at a time (-1: no limit);
// an operation holds its slot from start() until it announces isFinished, so a concurrent
// operation that finishes later on another thread keeps its slot until then.
// Starting: adding an operation, a slot freeing up, a dependency finishing, cancel() or
// resuming the queue starts what can start, at once, from the thread that caused it; so
// operations added to a running queue may start before the next one is added (suspend the
// queue while adding a batch whose order matters). start() itself runs on a global
// dispatch queue (the main queue for mainQueue()).
// Lifetime: the queue holds its operations until they finish.
// Thread: any thread.
class NSOperationQueue : public std::enable_shared_from_this<NSOperationQueue> {
public:
    static std::shared_ptr<NSOperationQueue> create() {
        return std::shared_ptr<NSOperationQueue>(new NSOperationQueue(false));
    }
    // The queue whose operations run on the main thread (width 1).
    static std::shared_ptr<NSOperationQueue> mainQueue();
    // The queue whose operation is running on the calling thread; mainQueue() on the main
    // thread outside any operation; otherwise nullptr.
    static std::shared_ptr<NSOperationQueue> currentQueue();

    // Adding an operation that is already in a queue, executing or finished is our own
    // bug: it asserts in debug builds and is ignored otherwise.
    void addOperation(const std::shared_ptr<NSOperation>& op);
    void addOperations(const std::vector<std::shared_ptr<NSOperation>>& ops,
                       bool waitUntilFinished);
    void addOperationWithBlock(std::function<void()> block);

    std::vector<std::shared_ptr<NSOperation>> operations() const;
    size_t operationCount() const;
    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    std::string name() const;
    void setName(std::string name);

    void cancelAllOperations();
    // Blocks until every operation of the queue has finished.
    void waitUntilAllOperationsAreFinished();

    // For tests: cancels the main queue's operations and forgets them, and resumes it.
    static void resetMainQueue();

private:
    struct Entry {
        std::shared_ptr<NSOperation> op;
        uint64_t token;
        uint64_t order;
        bool started = false;
    };
    explicit NSOperationQueue(bool isMain) : isMain_(isMain) {}
    void observe(NSOperation& op, const std::string& keyPath);
    void operationFinished(NSOperation& op);
    void schedule();
    void startOperation(const std::shared_ptr<NSOperation>& op);

    const bool isMain_;
    mutable std::mutex m_;
    detail::Condition emptied_;
    std::vector<Entry> entries_;
    uint64_t nextOrder_ = 0;
    long maxConcurrent_ = NSOperationQueueDefaultMaxConcurrentOperationCount;
    int running_ = 0;
    bool suspended_ = false;
    std::string name_;
};
