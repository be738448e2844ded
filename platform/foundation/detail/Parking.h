#pragma once

// Where the kit's threads block, and how virtual time reaches them.
//
// Every blocking wait in the kit (run loops, dispatch workers, semaphores, groups, locks,
// sleeps, operation waits) ends in Parker::park(). That gives the time machinery one
// place to see every sleeper:
//  - a wait with a deadline on the kit's clock is listed with that deadline, so that
//    advancing virtual time can wake exactly the waits that fall due, in order;
//  - a thread the kit started (dispatch workers, NSThread, the dispatch timer thread) is
//    "counted": it is idle while parked with no wake-up pending and busy otherwise, so that
//    advancing virtual time can wait until the work it released has been done.
// Internal to the foundation: other modules use the public classes (and VirtualClock.h).

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace detail {

inline constexpr NSTimeInterval kNoDeadline = std::numeric_limits<double>::infinity();

// Seconds of real time from an arbitrary origin. Only the time machinery reads it: it
// bounds how long a test waits for real work (a thread busy outside the kit, a server).
NSTimeInterval hostNow();

// One sleeper with a single wake-up permit (unpark before park makes park return at
// once). A thread has its own (current()); a run loop owns one for its thread's waits.
class Parker {
public:
    Parker() = default;
    ~Parker();
    Parker(const Parker&) = delete;
    Parker& operator=(const Parker&) = delete;

    // The calling thread's parker.
    static Parker& current();

    // Drops a pending wake-up. Call before publishing this parker where others can wake it.
    void prepare();
    // Blocks the calling thread until unpark(), until the kit's clock reaches deadline, or
    // until hostTimeout seconds of real time have passed; with descriptors, also until one
    // of them is ready (their revents are filled). Returns at once when a wake-up is
    // pending. May return early; callers re-check what they wait for.
    void park(NSTimeInterval deadline = kNoDeadline, NSTimeInterval hostTimeout = kNoDeadline,
              pollfd* fds = nullptr, size_t count = 0);
    // Wakes the parker, or makes its next park() return at once. Any thread.
    void unpark();

private:
    friend class ParkingLot;
    void unparkLocked();  // the lot's mutex is held

    std::condition_variable cv_;
    std::atomic<int> notifying_{0};  // unpark() calls between the lot's mutex and cv_
    int wakeFd_ = -1;                // eventfd, made on the first wait with descriptors
    bool permit_ = false;            // guarded by the lot's mutex
    bool parked_ = false;
    bool polling_ = false;
    bool holdsIdle_ = false;  // counted in the lot's idle total
    NSTimeInterval deadline_ = kNoDeadline;
    Parker* prev_ = nullptr;  // the lot's list of parked parkers
    Parker* next_ = nullptr;
};

// The process-wide view of sleepers. All functions are thread-safe.
class ParkingLot {
public:
    // Starts a detached thread that the lot counts from this call until its body returns.
    static void startThread(std::string name, std::function<void()> body);
    // Whether every counted thread is parked with no wake-up pending.
    static bool allIdle();
    // The earliest deadline of any parked waiter, or kNoDeadline.
    static NSTimeInterval earliestDeadline();
    // Wakes every parked waiter whose deadline is at or before now.
    static void wakeDue(NSTimeInterval now);
    // Wakes every waiter with a deadline so that it measures again (the clock changed).
    static void wakeAllTimed();
    // The parker (of the thread driving virtual time) to wake whenever a counted thread
    // parks or ends. watchUnlessIdle() sets it only when some counted thread is busy and
    // answers whether it did. nullptr clears it.
    static void watch(Parker* watcher);
    static bool watchUnlessIdle(Parker* watcher);

    // Marks the calling counted thread idle while it blocks outside the kit.
    static void enterOutsideWait();
    static void leaveOutsideWait();
};

// A condition variable whose waits are parks: waits measure deadlines on the kit's
// clock and count as idle. Used with a std::mutex that guards both the waited-for state
// and the condition itself: wait, notifyOne and notifyAll are called with it held.
class Condition {
public:
    // Unlocks, waits until notified or until the kit's clock reaches deadline, and locks
    // again. May return early; callers loop on their predicate.
    void wait(std::unique_lock<std::mutex>& lock, NSTimeInterval deadline = kNoDeadline);
    void notifyOne();
    void notifyAll();

private:
    std::vector<Parker*> waiters_;  // in arrival order, so notifyOne is first come, first served
};

// The clock tests install (VirtualClock) and drive. A process-wide object that is never
// destroyed, so a thread that reads the time late never touches freed memory.
class VirtualTime final : public ClockSource {
public:
    static VirtualTime& shared();
    // Whether virtual time is the kit's clock.
    static bool active();

    NSTimeInterval now() override;
    NSTimeInterval wallTime() override;

    void install(NSTimeInterval now, NSTimeInterval wallTime);
    void uninstall();
    // Moves the clock forward to t (never back) and wakes the waits that fall due.
    void advanceTo(NSTimeInterval t);
    // How long a step of virtual time waits for busy counted threads (real seconds).
    NSTimeInterval settleLimit() const;
    void setSettleLimit(NSTimeInterval seconds);

private:
    VirtualTime() = default;
};

}  // namespace detail
