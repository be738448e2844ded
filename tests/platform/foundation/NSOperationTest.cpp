// Groups: states and their announcements; cancellation; dependencies and readiness;
// completion blocks; operations that drive their own state.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSOperation.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Records announcements as "will key" / "did key=value of the flag".
class Announcements {
public:
    // The callback comes twice for a change, with prior true before it and false after it. The
    // flag is read inside the second call, so each "did" line records what an observer sees at
    // that moment.
    explicit Announcements(NSOperation& op) : op_(op) {
        token_ = op.addObserver(
            [this](NSOperation& o, const std::string& key, bool prior) {
                std::string line = (prior ? "will " : "did ") + key;
                if (!prior) line += flag(o, key) ? "=1" : "=0";
                // Taken only after flag() has returned, so the mutex is not held while calling
                // into the operation.
                std::lock_guard lk(m_);
                lines_.push_back(line);
            },
            true);
    }
    // The callback holds this, so it has to be removed before lines_ is destroyed. The operation
    // must outlive this object, which the tests ensure by declaring it after the operation.
    ~Announcements() { op_.removeObserver(token_); }
    std::vector<std::string> lines() const {
        std::lock_guard lk(m_);
        return lines_;
    }

private:
    static bool flag(NSOperation& o, const std::string& key) {
        if (key == "isReady") return o.isReady();
        if (key == "isExecuting") return o.isExecuting();
        if (key == "isFinished") return o.isFinished();
        if (key == "isCancelled") return o.isCancelled();
        // An unknown key is therefore logged as "=0", not rejected.
        return false;
    }
    NSOperation& op_;
    uint64_t token_;
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

// An operation that drives its own state, as the HTTP layer's operations do.
class SelfFinishingOperation : public NSOperation {
public:
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return running_.load(); }
    bool isFinished() const override { return done_.load(); }
    void start() override {
        willChangeValueForKey("isExecuting");
        running_ = true;
        didChangeValueForKey("isExecuting");
    }
    // Does not check whether it has already run: a second call leaves the flags as they are but
    // announces both keys again, which the completion test relies on.
    void finish() {
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        running_ = false;
        done_ = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    }

private:
    std::atomic<bool> running_{false};
    std::atomic<bool> done_{false};
};

}  // namespace

class NSOperationTest : public VirtualTimeTest {};

TEST_F(NSOperationTest, StartRunsMainAndAnnouncesEachStateChange) {
    bool executingInMain = false;
    auto op = NSBlockOperation::blockOperationWithBlock([&] {});
    // Added in a second step because the block needs op, which exists only once the first call has
    // returned. Capturing it by reference keeps the operation from owning itself through its
    // block.
    op->addExecutionBlock([&] { executingInMain = op->isExecuting(); });
    std::atomic<int> completions{0};
    op->setCompletionBlock([&] { ++completions; });
    Announcements announced(*op);
    EXPECT_TRUE(op->isReady());
    op->start();
    op->start();  // twice: nothing more
    EXPECT_TRUE(executingInMain);
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    // Six lines for two calls of start(), so the second announced nothing. On finishing, both
    // "will" lines precede the first "did", and executing already reads 0 there.
    EXPECT_EQ(announced.lines(), (std::vector<std::string>{
                                     "will isExecuting",
                                     "did isExecuting=1",
                                     "will isExecuting",
                                     "will isFinished",
                                     "did isExecuting=0",
                                     "did isFinished=1",
                                 }));
    // The completion block may run after start() has returned, so it is polled for, not checked
    // directly.
    EXPECT_TRUE(clock_.runUntil([&] { return completions.load() == 1; }));
    EXPECT_FALSE(op->completionBlock());  // released after it ran
}

TEST_F(NSOperationTest, CancelledBeforeStartFinishesWithoutRunningMain) {
    bool ran = false;
    auto op = NSBlockOperation::blockOperationWithBlock([&] { ran = true; });
    // Never started, so the readiness seen after the cancel cannot come from a finished
    // dependency.
    auto blocker = std::make_shared<NSOperation>();
    op->addDependency(blocker);
    EXPECT_FALSE(op->isReady());
    std::atomic<int> completions{0};
    op->setCompletionBlock([&] { ++completions; });
    Announcements announced(*op);
    op->cancel();
    op->cancel();
    EXPECT_TRUE(op->isReady());  // cancelled: ready whatever its dependencies
    op->start();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(op->isFinished());
    // The first cancel gives four lines, as it changes readiness along with the cancelled flag;
    // the second gives none. After that start() goes straight to finished, with no isExecuting
    // line, because nothing was executed.
    EXPECT_EQ(announced.lines(), (std::vector<std::string>{
                                     "will isCancelled",
                                     "will isReady",
                                     "did isCancelled=1",
                                     "did isReady=1",
                                     "will isFinished",
                                     "did isFinished=1",
                                 }));
    EXPECT_TRUE(clock_.runUntil([&] { return completions.load() == 1; }));
}

TEST_F(NSOperationTest, BecomesReadyWhenEveryDependencyHasFinished) {
    auto a = std::make_shared<NSOperation>();
    auto b = std::make_shared<NSOperation>();
    auto c = std::make_shared<NSOperation>();
    c->addDependency(a);
    c->addDependency(b);
    c->addDependency(a);  // once is enough
    EXPECT_EQ(c->dependencies().size(), 2u);
    Announcements announced(*c);
    // An operation without any block finishes within start() on the calling thread, so readiness
    // can be checked right away.
    a->start();
    EXPECT_FALSE(c->isReady());
    b->start();
    EXPECT_TRUE(c->isReady());
    // Compares the last line alone, which leaves open whether anything was announced when only a
    // had finished.
    EXPECT_EQ(announced.lines().back(), "did isReady=1");

    auto d = std::make_shared<NSOperation>();
    auto never = std::make_shared<NSOperation>();
    d->addDependency(never);
    EXPECT_FALSE(d->isReady());
    // Dropping the one unfinished dependency has the same effect on readiness as its finishing
    // would.
    d->removeDependency(never);
    EXPECT_TRUE(d->isReady());
}

// A self-driven operation that announces isFinished twice still completes once, and a
// waiter on another thread returns.
TEST_F(NSOperationTest, CompletionRunsExactlyOnceForASelfDrivenOperation) {
    auto op = std::make_shared<SelfFinishingOperation>();
    std::atomic<int> completions{0};
    op->setCompletionBlock([&] { ++completions; });
    std::atomic<bool> waited{false};
    DispatchQueue::global()->async([&] {
        op->waitUntilFinished();
        waited = true;
    });
    op->start();
    EXPECT_TRUE(op->isExecuting());
    // Lets the waiter get to its wait, so that the false below shows it is held back although
    // start() has long returned.
    clock_.settle();
    EXPECT_FALSE(waited.load());
    op->finish();
    op->finish();
    EXPECT_TRUE(clock_.runUntil([&] { return waited.load() && completions.load() == 1; }));
    // Leaves time for a second completion to arrive; the polling above stops at the first and
    // would miss it.
    clock_.settle();
    EXPECT_EQ(completions.load(), 1);
}
