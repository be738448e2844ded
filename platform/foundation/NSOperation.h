#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/detail/Parking.h"

class NSOperationQueue;

enum class NSOperationQueuePriority : int {
    VeryLow = -8,
    Low = -4,
    Normal = 0,
    High = 4,
    VeryHigh = 8,
};

// A unit of work with a life (the platform's NSOperation):
//
//   ready --start()--> executing --main() returns--> finished
//     '------ cancel() then start(): finished without running main() ------^
//
// Readiness: ready once every dependency is finished, or once cancelled (a cancelled
// operation is started promptly so that it can finish).
//
// Observing: the state flags are key-value observable. Whenever "isReady", "isExecuting",
// "isFinished" or "isCancelled" (or any other key) changes, willChangeValueForKey and
// didChangeValueForKey announce it to the observers (prior observers hear both, others
// only the did-change), which then read the getters. Queues and dependent operations
// observe this way.
//
// Concurrent operations (isConcurrent() answering true) override start(), isExecuting(),
// isFinished() (and usually isReady()) and drive their own state, announcing each change
// with willChange/didChange; a queue keeps one of its slots for such an operation from
// start() until it announces isFinished.
//
// Completion: the completion block runs once, asynchronously on a global queue, after the
// operation first announces that it is finished; it is then released.
// Thread: every member may be called from any thread. Observers and the overridable
// getters are called with no lock of the operation held.
class NSOperation : public std::enable_shared_from_this<NSOperation> {
public:
    using Observer =
        std::function<void(NSOperation& operation, const std::string& keyPath, bool prior)>;

    NSOperation() = default;
    virtual ~NSOperation();
    NSOperation(const NSOperation&) = delete;
    NSOperation& operator=(const NSOperation&) = delete;

    // Runs the operation on the calling thread: finishes at once when cancelled, otherwise
    // executes main() and finishes. Starting it twice does nothing.
    virtual void start();
    // The work; the base does nothing. Long work checks isCancelled() now and then.
    virtual void main() {}
    // Marks the operation cancelled (and therefore ready); a running main() decides when
    // to stop. Cancelling twice, or after it finished, does nothing.
    virtual void cancel();

    virtual bool isCancelled() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isConcurrent() const { return false; }
    bool isAsynchronous() const { return isConcurrent(); }
    // True once every dependency is finished, or once cancelled.
    virtual bool isReady() const;

    // This operation will not be ready before op has finished. Cycles are our own bug.
    void addDependency(const std::shared_ptr<NSOperation>& op);
    void removeDependency(const std::shared_ptr<NSOperation>& op);
    std::vector<std::shared_ptr<NSOperation>> dependencies() const;

    // Virtual, so that a subclass can wrap every block installed through a base pointer.
    virtual std::function<void()> completionBlock() const;
    virtual void setCompletionBlock(std::function<void()> block);
    NSOperationQueuePriority queuePriority() const;
    void setQueuePriority(NSOperationQueuePriority priority);
    std::string name() const;
    void setName(std::string name);

    // Blocks until the operation has announced that it is finished.
    void waitUntilFinished();

    // Registers an observer of key changes; answers a token for removeObserver.
    uint64_t addObserver(Observer observer, bool prior = false);
    void removeObserver(uint64_t token);
    void willChangeValueForKey(const std::string& keyPath);
    void didChangeValueForKey(const std::string& keyPath);

private:
    friend class NSOperationQueue;
    struct ObserverEntry {
        uint64_t token;
        bool prior;
        Observer observer;
        std::atomic<bool> active{true};
    };
    void announce(const std::string& keyPath, bool prior);
    void finishedAnnounced();

    mutable std::mutex m_;
    detail::Condition finishedCondition_;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    bool started_ = false;
    bool finishHandled_ = false;  // the completion block has been taken, waiters woken
    std::vector<std::shared_ptr<NSOperation>> dependencies_;
    std::vector<std::pair<NSOperation*, uint64_t>> dependencyTokens_;
    std::function<void()> completionBlock_;
    NSOperationQueuePriority priority_ = NSOperationQueuePriority::Normal;
    std::string name_;
    std::vector<std::shared_ptr<ObserverEntry>> observers_;
    uint64_t nextToken_ = 0;
    std::weak_ptr<NSOperationQueue> queue_;  // the queue it was added to
};

// Runs a list of blocks (the platform's NSBlockOperation): main() runs them one after
// another, in the order they were added, and then lets go of them.
class NSBlockOperation : public NSOperation {
public:
    static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
    // Adds a block; ignored once the operation has started.
    void addExecutionBlock(std::function<void()> block);
    size_t executionBlockCount() const;
    void main() override;

private:
    mutable std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
    bool blocksTaken_ = false;
};
