#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/NSDate.h"

class NSRunLoop;

// Runs a block on a run loop after a delay, once or repeatedly.
//
// Lifetime: the run loop keeps a scheduled timer alive until it is invalidated or, for a
// one-shot timer, has fired; callers need not hold it. A timer lets go of its block (and
// of its target) as soon as it can no longer fire.
// Thread: a timer belongs to one run loop and fires on that loop's thread; invalidate and
// setFireDate may be called from any thread.
// Time: fire times come from the kit's clock, so tests move them. A repeating timer stays
// on its grid (first fire time + k x interval) and, when it is late, fires once and skips
// the periods it missed.
class NSTimer : public std::enable_shared_from_this<NSTimer> {
public:
    using Block = std::function<void(const std::shared_ptr<NSTimer>& timer)>;

    // Makes a timer and schedules it on the current run loop in the default mode.
    // An interval of zero or less becomes 0.1 ms, so a repeating timer cannot spin.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval,
                                                                   bool repeats, Block block);
    // The same with a target and method: the timer holds the target strongly until it is
    // invalidated, as the platform's timers hold theirs.
    template <class T>
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(
        NSTimeInterval interval, const std::shared_ptr<T>& target,
        void (T::*selector)(const std::shared_ptr<NSTimer>&), bool repeats) {
        return scheduledTimerWithTimeInterval(
            interval, repeats,
            [target, selector](const std::shared_ptr<NSTimer>& t) { ((*target).*selector)(t); });
    }
    // Makes a timer that is not scheduled yet (NSRunLoop::addTimer schedules it). Its first
    // fire time is counted from now; added later than that, it fires at its next turn.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats,
                                                          Block block);

    // Runs the block now, on the calling thread; a one-shot timer is then invalidated, a
    // repeating one keeps its schedule. Does nothing on an invalid timer.
    void fire();
    // Stops the timer for good and releases its block. Safe to call twice, from any
    // thread, and from inside the block itself.
    void invalidate();
    bool isValid() const;

    NSTimeInterval timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // The next fire time (wall clock), and the same on the kit's monotonic clock.
    NSDate fireDate() const;
    NSTimeInterval fireTime() const;
    // Moves the next fire time; a repeating timer continues from it.
    void setFireDate(NSDate date);
    void setFireTime(NSTimeInterval monotonicTime);

private:
    friend class NSRunLoop;
    NSTimer(NSTimeInterval interval, bool repeats, Block block);
    // Called by the run loop that fires it, with the clock reading of the turn.
    void fireFromRunLoop(NSTimeInterval now);
    // Called when added to a run loop: starts the schedule and remembers the loop.
    bool attach(const std::shared_ptr<NSRunLoop>& loop);

    const NSTimeInterval interval_;
    const bool repeats_;
    const uint64_t sequence_;  // orders timers due at the same instant
    mutable std::mutex mutex_;
    Block block_;
    bool valid_ = true;
    bool scheduled_ = false;
    NSTimeInterval fireTime_ = 0;  // on the kit's clock
    NSTimeInterval anchor_ = 0;    // the grid's origin: fireTime_ = anchor_ + k x interval_
    uint64_t generation_ = 0;      // bumped by setFireDate, so a fire does not override it
    std::weak_ptr<NSRunLoop> runLoop_;
};
