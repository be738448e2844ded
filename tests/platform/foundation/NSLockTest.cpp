// Groups: exclusion and re-entry; time-limited locking on the clock; the monitor behind
// @synchronized.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLock.h"
#include "platform/foundation/Synchronized.h"
#include "tests/support/VirtualTimeTest.h"

// Checks what other threads see while a lock is held, after its release and during a timed wait,
// and which users of Synchronized shut each other out. Contenders run on a std::thread joined at
// once, so their result can be read on the next line, or on the global queue when they must stay
// blocked while the test drives clock_.
class NSLockTest : public VirtualTimeTest {};

TEST_F(NSLockTest, ExcludesOtherThreadsAndRecursiveLockLetsTheHolderIn) {
    NSLock lock;
    lock.setName("com.vesknet.networking.operation.lock");
    EXPECT_EQ(lock.name(), "com.vesknet.networking.operation.lock");
    lock.lock();
    EXPECT_FALSE(lock.tryLock());
    // Starts true, so the false expected below can only come from the other thread's failed
    // tryLock.
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGot.load());
    lock.unlock();
    std::thread([&] {
        otherGot = lock.tryLock();
        lock.unlock();
    }).join();
    EXPECT_TRUE(otherGot.load());

    NSRecursiveLock recursive;
    recursive.lock();
    EXPECT_TRUE(recursive.tryLock());  // resume -> start -> setState takes it again
    recursive.unlock();
    std::thread([&] { otherGot = recursive.tryLock(); }).join();
    EXPECT_FALSE(otherGot.load());  // still held once
    recursive.unlock();
    std::thread([&] {
        otherGot = recursive.tryLock();
        recursive.unlock();
    }).join();
    EXPECT_TRUE(otherGot.load());
}

TEST_F(NSLockTest, LockBeforeDateGetsTheLockWhenFreedOrGivesUpAtTheDate) {
    NSRecursiveLock lock;
    lock.lock();
    std::atomic<int> results{0};  // 1: got it, 2: gave up
    // The wait has to come from another thread: the lock is recursive, so the holder's own call
    // would succeed at once.
    DispatchQueue::global()->async(
        [&] { results = lock.lockBeforeDate(NSDate::dateWithTimeIntervalSinceNow(1)) ? 1 : 2; });
    clock_.advanceBy(1);
    EXPECT_EQ(results.load(), 2);

    DispatchQueue::global()->async([&] {
        const bool got = lock.lockBeforeDate(NSDate::dateWithTimeIntervalSinceNow(1));
        // Released on the thread that took it, and before results is set, so the worker is done
        // with lock once the test sees 1 and leaves.
        if (got) lock.unlock();
        results = got ? 1 : 2;
    });
    // Lets the worker reach its wait first; if it arrived after the unlock, the hand-over to a
    // blocked waiter would go untested.
    clock_.settle();
    lock.unlock();
    EXPECT_TRUE(clock_.runUntil([&] { return results.load() == 1; }));
}

TEST_F(NSLockTest, SynchronizedExcludesPerObjectAndLetsTheHolderIn) {
    int a = 0;
    int b = 0;
    // Not atomic, so the total is right only if the monitor of a serialises the increments: 4
    // threads times 1000 rounds gives 4000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                Synchronized outer(&a);
                Synchronized again(&a);  // the holder may enter again
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4000);

    // Another object's monitor is free while this one is held.
    Synchronized held(&a);
    std::atomic<bool> entered{false};
    std::thread([&] {
        Synchronized other(&b);
        entered = true;
    }).join();
    EXPECT_TRUE(entered.load());
}

// Holders of the same name share one monitor whatever text object carries the name;
// another name is free meanwhile.
TEST_F(NSLockTest, SynchronizedByNameSharesOneMonitorPerName) {
    std::atomic<int> entered{0};
    {
        Synchronized held = Synchronized::named("__LMSTAT_LOCK__");
        DispatchQueue::global()->async([&] {
            // Built at run time, so it equals the literal in text but is stored elsewhere.
            const std::string name = std::string("__LMSTAT") + "_LOCK__";
            Synchronized same = Synchronized::named(name);
            entered = 1;
        });
        std::thread([&] { Synchronized other = Synchronized::named("another lock"); }).join();
        // Gives the queued block time to reach the monitor; without this, the 0 below could just
        // mean that it had not started.
        clock_.settle();
        EXPECT_EQ(entered.load(), 0);
        Synchronized again = Synchronized::named("__LMSTAT_LOCK__");  // the holder may enter again
    }
    EXPECT_TRUE(clock_.runUntil([&] { return entered.load() == 1; }));
}
