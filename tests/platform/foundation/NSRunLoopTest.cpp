// Groups: sources (signalled from other threads, coalesced, ordered, woken for in
// batches; a wake-up from the loop's own thread); observers (the
// activities of a turn, one-shot end-of-turn hooks); modes (common modes, mode-only
// items); blocks and delayed performs; running (runMode without inputs, stop, other
// threads' loops); file descriptors; foreign event loops; reset.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/CFFileDescriptor.h"
#include "platform/foundation/CFRunLoopSourceSignalBatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {
constexpr const char* kTrackingMode = "UITrackingRunLoopMode";

// A foreign event loop over a pipe: it reads what arrives and notes each finish; its time-out
// is `timeout`, and `onRead` runs as its callout.
class PipeLoop : public ForeignEventLoop {
public:
    explicit PipeLoop(int fd) : fd_(fd) {}
    NSTimeInterval prepare(std::vector<pollfd>& fds) override {
        ++depth;
        fds.push_back(pollfd{fd_, POLLIN, 0});
        return timeout;
    }
    bool finish(const pollfd* fds, size_t count) override {
        --depth;
        ++finishes;
        if (count != 1 || !(fds[0].revents & POLLIN)) return false;
        char buffer[16];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) received.append(buffer, size_t(n));
        if (onRead) onRead();
        return true;
    }
    std::string received;
    int depth = 0;  // prepares not yet finished
    int finishes = 0;
    NSTimeInterval timeout = std::numeric_limits<double>::infinity();
    std::function<void()> onRead;

private:
    int fd_;
};

// A foreign event loop that always has work ready and watches no descriptor.
class ReadyLoop : public ForeignEventLoop {
public:
    NSTimeInterval prepare(std::vector<pollfd>&) override { return 0; }
    bool finish(const pollfd*, size_t) override {
        ++finishes;
        return true;
    }
    int finishes = 0;
};
}  // namespace

class NSRunLoopTest : public VirtualTimeTest {
protected:
    std::shared_ptr<NSRunLoop> main_ = NSRunLoop::mainRunLoop();
};

TEST_F(NSRunLoopTest, SourcesSignalledFromOtherThreadsRunOnTheLoopThreadOnceByOrder) {
    std::vector<std::string> performed;
    std::vector<bool> onMain;
    auto late = CFRunLoopSource::create(2, [&] { performed.push_back("late"); });
    auto early = CFRunLoopSource::create(1, [&] {
        performed.push_back("early");
        onMain.push_back(NSThread::isMainThread());
    });
    main_->addSource(late, NSDefaultRunLoopMode);
    main_->addSource(early, NSDefaultRunLoopMode);
    std::thread signaller([&] {
        late->signal();
        early->signal();
        early->signal();  // coalesces with the one before
    });
    signaller.join();
    clock_.settle();
    EXPECT_EQ(performed, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(onMain, std::vector<bool>{true});

    early->invalidate();
    early->signal();
    late->signal();
    clock_.settle();
    EXPECT_EQ(performed.size(), 3u);  // an invalid source is never performed again
}

TEST_F(NSRunLoopTest, ASignalBatchWakesAWaitingLoopOnceForAllItsSourcesByOrder) {
    std::vector<std::string> performed;  // the worker's, read after it has ended
    auto late = CFRunLoopSource::create(2, [&] { performed.push_back("late"); });
    auto early = CFRunLoopSource::create(1, [&] { performed.push_back("early"); });
    std::atomic<int> waits{0}, wakes{0};
    auto observer = CFRunLoopObserver::createWithHandler(
        kCFRunLoopBeforeWaiting | kCFRunLoopAfterWaiting, true, 0,
        [&](const std::shared_ptr<CFRunLoopObserver>&, CFRunLoopActivity activity) {
            ++(activity == kCFRunLoopBeforeWaiting ? waits : wakes);
        });
    std::atomic<bool> ready{false};
    std::thread worker([&] {
        auto loop = NSRunLoop::currentRunLoop();
        loop->addSource(late, NSDefaultRunLoopMode);
        loop->addSource(early, NSDefaultRunLoopMode);
        loop->addObserver(observer, NSDefaultRunLoopMode);
        ready = true;
        loop->runMode(NSDefaultRunLoopMode,
                      NSDate::distantFuture());  // ends after a turn's sources
    });
    while (!ready) std::this_thread::yield();
    // The additions, made on the worker's own thread, leave no wake-up: it waits at once.
    while (waits < 1) std::this_thread::yield();
    {
        CFRunLoopSourceSignalBatch batch;
        late->signal();
        // A signal inside a batch wakes nobody: the worker stays asleep.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (wakes < 1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_EQ(wakes, 0);
        early->signal();
    }
    worker.join();
    EXPECT_EQ(wakes, 1) << "one wake-up for the batch";
    EXPECT_EQ(performed, (std::vector<std::string>{"early", "late"}));
}

TEST_F(NSRunLoopTest, ASignalFromAnotherThreadWakesTheParkedMainLoopOnce) {
    int performed = 0;
    auto source = CFRunLoopSource::create(0, [&] { ++performed; });
    std::atomic<int> waits{0};
    auto observer = CFRunLoopObserver::createWithHandler(
        kCFRunLoopBeforeWaiting, true, 0,
        [&](const std::shared_ptr<CFRunLoopObserver>&, CFRunLoopActivity) { ++waits; });
    main_->addSource(source, NSDefaultRunLoopMode);
    main_->addObserver(observer, NSDefaultRunLoopMode);
    // The additions, made on the loop's own thread, leave no wake-up: it waits at once.
    std::thread signaller([&] {
        while (waits < 1) std::this_thread::yield();
        source->signal();
    });
    EXPECT_TRUE(main_->runMode(NSDefaultRunLoopMode, NSDate::distantFuture()));
    signaller.join();
    EXPECT_EQ(performed, 1);
    main_->removeSource(source, NSDefaultRunLoopMode);
    main_->removeObserver(observer, NSDefaultRunLoopMode);
}

TEST_F(NSRunLoopTest, AWakeUpFromTheLoopsOwnThreadCostsNoEmptyWait) {
    // On a thread's own loop: the main loop, settling virtual time, is also woken by the
    // kit's threads as they go idle, which would add waits of their own.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int performed = 0, finishes = 0;
    bool satisfied = false;
    std::thread worker([&] {
        auto loop = NSRunLoop::currentRunLoop();
        auto foreign = std::make_shared<PipeLoop>(fds[0]);  // its finishes count the waits
        auto source = CFRunLoopSource::create(0, [&] { ++performed; });
        loop->addSource(source, NSDefaultRunLoopMode);
        loop->addForeignEventLoop(foreign);
        if (::write(fds[1], "a", 1) != 1) return;
        source->signal();  // wakes the loop from its own thread, before it runs
        satisfied = loop->runUntil([&] { return foreign->received == "a"; }, 10);
        finishes = foreign->finishes;
        loop->removeForeignEventLoop(foreign);
        loop->removeSource(source, NSDefaultRunLoopMode);
    });
    worker.join();
    EXPECT_TRUE(satisfied);
    EXPECT_EQ(performed, 1);
    // The first turn did what the wake-up announced; the wait after it is a real one,
    // which finds the byte, not an empty one for a wake-up already seen to.
    EXPECT_EQ(finishes, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(NSRunLoopTest, ObserversHearTheActivitiesOfEachRunInOrder) {
    std::vector<uint32_t> seen;
    auto observer = CFRunLoopObserver::createWithHandler(
        kCFRunLoopAllActivities, true, 0,
        [&](const auto&, CFRunLoopActivity a) { seen.push_back(a); });
    main_->addObserver(observer, NSRunLoopCommonModes);
    NSTimer::scheduledTimerWithTimeInterval(1, false, [](const auto&) {});
    main_->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(2));
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen.front(), kCFRunLoopEntry);
    EXPECT_EQ(seen[1], kCFRunLoopBeforeTimers);
    EXPECT_EQ(seen[2], kCFRunLoopBeforeSources);
    EXPECT_EQ(seen[3], kCFRunLoopBeforeWaiting);
    EXPECT_EQ(seen[4], kCFRunLoopAfterWaiting);
    EXPECT_EQ(seen.back(), kCFRunLoopExit);
    observer->invalidate();
}

// The animation engine's hook: a one-shot observer of before-waiting and exit, added
// while a turn runs, fires once when that turn ends, after the turn's work, by order.
TEST_F(NSRunLoopTest, OneShotEndOfTurnObserverFiresOnceAfterTheTurnsWork) {
    std::vector<std::string> log;
    DispatchQueue::main()->async([&] {
        log.push_back("block");
        const uint32_t endOfTurn = kCFRunLoopBeforeWaiting | kCFRunLoopExit;
        main_->addObserver(
            CFRunLoopObserver::createWithHandler(
                endOfTurn, false, 1999999, [&](const auto&, auto) { log.push_back("late hook"); }),
            NSRunLoopCommonModes);
        main_->addObserver(
            CFRunLoopObserver::createWithHandler(
                endOfTurn, false, 0, [&](const auto&, auto) { log.push_back("early hook"); }),
            NSRunLoopCommonModes);
        DispatchQueue::main()->async([&] { log.push_back("next block"); });
    });
    clock_.advanceBy(1);
    EXPECT_EQ(log, (std::vector<std::string>{"block", "next block", "early hook", "late hook"}));
}

TEST_F(NSRunLoopTest, ItemsRunOnlyInTheirModes) {
    std::vector<std::string> fired;
    auto commonTimer =
        NSTimer::timerWithTimeInterval(1, false, [&](const auto&) { fired.push_back("common"); });
    auto trackingTimer =
        NSTimer::timerWithTimeInterval(1, false, [&](const auto&) { fired.push_back("tracking"); });
    main_->addTimer(commonTimer, NSRunLoopCommonModes);
    main_->addTimer(trackingTimer, kTrackingMode);
    main_->performBlock([&] { fired.push_back("default block"); }, {NSDefaultRunLoopMode});
    main_->addCommonMode(kTrackingMode);

    clock_.advanceBy(2);  // the default mode
    EXPECT_EQ(fired, (std::vector<std::string>{"default block", "common"}));
    EXPECT_TRUE(trackingTimer->isValid());
    EXPECT_TRUE(main_->containsTimer(trackingTimer, kTrackingMode));

    main_->performBlock([&] { fired.push_back("tracking block"); }, {kTrackingMode});
    main_->runMode(kTrackingMode, NSDate::distantPast());
    EXPECT_EQ(fired,
              (std::vector<std::string>{"default block", "common", "tracking block", "tracking"}));
}

TEST_F(NSRunLoopTest, DelayedPerformsRunUnlessCancelledByTarget) {
    int kept = 0;
    int cancelled = 0;
    const int targetA = 0;
    const int targetB = 0;
    performSelectorAfterDelay(
        &targetA, [&] { ++kept; }, 1);
    performSelectorAfterDelay(
        &targetB, [&] { ++cancelled; }, 1);
    performSelectorAfterDelay(
        &targetB, [&] { ++cancelled; }, 2);
    cancelPreviousPerformRequestsWithTarget(&targetB);
    clock_.advanceBy(3);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(NSRunLoopTest, RunModeAnswersFalseWithoutInputsAndStopEndsRun) {
    std::atomic<bool> emptyModeRan{true};
    std::atomic<bool> runReturned{false};
    auto thread = NSThread::create([&] {
        auto loop = NSRunLoop::currentRunLoop();
        emptyModeRan = loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        loop->run();  // the network thread's loop: only stop() ends it
        runReturned = true;
    });
    thread->start();
    // Hand the thread work through its loop, and wait for it.
    std::atomic<bool> ranOnThread{false};
    performSelectorOnThread(
        thread, [&] { ranOnThread = !NSThread::isMainThread(); }, true);
    EXPECT_TRUE(ranOnThread.load());
    EXPECT_FALSE(emptyModeRan.load());
    EXPECT_FALSE(runReturned.load());
    thread->runLoop()->stop();
    EXPECT_TRUE(clock_.runUntil([&] { return runReturned.load(); }));
    EXPECT_TRUE(clock_.runUntil([&] { return thread->isFinished(); }));
}

TEST_F(NSRunLoopTest, FileDescriptorCallbacksAreOneShotUntilEnabledAgain) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<uint32_t> calls;
    std::string received;
    auto descriptor = CFFileDescriptor::create(fds[0], true, [&](const auto& d, uint32_t types) {
        calls.push_back(types);
        char buffer[16];
        const ssize_t n = ::read(d->nativeDescriptor(), buffer, sizeof buffer);
        if (n > 0) received.append(buffer, size_t(n));
    });
    main_->addSource(descriptor->createRunLoopSource(), NSDefaultRunLoopMode);
    descriptor->enableCallBacks(kCFFileDescriptorReadCallBack);

    std::thread writer([&] { ASSERT_EQ(::write(fds[1], "ab", 2), 2); });
    writer.join();
    EXPECT_TRUE(clock_.runUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(received, "ab");
    EXPECT_EQ(descriptor->enabledCallBacks(), 0u);

    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    clock_.settle();
    EXPECT_EQ(calls.size(), 1u);  // not enabled again: nothing read

    descriptor->enableCallBacks(kCFFileDescriptorReadCallBack);
    EXPECT_TRUE(clock_.runUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(received, "abc");
    EXPECT_EQ(calls, (std::vector<uint32_t>{kCFFileDescriptorReadCallBack,
                                            kCFFileDescriptorReadCallBack}));
    descriptor->invalidate();  // closes the read end
    ::close(fds[1]);
}

TEST_F(NSRunLoopTest, ForeignLoopsAreServedByTheWaitsOfEveryRun) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto foreign = std::make_shared<PipeLoop>(fds[0]);
    main_->addForeignEventLoop(foreign);
    // A write from another thread wakes the waiting loop; a callout that runs the loop again
    // (nested) still sees every prepare finished, innermost first.
    int nestedDepth = -1;
    foreign->onRead = [&] {
        if (foreign->received != "a") return;
        ASSERT_EQ(::write(fds[1], "b", 1), 1);
        main_->runUntil([&] { return foreign->received == "ab"; });
        nestedDepth = foreign->depth;
    };
    std::thread writer([&] { ASSERT_EQ(::write(fds[1], "a", 1), 1); });
    writer.join();
    EXPECT_TRUE(clock_.runUntil([&] { return foreign->received == "ab"; }));
    EXPECT_EQ(nestedDepth, 0);
    EXPECT_EQ(foreign->depth, 0);

    // Its time-out bounds the wait although the run loop has nothing of its own; the reset
    // between tests keeps it.
    foreign->onRead = nullptr;
    foreign->timeout = 0.01;
    NSRunLoop::resetMainRunLoop();
    const int before = foreign->finishes;
    EXPECT_TRUE(clock_.runUntil([&] { return foreign->finishes >= before + 3; }, 5));

    // A busy loop (a block queued again by each block) serves it too.
    foreign->timeout = std::numeric_limits<double>::infinity();
    bool busy = true;
    std::function<void()> again = [&] {
        if (busy) DispatchQueue::main()->async(again);
    };
    DispatchQueue::main()->async(again);
    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    EXPECT_TRUE(clock_.runUntil([&] { return foreign->received == "abc"; }));
    busy = false;
    clock_.settle();

    // A loop with work ready and no descriptors is served too.
    auto ready = std::make_shared<ReadyLoop>();
    main_->addForeignEventLoop(ready);
    EXPECT_TRUE(clock_.runUntil([&] { return ready->finishes >= 3; }, 5));
    main_->removeForeignEventLoop(ready);

    main_->removeForeignEventLoop(foreign);
    ASSERT_EQ(::write(fds[1], "d", 1), 1);
    clock_.settle();
    EXPECT_EQ(foreign->received, "abc");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(NSRunLoopTest, ResetDropsPendingWorkOfTheMainLoop) {
    bool ran = false;
    auto timer =
        NSTimer::scheduledTimerWithTimeInterval(1, false, [&](const auto&) { ran = true; });
    DispatchQueue::main()->async([&] { ran = true; });
    main_->performBlock([&] { ran = true; });
    NSRunLoop::resetMainRunLoop();
    EXPECT_FALSE(timer->isValid());
    clock_.advanceBy(2);
    EXPECT_FALSE(ran);
    DispatchQueue::main()->async([&] { ran = true; });  // the main queue still works
    clock_.settle();
    EXPECT_TRUE(ran);
}
