#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/detail/Parking.h"

struct pollfd;

class NSTimer;
class CFFileDescriptor;
class NSRunLoop;

// Run-loop modes. An item added in NSRunLoopCommonModes belongs to every common mode;
// the default mode is always common (UIKit adds its tracking mode).
inline constexpr const char* NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline constexpr const char* NSRunLoopCommonModes = "kCFRunLoopCommonModes";
inline constexpr const char* kCFRunLoopDefaultMode = NSDefaultRunLoopMode;
inline constexpr const char* kCFRunLoopCommonModes = NSRunLoopCommonModes;

// The activities a run-loop observer can watch, with the platform's bit values.
enum CFRunLoopActivity : uint32_t {
    kCFRunLoopEntry = 1u << 0,          // runMode/run began
    kCFRunLoopBeforeTimers = 1u << 1,   // a turn is about to fire timers
    kCFRunLoopBeforeSources = 1u << 2,  // a turn is about to perform sources
    kCFRunLoopBeforeWaiting = 1u << 5,  // the turn is done and the loop is about to wait
    kCFRunLoopAfterWaiting = 1u << 6,   // the loop woke up
    kCFRunLoopExit = 1u << 7,           // runMode/run is returning
    kCFRunLoopAllActivities = 0x0FFFFFFFu,
};

// A source that any thread can signal and that its run loops perform on their own
// thread (the platform's version-0 source). Signals coalesce: signalled twice before a
// turn, it is performed once. A source may be added to several run loops and modes; the
// first loop to reach it performs it.
// Lifetime: a run loop holds its sources strongly until they are removed or invalid.
class CFRunLoopSource : public std::enable_shared_from_this<CFRunLoopSource> {
public:
    using Perform = std::function<void()>;
    // Sources with a lower order are performed first within a turn.
    static std::shared_ptr<CFRunLoopSource> create(int64_t order, Perform perform);

    // Marks the source and wakes every run loop it is in. Any thread.
    void signal();
    bool isSignalled() const { return signalled_.load(std::memory_order_acquire); }
    // Stops the source for good and releases its perform block. Any thread.
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    int64_t order() const { return order_; }

private:
    friend class NSRunLoop;
    friend class CFFileDescriptor;
    CFRunLoopSource(int64_t order, Perform perform)
        : order_(order), perform_(std::make_shared<const Perform>(std::move(perform))) {}
    void performOnce();
    void attach(const std::shared_ptr<NSRunLoop>& loop);
    void wakeLoops();

    const int64_t order_;
    std::atomic<bool> signalled_{false};
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;
    // Shared, so that a turn holds the block while it runs (a callout may invalidate the
    // source) without copying it.
    std::shared_ptr<const Perform> perform_;
    std::vector<std::weak_ptr<NSRunLoop>> loops_;
    std::weak_ptr<CFFileDescriptor> descriptor_;  // set for a descriptor's source
};

// Calls a handler at chosen activities of the run loops it is added to (the platform's
// CFRunLoopObserver). A non-repeating observer fires once and is then invalid.
class CFRunLoopObserver : public std::enable_shared_from_this<CFRunLoopObserver> {
public:
    using Handler =
        std::function<void(const std::shared_ptr<CFRunLoopObserver>&, CFRunLoopActivity)>;
    // activities: a mask of CFRunLoopActivity. Observers with a lower order run first.
    static std::shared_ptr<CFRunLoopObserver> createWithHandler(uint32_t activities, bool repeats,
                                                                int64_t order, Handler handler);
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }

private:
    friend class NSRunLoop;
    CFRunLoopObserver(uint32_t activities, bool repeats, int64_t order, Handler handler)
        : activities_(activities), repeats_(repeats), order_(order), handler_(std::move(handler)) {}
    const uint32_t activities_;
    const bool repeats_;
    const int64_t order_;
    std::atomic<bool> valid_{true};
    std::mutex mutex_;
    Handler handler_;
};

// A port that keeps a run loop from running out of sources; nothing ever arrives on it.
// (The network thread adds one so that its loop runs forever.)
class NSPort {
public:
    static std::shared_ptr<NSPort> port();
    const std::shared_ptr<CFRunLoopSource>& source() const { return source_; }

private:
    std::shared_ptr<CFRunLoopSource> source_;
};
class NSMachPort : public NSPort {};

// Another event loop that a run loop serves while it waits (a toolkit's main context): its
// descriptors and its time-out join the run loop's own wait, so its callbacks come as soon
// as there is something for them, without polling. It is served in every mode, by the
// run loop's thread only.
class ForeignEventLoop {
public:
    virtual ~ForeignEventLoop() = default;
    // Before a wait: appends the descriptors to watch to fds (their revents cleared) and
    // answers the longest the wait may last, in real seconds (0: work is ready now;
    // infinity: no limit of its own).
    virtual NSTimeInterval prepare(std::vector<pollfd>& fds) = 0;
    // After that wait, with the descriptors prepare() appended and what poll found on them:
    // runs what is ready and answers whether anything ran. Every prepare() is followed by
    // exactly one finish(), innermost first when a callout of finish() runs the loop again.
    virtual bool finish(const pollfd* fds, size_t count) = 0;
};

// A thread's event loop: timers, sources (signalled from any thread, or file descriptors),
// blocks, observers of its activities, and modes.
//
// Thread: each thread has at most one run loop, made on first use (currentRunLoop) or with
// its NSThread. Adding and removing timers, sources, observers and blocks, wakeUp and
// stop may be called from any thread; running (run, runMode, runUntilDate, runUntil) only
// on the loop's own thread. The main run loop belongs to the main thread (the process's
// first thread) and also serves the main dispatch queue, in the common modes.
// Time: timers and limit dates are on the kit's clock. Under a virtual clock, running the
// main loop until a date is how time passes on the main thread (see VirtualClock.h).
// Callouts (timer blocks, sources, observers, blocks) run with no lock held and may add
// or remove anything, run the loop again (nested), or stop it.
//
// A turn: observers (BeforeTimers, BeforeSources); the blocks waiting in the mode; the
// signalled sources, by order; the timers due at one reading of the clock, by fire time
// then scheduling order. With nothing left to do, observers hear BeforeWaiting (the
// end-of-turn hook), the loop waits for its next timer, a signal, a descriptor or its
// limit, and observers hear AfterWaiting.
class NSRunLoop : public std::enable_shared_from_this<NSRunLoop> {
public:
    // The calling thread's run loop, made on first use.
    static std::shared_ptr<NSRunLoop> currentRunLoop();
    // The main thread's run loop.
    static std::shared_ptr<NSRunLoop> mainRunLoop();

    ~NSRunLoop();

    // The mode the loop is running in, or empty when it is not running.
    std::string currentMode() const;
    // Adds a mode to the common modes: items added in NSRunLoopCommonModes join it.
    void addCommonMode(std::string mode);

    void addTimer(const std::shared_ptr<NSTimer>& timer, std::string_view mode);
    void removeTimer(const std::shared_ptr<NSTimer>& timer, std::string_view mode);
    void addSource(const std::shared_ptr<CFRunLoopSource>& source, std::string_view mode);
    void removeSource(const std::shared_ptr<CFRunLoopSource>& source, std::string_view mode);
    void addPort(const std::shared_ptr<NSPort>& port, std::string_view mode) {
        addSource(port->source(), mode);
    }
    void removePort(const std::shared_ptr<NSPort>& port, std::string_view mode) {
        removeSource(port->source(), mode);
    }
    void addObserver(const std::shared_ptr<CFRunLoopObserver>& observer, std::string_view mode);
    // Serves another event loop in this loop's waits (see ForeignEventLoop) until removed.
    // Kept by resetMainRunLoop, like the main dispatch queue.
    void addForeignEventLoop(const std::shared_ptr<ForeignEventLoop>& loop);
    void removeForeignEventLoop(const std::shared_ptr<ForeignEventLoop>& loop);
    void removeObserver(const std::shared_ptr<CFRunLoopObserver>& observer, std::string_view mode);
    bool containsTimer(const std::shared_ptr<NSTimer>& timer, std::string_view mode) const;

    // Queues a block to run in the next turn in one of the modes, and wakes the loop.
    void performBlock(std::function<void()> block,
                      std::vector<std::string> modes = {NSRunLoopCommonModes});
    // Runs block on this loop's thread after delay, in the modes (the platform's
    // performSelector:withObject:afterDelay:); target only tags the request so that
    // cancelPerformRequests(target) can drop it.
    void performAfterDelay(const void* target, std::function<void()> block, NSTimeInterval delay,
                           std::vector<std::string> modes = {NSDefaultRunLoopMode});
    // Drops every delayed request made with the target on this loop.
    void cancelPerformRequests(const void* target);

    // Wakes the loop if it is waiting. Any thread.
    void wakeUp();
    // Makes the innermost run of the loop return; when the loop is not running, the next
    // run returns at once. Any thread.
    void stop();

    // Runs until stop() or until the default mode has no timers and no sources.
    void run();
    // Runs in the default mode until the date passes or stop().
    void runUntilDate(NSDate limitDate);
    // Runs one wait in the mode: returns after a source has been performed, when the date
    // passes, or on stop(). Answers false (at once) when the mode has no timers and no
    // sources.
    bool runMode(std::string_view mode, NSDate limitDate);

    // For tests: runs the loop (default mode) until predicate() holds or limit real seconds
    // pass, and answers the predicate. It never moves virtual time (VirtualClock.h).
    bool runUntil(const std::function<bool()>& predicate, NSTimeInterval limit = 10.0);
    // VirtualClock's engine: on the main thread under a virtual clock, runs the main loop
    // while stepping virtual time to `time` and settling (VirtualClock.h).
    void advanceVirtualTimeTo(NSTimeInterval time);

    // For tests: empties the main run loop (blocks, timers, which are invalidated, sources,
    // observers, delayed requests, extra common modes) and the main dispatch queue, and
    // clears a pending stop(). Call between tests, on the main thread, with no run active.
    static void resetMainRunLoop();

    // The loop's earliest timer fire time in the mode (kit clock), or infinity.
    NSTimeInterval nextTimerFireTime(std::string_view mode) const;

private:
    friend class NSTimer;
    friend class CFRunLoopSource;
    friend class CFFileDescriptor;
    friend class NSThread;

    enum class RunResult { Finished, Stopped, TimedOut, HandledSource, Satisfied };
    struct RunOptions {
        std::string mode;
        NSTimeInterval limit = detail::kNoDeadline;  // kit clock
        bool returnAfterSource = false;
        bool advanceTime = false;                        // step virtual time (main thread only)
        const std::function<bool()>* until = nullptr;    // runUntil's predicate
        NSTimeInterval hostLimit = detail::kNoDeadline;  // real seconds
    };
    using ModeSet = std::set<std::string, std::less<>>;

    struct TimerEntry {
        std::shared_ptr<NSTimer> timer;
        ModeSet modes;
        const void* ptr() const { return timer.get(); }
    };
    struct SourceEntry {
        std::shared_ptr<CFRunLoopSource> source;
        ModeSet modes;
        const void* ptr() const { return source.get(); }
    };
    struct ObserverEntry {
        std::shared_ptr<CFRunLoopObserver> observer;
        ModeSet modes;
        const void* ptr() const { return observer.get(); }
    };
    struct BlockEntry {
        std::function<void()> block;
        ModeSet modes;
    };

    explicit NSRunLoop(bool isMain);
    static std::shared_ptr<NSRunLoop> make(bool isMain);
    void bindToCurrentThread();
    bool onOwnThread() const;

    RunResult runCore(const RunOptions& options);
    bool turn(std::string_view mode);
    void notifyObservers(std::string_view mode, CFRunLoopActivity activity);
    void runBlocks(std::string_view mode);
    bool performSources(std::string_view mode);
    void fireTimers(std::string_view mode);
    // Waits for a wake-up, a timer, a descriptor or a limit; answers whether a descriptor's
    // callback ran. A zero host timeout only polls the descriptors.
    bool waitStep(std::string_view mode, NSTimeInterval deadline, NSTimeInterval hostTimeout,
                  bool watch);
    // Runs what the foreign event loops have ready now, without waiting.
    void serveForeignLoops(std::string_view mode);

    bool inModeLocked(const ModeSet& itemModes, std::string_view mode) const;
    bool hasInputsLocked(std::string_view mode) const;
    bool hasReadyWork(std::string_view mode) const;
    NSTimeInterval nextTimerFireTimeLocked(std::string_view mode) const;
    void purgeLocked();
    void noteObserversLocked();  // recomputes observedActivities_ after a removal
    void removeTimerEverywhere(const NSTimer* timer);
    void resetLocked(std::vector<std::shared_ptr<NSTimer>>& timers);

    const bool isMain_;
    std::atomic<std::thread::id> thread_{};
    mutable std::mutex m_;
    ModeSet commonModes_;
    std::vector<TimerEntry> timers_;
    std::vector<SourceEntry> sources_;
    std::vector<ObserverEntry> observers_;
    // The activities some observer in observers_ watches: a turn skips the others
    // without taking the lock. Written under m_.
    std::atomic<uint32_t> observedActivities_{0};
    std::deque<BlockEntry> blocks_;
    std::vector<std::shared_ptr<ForeignEventLoop>> foreignLoops_;
    std::multimap<const void*, std::weak_ptr<NSTimer>> delayedPerforms_;
    std::vector<std::string> modeStack_;  // modes of the active runs, innermost last
    std::atomic<bool> stopRequested_{false};
    bool ownWake_ = false;  // own thread only: woken by itself since it last looked for work
    detail::Parker wakeParker_;
};
