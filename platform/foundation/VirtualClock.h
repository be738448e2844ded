#pragma once

#include <functional>

#include "platform/foundation/Clock.h"

// Virtual time for tests: while a VirtualClock is alive it is the kit's clock, and time
// moves only when the test moves it. Every timer, dispatch_after, display link, sleep,
// time-out and "now" in the project reads Clock, so a test can run minutes of timers in
// microseconds and check exact fire times.
//
// Lifetime: one at a time; construct it before scheduling anything (a fixture member),
// destroy it at the end of the test. It installs itself on construction and restores the
// host clock on destruction. Times start on large bases (kStartTime, kStartWallTime), so
// zero is never special.
//
// Thread: advanceBy, advanceTo, settle and runUntil are called on the main thread (the
// thread that runs the main run loop; in tests, the GoogleTest thread). now() and
// wallTime() may be read anywhere.
//
// How time moves (the contract every module relies on):
//  1. Only the main thread moves time: by advanceBy/advanceTo/settle, by running the main
//     run loop until a date (NSRunLoop::runUntilDate, runMode), or by sleeping on the main
//     thread (NSThread::sleepForTimeInterval jumps the clock forward by the interval
//     without running anything). No other wait ever moves it: a time-out waited for on the
//     main thread (a semaphore, a lock) ends only by its signal under a virtual clock.
//  2. Advancing steps through every deadline the kit knows, in order: the main run loop's
//     timers (NSTimer, dispatch_after to the main queue, CADisplayLink frames), and every
//     parked wait with a deadline on any thread (other run loops' timers, the dispatch
//     timer thread that serves dispatch_after to other queues, semaphore/group/lock
//     time-outs, sleeps). At each step the clock reads exactly the deadline, so a
//     dispatch_after of 5 s runs with now() == start + 5.
//  3. After each step, and before the next, the system settles: the main run loop runs
//     whatever is ready, and advancing waits until every thread the kit started (dispatch
//     workers, NSThreads, the timer thread) is idle again, i.e. blocked in a kit wait with
//     nothing pending. So work released by a step (a block on a background queue, a timer
//     on the network thread, the reply it posts to the main queue) is done before time
//     moves on. A kit thread blocked outside the kit (a blocking system call) counts as
//     busy unless it is wrapped in NSThread::OutsideWaitScope; advancing waits for a busy
//     thread at most settleLimit() real seconds per step, then goes on.
//  4. Threads the kit did not start (a test's std::thread, a test server's threads) are
//     not waited for; their timed kit waits still wake at their deadlines.
//  5. runUntil() never moves time: it runs the main run loop until a predicate holds,
//     for work that takes real time (a background queue, a real server), up to a real
//     limit. A repeating timer therefore fires only when the test advances time.
class VirtualClock {
public:
    static constexpr NSTimeInterval kStartTime = 100000.0;          // monotonic base
    static constexpr NSTimeInterval kStartWallTime = 1420070400.0;  // 2015-01-01 00:00:00 UTC

    explicit VirtualClock(NSTimeInterval wallTime = kStartWallTime);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    NSTimeInterval now() const;
    NSTimeInterval wallTime() const;

    // Moves time forward by seconds (>= 0), firing everything due in order as above, and
    // returns once everything due at the final time has run and the system has settled.
    void advanceBy(NSTimeInterval seconds);
    // The same, to a point on the monotonic clock; a point in the past only settles.
    void advanceTo(NSTimeInterval time);
    // Runs what is due now and waits until the system is idle; time does not move.
    void settle() { advanceTo(now()); }
    // Runs the main run loop until predicate() holds or limit real seconds pass; answers
    // the predicate's last value. Time does not move. The default limit only bounds a test
    // that hangs: it is generous, since a sanitizer build beside other suites may take
    // many times its quiet time for real work (a large reply, a browser page).
    bool runUntil(const std::function<bool()>& predicate, NSTimeInterval limit = 60.0);

    // How long one step waits for busy kit threads, in real seconds (default 2).
    static NSTimeInterval settleLimit();
    static void setSettleLimit(NSTimeInterval seconds);
};
