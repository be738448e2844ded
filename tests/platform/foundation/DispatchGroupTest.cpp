// Groups: notification and waiting once every member has left; time-outs on the clock.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

class DispatchGroupTest : public VirtualTimeTest {};

TEST_F(DispatchGroupTest, NotifiesOnceEveryMemberHasLeft) {
    auto group = DispatchGroup::create();
    auto gate = DispatchSemaphore::create(0);
    std::atomic<int> done{0};
    int notified = 0;
    bool notifiedOnMain = false;
    for (int i = 0; i < 3; ++i) {
        group->async(DispatchQueue::global(), [&] {
            gate->wait();
            ++done;
        });
    }
    group->enter();  // a member that is not a block, like a request in flight
    group->notify(DispatchQueue::main(), [&] {
        ++notified;
        notifiedOnMain = NSThread::isMainThread() && done.load() == 3;
    });
    for (int i = 0; i < 3; ++i) gate->signal();
    clock_.runUntil([&] { return done.load() == 3; });
    clock_.settle();
    EXPECT_EQ(notified, 0);  // one member is still in
    group->leave();
    clock_.settle();
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(notifiedOnMain);
    EXPECT_TRUE(group->wait(0));

    // An empty group notifies at once.
    group->notify(DispatchQueue::main(), [&] { ++notified; });
    clock_.settle();
    EXPECT_EQ(notified, 2);
}

TEST_F(DispatchGroupTest, WaitReturnsWhenTheLastMemberLeavesOrTimesOutOnTheClock) {
    auto group = DispatchGroup::create();
    group->enter();
    std::atomic<bool> emptied{false};
    std::atomic<bool> timedOut{false};
    DispatchQueue::global()->async([&] { emptied = group->wait(DISPATCH_TIME_FOREVER); });
    DispatchQueue::global()->async([&] { timedOut = !group->wait(1); });
    clock_.advanceBy(1);
    EXPECT_TRUE(timedOut.load());
    EXPECT_FALSE(emptied.load());
    group->leave();
    EXPECT_TRUE(clock_.runUntil([&] { return emptied.load(); }));
}
