// Groups: counting; waiters served first come, first served; time-outs on the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchSemaphore.h"
#include "tests/support/VirtualTimeTest.h"

class DispatchSemaphoreTest : public VirtualTimeTest {};

TEST_F(DispatchSemaphoreTest, CountsSignalsAndWaits) {
    auto semaphore = DispatchSemaphore::create(2);
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_FALSE(semaphore->wait(0));
    EXPECT_FALSE(semaphore->signal());  // nobody waiting: the count grows
    EXPECT_TRUE(semaphore->wait(0));
}

// Three workers queue up one after another; three signals release them in that order.
TEST_F(DispatchSemaphoreTest, ServesWaitersInArrivalOrder) {
    auto semaphore = DispatchSemaphore::create(0);
    std::mutex m;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        DispatchQueue::create("test.waiter")->async([&, i] {
            semaphore->wait();
            std::lock_guard lk(m);
            order.push_back(i);
        });
        clock_.settle();  // the worker is now waiting
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(semaphore->signal());
        clock_.settle();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(DispatchSemaphoreTest, TimedOutWaiterDoesNotConsumeALaterSignal) {
    auto semaphore = DispatchSemaphore::create(0);
    std::atomic<bool> timedOut{false};
    DispatchQueue::global()->async([&] { timedOut = !semaphore->wait(2); });
    clock_.advanceBy(2);
    ASSERT_TRUE(timedOut.load());
    EXPECT_FALSE(semaphore->signal());
    EXPECT_TRUE(semaphore->wait(0));
}
