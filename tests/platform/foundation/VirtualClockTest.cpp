// Groups: bases (where time starts); stepping (everything due fires in order, at its exact
// time, on every kind of thread); waits (background time-outs and sleeps end at their
// virtual deadline, never before); driving (runUntil, main-thread sleep, busy threads).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSLock.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Events seen from any thread, with the clock reading when they happened.
class FiringRecorder {
public:
    void note(std::string what) {
        std::lock_guard lk(m_);
        events_.emplace_back(std::move(what), Clock::now());
    }
    std::vector<std::pair<std::string, double>> events() const {
        std::lock_guard lk(m_);
        return events_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::pair<std::string, double>> events_;
};

// A thread that runs its run loop until stopped, as the network thread does.
std::shared_ptr<NSThread> startLoopThread(const char* name) {
    auto thread = NSThread::create([] {
        auto loop = NSRunLoop::currentRunLoop();
        loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        while (!NSThread::currentThread()->isCancelled())
            loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    });
    thread->setName(name);
    thread->start();
    return thread;
}

void stopLoopThread(const std::shared_ptr<NSThread>& thread) {
    thread->cancel();
    thread->runLoop()->stop();
}

}  // namespace

class VirtualClockTest : public VirtualTimeTest {
protected:
    double at(double seconds) const { return VirtualClock::kStartTime + seconds; }
};

TEST_F(VirtualClockTest, StartsOnLargeBasesAndMovesBothClocksTogether) {
    EXPECT_EQ(Clock::now(), VirtualClock::kStartTime);
    EXPECT_EQ(Clock::wallTime(), VirtualClock::kStartWallTime);
    EXPECT_EQ(NSDate::date().timeIntervalSince1970, VirtualClock::kStartWallTime);
    clock_.advanceBy(2.5);
    EXPECT_EQ(Clock::now(), at(2.5));
    EXPECT_EQ(Clock::wallTime(), VirtualClock::kStartWallTime + 2.5);
    clock_.advanceTo(at(1));  // the past only settles
    EXPECT_EQ(Clock::now(), at(2.5));
}

// One step of 5 s releases work on the main loop, a serial queue, the dispatch timer
// thread and another thread's run loop; each runs at its own deadline, in order, and a
// reply posted to the main queue by background work runs in the same step.
TEST_F(VirtualClockTest, AdvanceRunsEverythingDueInOrderAtItsExactTime) {
    FiringRecorder recorder;
    auto loopThread = startLoopThread("VirtualLoop");
    auto serial = DispatchQueue::create("test.serial");

    NSTimer::scheduledTimerWithTimeInterval(3, false,
                                            [&](const auto&) { recorder.note("main timer"); });
    DispatchQueue::main()->after(1, [&] { recorder.note("main after"); });
    serial->after(2, [&] { recorder.note("serial after"); });
    loopThread->runLoop()->addTimer(
        NSTimer::timerWithTimeInterval(2.5, false,
                                       [&](const auto&) { recorder.note("thread timer"); }),
        NSDefaultRunLoopMode);
    DispatchQueue::global()->after(4, [&] {
        recorder.note("global after");
        DispatchQueue::main()->async([&] { recorder.note("reply on main"); });
    });

    clock_.advanceBy(0.75);
    EXPECT_TRUE(recorder.events().empty());
    clock_.advanceBy(4.25);
    const std::vector<std::pair<std::string, double>> expected = {
        {"main after", at(1)}, {"serial after", at(2)}, {"thread timer", at(2.5)},
        {"main timer", at(3)}, {"global after", at(4)}, {"reply on main", at(4)},
    };
    EXPECT_EQ(recorder.events(), expected);
    EXPECT_EQ(Clock::now(), at(5));
    stopLoopThread(loopThread);
}

// Settling between steps lets another thread's repeating timer fire at every period of
// one long advance, not once at its end.
TEST_F(VirtualClockTest, BackgroundRepeatingTimerFiresEveryPeriodOfOneLongStep) {
    FiringRecorder recorder;
    auto loopThread = startLoopThread("VirtualRepeat");
    auto timer =
        NSTimer::timerWithTimeInterval(1, true, [&](const auto&) { recorder.note("tick"); });
    loopThread->runLoop()->addTimer(timer, NSDefaultRunLoopMode);
    clock_.advanceBy(10);
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 10u);
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].second, at(double(i + 1)));
    timer->invalidate();
    stopLoopThread(loopThread);
}

// Each wait starts on a worker at the start time with a 3 s limit, while nothing will
// ever signal it: it must still be waiting at 2.75 s and give up exactly at 3 s.
TEST_F(VirtualClockTest, BackgroundTimeOutsEndAtTheirVirtualDeadline) {
    auto semaphore = DispatchSemaphore::create(0);
    auto group = DispatchGroup::create();
    group->enter();
    NSLock lock;
    lock.lock();
    const struct {
        const char* name;
        std::function<bool()> wait;  // answers whether it got what it waited for
    } cases[] = {
        {"semaphore", [&] { return semaphore->wait(3); }},
        {"group", [&] { return group->wait(3); }},
        {"lock", [&] { return lock.lockBeforeDate(NSDate::dateWithTimeIntervalSinceNow(3)); }},
        {"sleep",
         [&] {
             NSThread::sleepForTimeInterval(3);
             return false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = Clock::now();
        std::atomic<bool> returned{false};
        std::atomic<bool> succeeded{false};
        std::atomic<double> when{0};
        DispatchQueue::global()->async([&] {
            succeeded = c.wait();
            when = Clock::now();
            returned = true;
        });
        clock_.advanceBy(2.75);
        EXPECT_FALSE(returned.load());
        clock_.advanceBy(0.25);
        ASSERT_TRUE(returned.load());
        EXPECT_FALSE(succeeded.load());
        EXPECT_EQ(when.load(), start + 3);
    }
    group->leave();
    lock.unlock();
}

TEST_F(VirtualClockTest, RunUntilWaitsForBackgroundWorkWithoutMovingTime) {
    int ticks = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.5, true, [&](const auto&) { ++ticks; });
    std::atomic<bool> done{false};
    DispatchQueue::global(DispatchQueue::Priority::Low)->async([&] {
        auto inner = DispatchQueue::create("test.inner");
        inner->sync([] {});
        done = true;
    });
    EXPECT_TRUE(clock_.runUntil([&] { return done.load(); }));
    EXPECT_EQ(Clock::now(), VirtualClock::kStartTime);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(clock_.runUntil([] { return false; }, 0.01));  // gives up after its real limit
    timer->invalidate();
}

TEST_F(VirtualClockTest, MainThreadSleepMovesTimeWithoutRunningTheLoop) {
    int fired = 0;
    NSTimer::scheduledTimerWithTimeInterval(1, false, [&](const auto&) { ++fired; });
    NSThread::sleepForTimeInterval(2);
    EXPECT_EQ(Clock::now(), at(2));
    EXPECT_EQ(fired, 0);
    clock_.settle();
    EXPECT_EQ(fired, 1);
}

// A kit thread blocked outside the kit holds each step back at most for the settle limit.
TEST_F(VirtualClockTest, BusyThreadDelaysAStepOnlyUpToTheSettleLimit) {
    const NSTimeInterval oldLimit = VirtualClock::settleLimit();
    VirtualClock::setSettleLimit(0.05);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    DispatchQueue::global()->async([release, started] {
        *started = true;
        while (!release->load()) std::this_thread::yield();  // busy, unknown to the kit
    });
    ASSERT_TRUE(clock_.runUntil([&] { return started->load(); }));
    bool fired = false;
    DispatchQueue::main()->after(1, [&] { fired = true; });
    clock_.advanceBy(1);
    EXPECT_TRUE(fired);
    *release = true;
    VirtualClock::setSettleLimit(oldLimit);
}

TEST(VirtualClockLifetimeTest, DestroyingTheClockRestoresTheHostClock) {
    {
        VirtualClock clock(1e9);
        EXPECT_TRUE(Clock::isVirtual());
        EXPECT_EQ(Clock::wallTime(), 1e9);
    }
    EXPECT_FALSE(Clock::isVirtual());
    EXPECT_GT(Clock::wallTime(), VirtualClock::kStartWallTime);
}
