// Groups: firing (how often and in which order, as the clock moves); release (when the
// block and target are let go); reentry (blocks that invalidate or move their own timer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "tests/support/VirtualTimeTest.h"

class NSTimerTest : public VirtualTimeTest {
protected:
    void advance(NSTimeInterval seconds, NSTimeInterval step = 0.25) {
        for (NSTimeInterval t = 0; t < seconds; t += step) clock_.advanceBy(step);
    }
};

struct FiringCase {
    const char* name;
    NSTimeInterval interval;
    bool repeats;
    NSTimeInterval elapsed;
    int fires;
};

constexpr FiringCase kFiringCases[] = {
    {.name = "one-shot not yet due", .interval = 1, .repeats = false, .elapsed = 0.75, .fires = 0},
    {.name = "one-shot due exactly", .interval = 1, .repeats = false, .elapsed = 1, .fires = 1},
    {.name = "one-shot long after", .interval = 1, .repeats = false, .elapsed = 5, .fires = 1},
    {.name = "repeating, 3 periods", .interval = 1, .repeats = true, .elapsed = 3, .fires = 3},
    {.name = "repeating, just short", .interval = 1, .repeats = true, .elapsed = 2.75, .fires = 2},
};

TEST_F(NSTimerTest, FiresOncePerDuePeriod) {
    for (const FiringCase& c : kFiringCases) {
        SCOPED_TRACE(c.name);
        int fires = 0;
        auto timer = NSTimer::scheduledTimerWithTimeInterval(c.interval, c.repeats,
                                                             [&fires](const auto&) { ++fires; });
        advance(c.elapsed);
        timer->invalidate();
        EXPECT_EQ(fires, c.fires);
    }
}

TEST_F(NSTimerTest, IntervalOfZeroOrLessBecomesATenthOfAMillisecond) {
    for (NSTimeInterval interval : {0.0, -1.0}) {
        auto timer = NSTimer::timerWithTimeInterval(interval, true, [](const auto&) {});
        EXPECT_EQ(timer->timeInterval(), 0.0001);
    }
}

// Timers due at the same instant fire in the order they were scheduled, whatever their
// intervals; one big step fires each period at its own time.
TEST_F(NSTimerTest, FiresInDueOrderAtExactTimes) {
    std::vector<std::pair<std::string, double>> log;
    auto note = [&](const char* what) {
        return [&log, what](const auto&) {
            log.emplace_back(what, Clock::now() - VirtualClock::kStartTime);
        };
    };
    NSTimer::scheduledTimerWithTimeInterval(2, false, note("B 2s"));
    auto a = NSTimer::scheduledTimerWithTimeInterval(1, true, note("A every 1s"));
    NSTimer::scheduledTimerWithTimeInterval(2, false, note("C 2s"));
    NSTimer::scheduledTimerWithTimeInterval(0.5, false, note("D 0.5s"));
    clock_.advanceBy(3);
    const std::vector<std::pair<std::string, double>> expected = {
        {"D 0.5s", 0.5},   {"A every 1s", 1}, {"B 2s", 2},
        {"A every 1s", 2}, {"C 2s", 2},       {"A every 1s", 3},
    };
    EXPECT_EQ(log, expected);
    a->invalidate();
}

// Keeping the block after the last fire keeps all it captured alive with the loop.
TEST_F(NSTimerTest, LetsGoOfBlockAndTargetOnceItCannotFire) {
    struct Target {
        int fires = 0;
        void tick(const std::shared_ptr<NSTimer>&) { ++fires; }
    };
    for (bool invalidated : {false, true}) {
        SCOPED_TRACE(invalidated ? "invalidated" : "fired");
        auto captured = std::make_shared<int>(0);
        auto target = std::make_shared<Target>();
        std::weak_ptr<int> watchBlock = captured;
        std::weak_ptr<Target> watchTarget = target;
        auto timer = NSTimer::scheduledTimerWithTimeInterval(1, false, [captured](const auto&) {});
        auto targetTimer = NSTimer::scheduledTimerWithTimeInterval(1, target, &Target::tick, false);
        captured.reset();
        target.reset();
        EXPECT_FALSE(watchTarget.expired());  // the timer holds its target, as the platform's do
        if (invalidated) {
            timer->invalidate();
            targetTimer->invalidate();
        }
        advance(1);
        EXPECT_TRUE(watchBlock.expired());
        EXPECT_TRUE(watchTarget.expired());
        EXPECT_FALSE(timer->isValid());
    }
}

// The block reads its own captures after invalidate(): ASan fails this unless the loop
// runs a copy of the block, and a repeat after it would show as size 2.
TEST_F(NSTimerTest, BlockMayInvalidateItsOwnTimer) {
    auto fired = std::make_shared<std::vector<std::string>>();
    std::string tag(64, 'x');  // big enough that std::function keeps the block on the heap
    NSTimer::scheduledTimerWithTimeInterval(0.5, true, [fired, tag](const auto& self) {
        self->invalidate();
        fired->push_back(tag);
    });
    advance(2);
    EXPECT_EQ(fired->size(), 1u);
}

TEST_F(NSTimerTest, MovingTheFireDateReschedulesTheGrid) {
    std::vector<double> times;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [&](const auto& self) {
        times.push_back(Clock::now() - VirtualClock::kStartTime);
        if (times.size() == 1) self->setFireDate(NSDate::dateWithTimeIntervalSinceNow(5));
    });
    clock_.advanceBy(8);
    EXPECT_EQ(times, (std::vector<double>{1, 6, 7, 8}));
    EXPECT_EQ(timer->fireDate().timeIntervalSince1970, VirtualClock::kStartWallTime + 9);

    int fired = 0;
    auto manual = NSTimer::scheduledTimerWithTimeInterval(10, false, [&](const auto&) { ++fired; });
    manual->fire();  // now, and a one-shot timer is then done
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(manual->isValid());
    timer->invalidate();
}
