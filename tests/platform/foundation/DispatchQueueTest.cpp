// Groups: order and width (serial one at a time in order, concurrent side by side,
// barriers alone); sync (to the main queue from a worker while the main loop runs, across
// queues, re-entry runs at once); after (exact virtual time); suspension; queue-specific
// values; the lower priorities' niced threads; once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchOnce.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// How many blocks run at once, and the most that ever did.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
    void enter() {
        const int n = ++now;
        int p = peak.load();
        while (n > p && !peak.compare_exchange_weak(p, n)) {
        }
    }
    void leave() { --now; }
};

}  // namespace

class DispatchQueueTest : public VirtualTimeTest {};

TEST_F(DispatchQueueTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
    auto queue = DispatchQueue::create("test.serial");
    Overlap overlap;
    std::mutex m;
    std::vector<int> order;
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            overlap.enter();
            {
                std::lock_guard lk(m);
                order.push_back(i);
            }
            overlap.leave();
        });
    }
    queue->sync([] {});
    EXPECT_EQ(overlap.peak.load(), 1);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

// Two blocks that each wait for the other can only both finish side by side; the barrier
// between two such pairs sees the first pair done and the second not yet started.
TEST_F(DispatchQueueTest, ConcurrentQueueRunsBlocksSideBySideAndBarriersAlone) {
    auto queue = DispatchQueue::create("test.concurrent", DispatchQueue::Attribute::Concurrent);
    std::atomic<int> finished{0};
    std::atomic<int> started{0};
    auto pair = [&] {
        auto a = DispatchSemaphore::create(0);
        auto b = DispatchSemaphore::create(0);
        queue->async([&, a, b] {
            ++started;
            a->signal();
            EXPECT_TRUE(b->wait(DISPATCH_TIME_FOREVER));
            ++finished;
        });
        queue->async([&, a, b] {
            ++started;
            b->signal();
            EXPECT_TRUE(a->wait(DISPATCH_TIME_FOREVER));
            ++finished;
        });
    };
    pair();
    int seenAtBarrier = -1;
    int startedAtBarrier = -1;
    queue->barrierAsync([&] {
        seenAtBarrier = finished.load();
        startedAtBarrier = started.load();
    });
    pair();
    queue->barrierSync([] {});
    EXPECT_EQ(seenAtBarrier, 2);
    EXPECT_EQ(startedAtBarrier, 2);
    EXPECT_EQ(finished.load(), 4);
}

TEST_F(DispatchQueueTest, SyncToMainFromAWorkerRunsOnTheMainThreadWhileTheLoopRuns) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->sync([&] { ranOnMain = NSThread::isMainThread(); });
        returned = true;
    });
    EXPECT_TRUE(clock_.runUntil([&] { return returned.load(); }));
    EXPECT_TRUE(ranOnMain.load());
}

// The platform would wait forever on each of these; here each runs at once.
TEST_F(DispatchQueueTest, SyncNeverWaitsOnTheCallersOwnQueue) {
    auto a = DispatchQueue::create("test.a");
    auto b = DispatchQueue::create("test.b");
    std::vector<std::string> log;
    a->sync([&] {
        log.push_back("a");
        b->sync([&] {
            log.push_back("a>b");
            a->sync([&] { log.push_back("a>b>a"); });
        });
        a->sync([&] { log.push_back("a>a"); });
    });
    DispatchQueue::main()->sync([&] { log.push_back("main on main"); });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a>b", "a>b>a", "a>a", "main on main"}));
}

// A block may hold the last reference to an object whose destructor syncs onto the
// block's own queue (a socket closing itself on its queue): the block is let go while its
// queue is still current, so that sync runs at once instead of waiting on itself.
TEST_F(DispatchQueueTest, BlockIsReleasedWhileItsQueueIsCurrent) {
    struct SyncsOnDestruction {
        std::shared_ptr<DispatchQueue> queue;
        std::atomic<int>* ranInline;
        ~SyncsOnDestruction() {
            if (queue->isCurrent()) queue->sync([this] { ++*ranInline; });
        }
    };
    for (auto attribute :
         {DispatchQueue::Attribute::Serial, DispatchQueue::Attribute::Concurrent}) {
        SCOPED_TRACE(attribute == DispatchQueue::Attribute::Serial ? "serial" : "concurrent");
        auto queue = DispatchQueue::create("test.release", attribute);
        std::atomic<int> ranInline{0};
        // The block holds the only reference.
        queue->async([held = std::make_shared<SyncsOnDestruction>(
                          SyncsOnDestruction{queue, &ranInline})] {});
        EXPECT_TRUE(clock_.runUntil([&] { return ranInline.load() == 1; }));
    }
}

// A sync call from one queue onto another waits for the blocks queued before it and runs
// before those queued after it.
TEST_F(DispatchQueueTest, SyncFromAnotherQueueTakesItsTurn) {
    auto target = DispatchQueue::create("test.target");
    auto caller = DispatchQueue::create("test.caller");
    auto gate = DispatchSemaphore::create(0);
    std::mutex m;
    std::vector<std::string> log;
    auto note = [&](const char* s) {
        std::lock_guard lk(m);
        log.push_back(s);
    };
    target->async([&] {
        gate->wait();
        note("first");
    });
    std::atomic<bool> done{false};
    caller->async([&] {
        target->sync([&] { note("sync"); });
        done = true;
    });
    clock_.settle();  // both workers now wait: one for the gate, one for its turn
    target->async([&] { note("after"); });
    gate->signal();
    ASSERT_TRUE(clock_.runUntil([&] { return done.load(); }));
    target->sync([] {});
    EXPECT_EQ(log, (std::vector<std::string>{"first", "sync", "after"}));
}

TEST_F(DispatchQueueTest, AfterRunsAtExactlyItsDelayAndNotBefore) {
    for (auto queue : {DispatchQueue::main(), DispatchQueue::create("test.after")}) {
        SCOPED_TRACE(queue->label());
        const double start = Clock::now();
        std::atomic<double> ranAt{0};
        queue->after(5, [&] { ranAt = Clock::now(); });
        clock_.advanceBy(4.75);
        EXPECT_EQ(ranAt.load(), 0);
        clock_.advanceBy(0.25);
        EXPECT_EQ(ranAt.load(), start + 5);
    }
}

TEST_F(DispatchQueueTest, SuspendedQueueStartsNothingUntilResumedAsOftenAsSuspended) {
    for (auto queue : {DispatchQueue::main(), DispatchQueue::create("test.suspend")}) {
        SCOPED_TRACE(queue->label());
        std::atomic<int> ran{0};
        queue->suspend();
        queue->suspend();
        queue->async([&] { ++ran; });
        clock_.settle();
        queue->resume();
        clock_.settle();
        EXPECT_EQ(ran.load(), 0);
        queue->resume();
        queue->resume();  // one too many: ignored
        EXPECT_TRUE(clock_.runUntil([&] { return ran.load() == 1; }));
    }
}

TEST_F(DispatchQueueTest, SpecificValuesFollowTheQueueTheCodeRunsOn) {
    static const int key = 0;
    int mainTag = 1;
    int queueTag = 2;
    auto queue = DispatchQueue::create("test.specific");
    auto other = DispatchQueue::create("test.other");
    queue->setSpecific(&key, &queueTag);
    DispatchQueue::main()->setSpecific(&key, &mainTag);

    EXPECT_EQ(DispatchQueue::getCurrentSpecific(&key), &mainTag);  // the main thread outside blocks
    void* inQueue = nullptr;
    void* inOtherFromQueue = &queueTag;
    void* onWorker = &queueTag;
    queue->sync([&] {
        inQueue = DispatchQueue::getCurrentSpecific(&key);
        other->sync([&] { inOtherFromQueue = DispatchQueue::getCurrentSpecific(&key); });
    });
    std::atomic<bool> done{false};
    DispatchQueue::global()->async([&] {
        onWorker = DispatchQueue::getCurrentSpecific(&key);
        done = true;
    });
    ASSERT_TRUE(clock_.runUntil([&] { return done.load(); }));
    EXPECT_EQ(inQueue, &queueTag);
    EXPECT_EQ(inOtherFromQueue, nullptr);
    EXPECT_EQ(onWorker, nullptr);
    queue->setSpecific(&key, nullptr);
    EXPECT_EQ(queue->getSpecific(&key), nullptr);
}

TEST_F(DispatchQueueTest, GlobalQueuesAreSharedByPriority) {
    EXPECT_EQ(DispatchQueue::global(), DispatchQueue::global(DispatchQueue::Priority::Default));
    EXPECT_NE(DispatchQueue::global(DispatchQueue::Priority::High), DispatchQueue::global());
    EXPECT_EQ(DispatchQueue::create("com.vesknet.networking.operation.queue")->label(),
              "com.vesknet.networking.operation.queue");
}

// Low and background blocks run on threads of their own at a lower scheduling priority (nice
// 5 and 10 above the process's), the others at the process's own, even on a thread that
// starts for a block a niced block queued.
TEST_F(DispatchQueueTest, LowerPrioritiesRunOnNicedThreadsOfTheirOwn) {
    using Priority = DispatchQueue::Priority;
    const auto niceHere = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    const int base = niceHere();
    struct Case {
        Priority priority;
        int nice;
    };
    for (const Case& c : {Case{Priority::High, 0}, Case{Priority::Default, 0},
                          Case{Priority::Low, 5}, Case{Priority::Background, 10}}) {
        std::atomic<int> seen{-100};
        DispatchQueue::global(c.priority)->async([&] { seen = niceHere(); });
        ASSERT_TRUE(clock_.runUntil([&] { return seen != -100; }));
        EXPECT_EQ(seen, std::min(base + c.nice, 19)) << static_cast<int>(c.priority);
    }

    // Every thread of the default tier held (more than were idle), a low block queues one
    // more default block: a thread starts for it, not at the low block's nice.
    constexpr int kHeld = 32;
    std::mutex m;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> held{0}, last{-100};
    for (int i = 0; i < kHeld; ++i) {
        DispatchQueue::global(Priority::High)->async([&] {
            ++held;
            std::unique_lock lock(m);
            released.wait(lock, [&] { return release; });
        });
    }
    ASSERT_TRUE(clock_.runUntil([&] { return held == kHeld; }));
    DispatchQueue::global(Priority::Low)->async([&] {
        DispatchQueue::global()->async([&] { last = niceHere(); });
    });
    ASSERT_TRUE(clock_.runUntil([&] { return last != -100; }));
    EXPECT_EQ(last, base);
    {
        std::lock_guard lock(m);
        release = true;
    }
    released.notify_all();
    clock_.settle();
}

TEST(DispatchOnceTest, RunsOnceWhileOtherThreadsWait) {
    DispatchOnce once;
    std::atomic<int> runs{0};
    std::atomic<int> sawDone{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            once.perform([&] { ++runs; });
            if (runs.load() == 1) ++sawDone;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sawDone.load(), 8);
}
