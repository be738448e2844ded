/*
 * Keeps a timer's schedule and runs its block, while the run loop decides when to look at it. A
 * timer gets its first fire time when it is made, is attached to one loop, and is then fired by
 * that loop until it is invalidated. One mutex guards the schedule, the block and the valid flag;
 * it is released before the block or the run loop is called, so either may call back into the
 * timer.
 */
#include "platform/foundation/NSTimer.h"

#include <atomic>
#include <cmath>

#include "platform/foundation/NSRunLoop.h"

namespace {
std::atomic<uint64_t> gTimerSequence{0};
constexpr NSTimeInterval kMinimumInterval = 0.0001;
}  // namespace

NSTimer::NSTimer(NSTimeInterval interval, bool repeats, Block block)
    : interval_(interval > 0 ? interval : kMinimumInterval),
      repeats_(repeats),
      sequence_(gTimerSequence.fetch_add(1) + 1),
      block_(std::move(block)) {
    fireTime_ = anchor_ = Clock::now() + interval_;
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats,
                                                        Block block) {
    return std::shared_ptr<NSTimer>(new NSTimer(interval, repeats, std::move(block)));
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval,
                                                                 bool repeats, Block block) {
    auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

bool NSTimer::attach(const std::shared_ptr<NSRunLoop>& loop) {
    std::lock_guard lk(mutex_);
    if (!valid_) return false;
    if (auto current = runLoop_.lock()) return current == loop;  // one run loop per timer
    runLoop_ = loop;
    return true;
}

bool NSTimer::isValid() const {
    std::lock_guard lk(mutex_);
    return valid_;
}

NSTimeInterval NSTimer::fireTime() const {
    std::lock_guard lk(mutex_);
    return fireTime_;
}

// Carries the remaining time over to the wall clock: a fire time of 53, read at clock 50 and wall
// time 1000, gives 1003.
NSDate NSTimer::fireDate() const { return NSDate{Clock::wallTime() + (fireTime() - Clock::now())}; }

void NSTimer::setFireDate(NSDate date) {
    setFireTime(Clock::now() + (date.timeIntervalSince1970 - Clock::wallTime()));
}

void NSTimer::setFireTime(NSTimeInterval monotonicTime) {
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lk(mutex_);
        if (!valid_) return;
        fireTime_ = anchor_ = monotonicTime;
        ++generation_;
        loop = runLoop_.lock();
    }
    // A loop sleeping until the old fire time has to look at the schedule again.
    if (loop) loop->wakeUp();
}

void NSTimer::fire() {
    auto self = shared_from_this();
    Block block;
    {
        std::lock_guard lk(mutex_);
        if (!valid_) return;
        block = block_;
    }
    if (block) block(self);
    if (!repeats_) invalidate();
}

void NSTimer::fireFromRunLoop(NSTimeInterval now) {
    auto self = shared_from_this();
    Block block;
    uint64_t generation;
    {
        std::lock_guard lk(mutex_);
        if (!valid_ || fireTime_ > now) return;
        block = block_;  // a copy: invalidate() inside the block destroys block_ while it runs
        generation = generation_;
    }
    if (block) block(self);
    // Drops the copy while the mutex is free, since destroying captures can run code that calls
    // this timer.
    block = nullptr;
    if (!repeats_) {
        bool moved;
        {
            std::lock_guard lk(mutex_);
            moved = generation_ != generation;  // the block rescheduled its one-shot timer
        }
        if (!moved) invalidate();
        return;
    }
    std::lock_guard lk(mutex_);
    // A fire time set during the block stands; the grid step below would overwrite it.
    if (!valid_ || generation_ != generation) return;
    // Next point of the grid after now; a late timer skips the periods it missed.
    double k = std::floor((now - anchor_) / interval_) + 1;
    // With anchor 10, interval 2 and now 15.5, k is 2 + 1 = 3 and the next fire time is 16. The
    // loop after this covers rounding that lands on or before now.
    fireTime_ = anchor_ + k * interval_;
    while (fireTime_ <= now) fireTime_ = anchor_ + (++k) * interval_;
}

void NSTimer::invalidate() {
    auto self = weak_from_this().lock();  // the loop may hold the last other reference
    Block dead;
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lk(mutex_);
        if (!valid_) return;
        valid_ = false;
        // Moved out so that the captures are destroyed after the lock is released; self is
        // declared first and so outlives them.
        dead = std::move(block_);
        block_ = nullptr;
        loop = runLoop_.lock();
    }
    if (loop) loop->removeTimerEverywhere(this);
}
