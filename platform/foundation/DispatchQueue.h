#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/foundation/Clock.h"

class CFRunLoopSource;
namespace detail {
class Condition;
struct SyncHandoff;
}  // namespace detail

// "Forever" for time-outs of semaphores and groups (DISPATCH_TIME_FOREVER).
inline constexpr NSTimeInterval DISPATCH_TIME_FOREVER = std::numeric_limits<double>::infinity();

// A queue of blocks (the platform's dispatch queue; dispatch_async(q, b) is q->async(b)).
//
// Kinds: the main queue (served by the main run loop, in its common modes, on the main
// thread); four global concurrent queues by priority; serial and concurrent queues made
// with create(). Serial queues run one block at a time in order; concurrent queues start
// blocks in order and run them side by side, except that a barrier block waits for every
// earlier block, runs alone, and holds back every later one (on the global queues a
// barrier is an ordinary block, as on the platform).
//
// Threads: every queue but the main one runs on a shared pool of worker threads, which
// grows while blocks wait (up to 128 threads) and favours higher priorities. The low and
// background global queues run on threads of their own at a lower scheduling priority
// (nice 5 and 10), as the platform runs utility and background work: what they do yields
// a core to the main thread and to the higher queues.
// Lifetime: a queue stays alive while it has blocks to run.
// Time: after() reads the kit's clock: under a virtual clock it runs when the test
// advances time past it (VirtualClock.h).
//
// sync() never deadlocks on the caller's own queue: when the calling thread is already
// running a block of this queue (directly, or through sync calls from it, or it is the
// main thread and this is the main queue), the block runs at once on the calling thread,
// where the platform would wait forever. Otherwise the block runs on the calling thread
// once the queue's turn comes (on the main thread for the main queue).
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;
    enum class Attribute { Serial, Concurrent };
    enum class Priority { High, Default, Low, Background };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(Priority priority = Priority::Default);
    static std::shared_ptr<DispatchQueue> create(std::string label,
                                                 Attribute attribute = Attribute::Serial);

    ~DispatchQueue();
    const std::string& label() const { return label_; }
    bool isMain() const { return kind_ == Kind::Main; }

    void async(Block block);
    void sync(const Block& block);
    void barrierAsync(Block block);
    void barrierSync(const Block& block);
    // Runs block on this queue once `delay` seconds of the kit's clock have passed.
    void after(NSTimeInterval delay, Block block);

    // Blocks already running go on; no new block starts until as many resume() calls as
    // suspend() calls have been made. An extra resume() is ignored.
    void suspend();
    void resume();

    // Queue-specific values: a context pointer under a key (the platform's
    // dispatch_queue_set_specific); nullptr removes it. The queue does not own the value.
    void setSpecific(const void* key, void* context);
    void* getSpecific(const void* key) const;
    // The value under key of the queue the calling code runs on (the innermost block's
    // queue; the main queue on the main thread outside any block), or nullptr.
    static void* getCurrentSpecific(const void* key);
    // Whether the calling code runs inside a block of this queue.
    bool isCurrent() const;

    // For tests: waits (real seconds, at most limit) until every worker is idle, then drops
    // all pending after() requests, the main queue's blocks, the specific values and the
    // suspensions of the shared queues. Call between tests, on the main thread.
    static void resetSharedQueues(NSTimeInterval limit = 5.0);

private:
    enum class Kind { Main, Global, Serial, Concurrent };
    struct Item {
        Block block;
        bool barrier = false;
        detail::SyncHandoff* sync = nullptr;  // the caller runs the block on its own thread
    };
    friend class DispatchWorkerPool;
    friend class NSRunLoop;

    DispatchQueue(std::string label, Kind kind, Priority priority);
    void enqueue(Item item);
    bool canStartLocked() const;
    int startableLocked() const;  // blocks that could start now, side by side
    void enlistLocked();
    void runFromPool();
    void drainMain();
    void discardPending();  // the main queue's blocks, for NSRunLoop::resetMainRunLoop
    void finishSync(bool barrier);
    void syncOnQueue(const Block& block, bool barrier);
    const std::shared_ptr<CFRunLoopSource>& mainSource();

    const std::string label_;
    const Kind kind_;
    const Priority priority_;
    mutable std::mutex m_;
    std::deque<Item> items_;
    int running_ = 0;  // blocks running, hand-offs to sync callers included
    bool barrierRunning_ = false;
    int suspendCount_ = 0;
    int enlisted_ = 0;  // turns waiting in the worker pool
    std::unordered_map<const void*, void*> specifics_;
    std::shared_ptr<CFRunLoopSource> mainSource_;
};
