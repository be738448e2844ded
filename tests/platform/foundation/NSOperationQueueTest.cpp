// Groups: order (dependencies, priorities, LIFO by dependencies); width limits; operations
// that drive their own state; cancellation before and during execution; the main queue;
// waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Operations append from the queue's threads while the test reads, so both sides take the mutex.
// Reading returns a copy, which stays valid while more lines are added.
class Log {
public:
    void add(std::string s) {
        std::lock_guard lk(m_);
        lines_.push_back(std::move(s));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lk(m_);
        return lines_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

// Its start() returns with the operation still executing, and it ends only when the test calls
// finish(). The flags are its own, so others learn of a change only through the will and did calls
// around it.
class SelfDrivenOperation : public NSOperation {
public:
    explicit SelfDrivenOperation(Log& log) : log_(log) {}
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return running_.load(); }
    bool isFinished() const override { return done_.load(); }
    void start() override {
        log_.add("self-driven started");
        willChangeValueForKey("isExecuting");
        running_ = true;
        didChangeValueForKey("isExecuting");
    }
    void finish() {
        // Both flags change after the last will and before the first did, so whoever reacts to
        // either did already finds executing false and finished true.
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        running_ = false;
        done_ = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    }

private:
    Log& log_;
    std::atomic<bool> running_{false};
    std::atomic<bool> done_{false};
};

}  // namespace

class NSOperationQueueTest : public VirtualTimeTest {
protected:
    std::shared_ptr<NSBlockOperation> logging(const char* name) {
        // Only the pointer is captured and it is read when the block runs, so the text must
        // outlive the operation; the literals used here do.
        return NSBlockOperation::blockOperationWithBlock([this, name] { log_.add(name); });
    }
    // Declared before queue_ and so destroyed after it, since the queued blocks write to it.
    Log log_;
    std::shared_ptr<NSOperationQueue> queue_ = NSOperationQueue::create();
};

TEST_F(NSOperationQueueTest, RunsOperationsAfterTheirDependencies) {
    auto a = logging("a");
    auto b = logging("b");
    auto c = logging("c");
    c->addDependency(b);
    b->addDependency(a);
    // Added in reverse, so the order of arrival cannot produce the expected a, b, c; only the
    // dependencies can.
    queue_->addOperation(c);
    queue_->addOperation(b);
    queue_->addOperation(a);
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue_->operationCount(), 0u);
}

TEST_F(NSOperationQueueTest, StartsReadyOperationsByPriorityThenArrival) {
    queue_->setMaxConcurrentOperationCount(1);
    // Holds everything back until all five are in; otherwise "low", which arrives first, could
    // start before the others are there to compete. The width of 1 then makes the log show the
    // order of starting.
    queue_->setSuspended(true);
    const struct {
        const char* name;
        NSOperationQueuePriority priority;
    } ops[] = {
        {"low", NSOperationQueuePriority::Low},
        {"normal 1", NSOperationQueuePriority::Normal},
        {"very high", NSOperationQueuePriority::VeryHigh},
        {"normal 2", NSOperationQueuePriority::Normal},
        {"high", NSOperationQueuePriority::High},
    };
    for (const auto& o : ops) {
        auto op = logging(o.name);
        op->setQueuePriority(o.priority);
        queue_->addOperation(op);
    }
    queue_->setSuspended(false);
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log_.lines(),
              (std::vector<std::string>{"very high", "high", "normal 1", "normal 2", "low"}));
}

// The image downloader's last-in-first-out order: each new operation becomes a dependency
// of the one added before it.
TEST_F(NSOperationQueueTest, DependenciesOnLaterOperationsGiveLastInFirstOut) {
    queue_->setMaxConcurrentOperationCount(1);
    // Needed because each operation is added before it gets its dependency: A would otherwise be
    // free to run at once. When the queue resumes, A waits for B and B for C, so only C is ready
    // and the order is C, B, A.
    queue_->setSuspended(true);
    std::shared_ptr<NSOperation> last;
    for (const char* name : {"A", "B", "C"}) {
        auto op = logging(name);
        queue_->addOperation(op);
        if (last) last->addDependency(op);
        last = op;
    }
    queue_->setSuspended(false);
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(NSOperationQueueTest, NeverRunsMoreOperationsThanItsWidth) {
    for (long width : {1L, 2L, 3L}) {
        SCOPED_TRACE(width);
        queue_->setMaxConcurrentOperationCount(width);
        auto gate = DispatchSemaphore::create(0);
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        for (int i = 0; i < 6; ++i) {
            queue_->addOperationWithBlock([&, gate] {
                const int now = ++running;
                int p = peak.load();
                // A failed exchange reloads p, so the loop ends once peak has been raised to now
                // or another operation has recorded at least as much.
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                gate->wait();
                // Lowered before the block returns and gives up its slot, so a successor is not
                // counted alongside it; otherwise peak could exceed the width without any real
                // overlap.
                --running;
            });
        }
        clock_.settle();  // as many as allowed have started and wait at the gate
        EXPECT_EQ(running.load(), width);
        // One signal for each operation, including those not started yet. With width 2, two are
        // released at the gate and the other four find a signal left for them.
        for (int i = 0; i < 6; ++i) gate->signal();
        queue_->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(peak.load(), width);
    }
}

TEST_F(NSOperationQueueTest, SelfDrivenOperationHoldsItsSlotUntilItAnnouncesFinished) {
    queue_->setMaxConcurrentOperationCount(1);
    auto driven = std::make_shared<SelfDrivenOperation>(log_);
    queue_->addOperation(driven);
    queue_->addOperation(logging("next"));
    // Gives "next" the chance to start if the slot were wrongly free. It stays queued, so the
    // count below is 2: the one executing and the one waiting.
    clock_.settle();
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"self-driven started"});
    EXPECT_EQ(queue_->operationCount(), 2u);
    std::thread([driven] { driven->finish(); }).join();  // finished from another thread
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{"self-driven started", "next"}));
}

TEST_F(NSOperationQueueTest, CancellationBeforeAndDuringExecution) {
    queue_->setMaxConcurrentOperationCount(1);
    auto gate = DispatchSemaphore::create(0);
    std::atomic<bool> sawCancel{false};
    auto running = std::make_shared<NSBlockOperation>();
    // A raw pointer, because a shared_ptr held by the operation's own block would make the
    // operation own itself. It stays valid since running is kept until the test ends.
    running->addExecutionBlock([&, gate, op = running.get()] {
        gate->wait();
        sawCancel = op->isCancelled();
    });
    auto waiting = logging("never");
    auto blocker = std::make_shared<NSOperation>();  // never finishes, never queued
    // The blocker never finishes, so only cancellation can let this operation end. If a cancelled
    // operation still waited for its dependencies, the wait below would not return.
    waiting->addDependency(blocker);
    std::atomic<int> completions{0};
    running->setCompletionBlock([&] { ++completions; });
    waiting->setCompletionBlock([&] { ++completions; });

    queue_->addOperation(running);
    queue_->addOperation(waiting);
    clock_.settle();
    EXPECT_TRUE(running->isExecuting());
    // Must come before the signal: the running block reads isCancelled() as soon as it passes the
    // gate. Cancelling does not interrupt it, it only sets what the block can ask for.
    queue_->cancelAllOperations();
    gate->signal();
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(log_.lines().empty());
    // Both completion blocks are due, also that of the operation whose block never ran. They may
    // come after the wait has returned, hence the polling; the settle that follows would reveal a
    // third call.
    EXPECT_TRUE(clock_.runUntil([&] { return completions.load() == 2; }));
    clock_.settle();
    EXPECT_EQ(completions.load(), 2);
}

TEST_F(NSOperationQueueTest, MainQueueRunsOperationsOnTheMainThread) {
    auto main = NSOperationQueue::mainQueue();
    EXPECT_EQ(NSOperationQueue::currentQueue(), main);
    // Needs no atomic, and neither does current: the operation that writes them runs on the main
    // thread, as do the checks that read them.
    bool onMain = false;
    std::shared_ptr<NSOperationQueue> current;
    std::atomic<bool> added{false};
    DispatchQueue::global()->async([&] {
        EXPECT_EQ(NSOperationQueue::currentQueue(), nullptr);
        main->addOperationWithBlock([&] {
            onMain = NSThread::isMainThread();
            current = NSOperationQueue::currentQueue();
        });
        added = true;
    });
    // The count is also 0 before the operation has been added, so without the added flag the wait
    // could end too early.
    EXPECT_TRUE(clock_.runUntil([&] { return added.load() && main->operationCount() == 0; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(current, main);
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);
}

TEST_F(NSOperationQueueTest, AddingOperationsCanWaitForThem) {
    std::vector<std::shared_ptr<NSOperation>> ops;
    for (const char* name : {"x", "y"}) ops.push_back(logging(name));
    // With true the call returns only after both have finished, so the checks need no further
    // wait. The width is not limited here, so x and y may finish in either order and only the
    // number of lines is compared.
    queue_->addOperations(ops, true);
    EXPECT_EQ(log_.lines().size(), 2u);
    EXPECT_TRUE(ops[0]->isFinished() && ops[1]->isFinished());
}
