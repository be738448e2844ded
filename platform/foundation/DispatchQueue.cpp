// How queues run. A queue that has a block it may start puts a "turn" of itself into the
// worker pool (enlistLocked); a worker that takes the turn runs the queue a little (a
// serial queue: up to kDrainBatch blocks in order; a concurrent queue: one block).
//  (1) A queue has turns waiting in the pool only while it can start a block (not
//      suspended, not blocked by a running block or barrier): a serial queue one, a
//      concurrent queue one for each block that could start now beside the others (up to
//      kWideTurns), so that blocks given together wake as many workers together. One turn
//      at a time would wake them one after another, each a thread wake-up later than the
//      last: most of a millisecond each when the cores were idle.
//  (2) running_ counts blocks in progress, including blocks handed to sync() callers:
//      a sync() caller runs its block on its own thread once the queue's turn comes, and
//      gives the queue back (finishSync) when done.
//  (3) Blocks run with no lock held, with their queue on the thread's queue stack (for
//      isCurrent and queue-specific lookups), and are destroyed right after they run,
//      still inside that scope: a capture whose destructor syncs onto the same queue (an
//      object whose last reference the block held) runs it at once instead of waiting on
//      the queue it occupies.
//  (4) The main queue never enters the pool: its blocks wait for the main run loop, which
//      performs the queue's source (drainMain) in its common modes.
//  (5) after() on the main queue is a one-shot timer on the main run loop, so virtual time
//      orders it exactly among the loop's timers; on other queues the dispatch timer
//      thread hands the block to its queue when the deadline comes.
#include "platform/foundation/DispatchQueue.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>
#include <vector>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/detail/Parking.h"

namespace detail {
struct SyncHandoff {
    bool go = false;  // guarded by the queue's mutex
    Condition cond;
};
}  // namespace detail

namespace {

constexpr int kDrainBatch = 32;
constexpr int kWideTurns = 8;
constexpr int kMaxWorkers = 128;

thread_local std::vector<const DispatchQueue*> tQueueStack;

class QueueScope {
public:
    explicit QueueScope(const DispatchQueue* q) { tQueueStack.push_back(q); }
    ~QueueScope() { tQueueStack.pop_back(); }
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;
};

// Hands dispatch_after blocks of non-main queues to their queues when they fall due.
class DispatchTimerThread {
public:
    static DispatchTimerThread& shared() {
        static auto* t = new DispatchTimerThread;  // never destroyed: its thread runs forever
        return *t;
    }

    void schedule(NSTimeInterval deadline, std::shared_ptr<DispatchQueue> queue,
                  DispatchQueue::Block block) {
        std::lock_guard lk(m_);
        heap_.push_back(Entry{deadline, ++sequence_, std::move(queue), std::move(block)});
        std::push_heap(heap_.begin(), heap_.end(), Later{});
        if (!started_) {
            started_ = true;
            detail::ParkingLot::startThread("vesk.dispatch.timer", [this] { loop(); });
        } else {
            cond_.notifyOne();
        }
    }

    void clear() {
        std::vector<Entry> dead;
        std::lock_guard lk(m_);
        dead.swap(heap_);
        cond_.notifyOne();
    }

private:
    struct Entry {
        NSTimeInterval deadline;
        uint64_t sequence;
        std::shared_ptr<DispatchQueue> queue;
        DispatchQueue::Block block;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
        }
    };

    void loop() {
        std::unique_lock lk(m_);
        for (;;) {
            const NSTimeInterval now = Clock::now();
            std::vector<Entry> due;
            while (!heap_.empty() && heap_.front().deadline <= now) {
                std::pop_heap(heap_.begin(), heap_.end(), Later{});
                due.push_back(std::move(heap_.back()));
                heap_.pop_back();
            }
            if (!due.empty()) {
                lk.unlock();
                for (auto& e : due) e.queue->async(std::move(e.block));
                due.clear();
                lk.lock();
                continue;
            }
            cond_.wait(lk, heap_.empty() ? detail::kNoDeadline : heap_.front().deadline);
        }
    }

    std::mutex m_;
    detail::Condition cond_;
    std::vector<Entry> heap_;
    uint64_t sequence_ = 0;
    bool started_ = false;
};

}  // namespace

// The threads that run every queue but the main one, in three tiers that share no thread:
// the high and default priorities (the threads' scheduling as the process's), the low
// priority (threads at kLowNice) and the background priority (threads at
// kBackgroundNice). A thread is niced once, when it starts, since lowering its nice again
// takes a privilege the app has not; so a low block never runs on a high thread's
// scheduling, nor the other way round, and the main thread wins a core over the lower
// tiers' threads when it wakes to draw a frame. A new thread inherits the nice of the
// thread that starts it, so a niced worker never starts a thread for a tier above its own:
// the pool's starter thread, at the process's own nice, starts it instead.
class DispatchWorkerPool {
public:
    static DispatchWorkerPool& shared() {
        static auto* pool = new DispatchWorkerPool;  // never destroyed: workers run forever
        return *pool;
    }

    DispatchWorkerPool() : baseNice_(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()))) {
        detail::ParkingLot::startThread("vesk.dispatch.start", [this] { startThreads(); });
    }

    void submit(std::shared_ptr<DispatchQueue> queue) {
        const auto priority = static_cast<size_t>(queue->priority_);
        Tier& tier = tiers_[tierOf(priority)];
        std::lock_guard lk(m_);
        ready_[priority].push_back(std::move(queue));
        if (!tier.idle.empty()) {
            detail::Parker* worker = tier.idle.back();
            tier.idle.pop_back();
            worker->unpark();
        } else if (tier.threads < kMaxWorkers) {
            ++tier.threads;
            if (tWorkerNice > tier.nice) {
                toStart_.push_back(&tier);
                if (starter_) std::exchange(starter_, nullptr)->unpark();
            } else {
                startWorker(tier);
            }
        }
    }

private:
    struct Tier {
        Tier(size_t firstPriority, size_t lastPriority, int niceness)
            : first(firstPriority), last(lastPriority), nice(niceness) {}
        size_t first, last;  // the priorities it serves, [first, last]
        int nice;
        std::vector<detail::Parker*> idle;
        int threads = 0;
    };
    static constexpr int kLowNice = 5, kBackgroundNice = 10;

    // The nice of the pool's worker on this thread above the process's (0 elsewhere).
    static thread_local int tWorkerNice;

    void startWorker(Tier& tier) {
        detail::ParkingLot::startThread("vesk.dispatch", [this, &tier] { work(tier); });
    }

    // The starter thread: starts the workers that niced threads asked for.
    void startThreads() {
        detail::Parker& self = detail::Parker::current();
        for (;;) {
            std::vector<Tier*> tiers;
            {
                std::unique_lock lk(m_);
                while (toStart_.empty()) {
                    self.prepare();
                    starter_ = &self;
                    lk.unlock();
                    self.park();
                    lk.lock();
                    starter_ = nullptr;
                }
                tiers.swap(toStart_);
            }
            for (Tier* tier : tiers) startWorker(*tier);
        }
    }

    static size_t tierOf(size_t priority) {
        return priority <= static_cast<size_t>(DispatchQueue::Priority::Default) ? 0 : priority - 1;
    }

    void work(Tier& tier) {
        if (tier.nice != 0) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                          std::min(baseNice_ + tier.nice, 19));
            tWorkerNice = tier.nice;
        }
        detail::Parker& self = detail::Parker::current();
        for (;;) {
            std::shared_ptr<DispatchQueue> queue;
            {
                std::unique_lock lk(m_);
                for (;;) {
                    for (size_t p = tier.first; p <= tier.last; ++p) {
                        if (!ready_[p].empty()) {
                            queue = std::move(ready_[p].front());
                            ready_[p].pop_front();
                            break;
                        }
                    }
                    if (queue) break;
                    self.prepare();
                    tier.idle.push_back(&self);
                    lk.unlock();
                    self.park();
                    lk.lock();
                    std::erase(tier.idle, &self);
                }
            }
            queue->runFromPool();
        }
    }

    std::mutex m_;
    std::array<std::deque<std::shared_ptr<DispatchQueue>>, 4> ready_;  // by priority, highest first
    std::array<Tier, 3> tiers_{Tier(0, 1, 0), Tier(2, 2, kLowNice), Tier(3, 3, kBackgroundNice)};
    const int baseNice_;                 // the nice of the thread that made the pool
    std::vector<Tier*> toStart_;         // workers the starter is to start; guarded by m_
    detail::Parker* starter_ = nullptr;  // the starter, while parked; guarded by m_
};

thread_local int DispatchWorkerPool::tWorkerNice = 0;

// ---- making queues ----

DispatchQueue::DispatchQueue(std::string label, Kind kind, Priority priority)
    : label_(std::move(label)), kind_(kind), priority_(priority) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static auto* q = new std::shared_ptr<DispatchQueue>(
        new DispatchQueue("com.vesk.main-thread", Kind::Main, Priority::High));
    return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority) {
    static auto* queues = new std::array<std::shared_ptr<DispatchQueue>, 4>{
        std::shared_ptr<DispatchQueue>(
            new DispatchQueue("com.vesk.root.high-priority", Kind::Global, Priority::High)),
        std::shared_ptr<DispatchQueue>(
            new DispatchQueue("com.vesk.root.default-priority", Kind::Global, Priority::Default)),
        std::shared_ptr<DispatchQueue>(
            new DispatchQueue("com.vesk.root.low-priority", Kind::Global, Priority::Low)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("com.vesk.root.background-priority",
                                                         Kind::Global, Priority::Background)),
    };
    return (*queues)[static_cast<size_t>(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::create(std::string label, Attribute attribute) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(
        std::move(label), attribute == Attribute::Serial ? Kind::Serial : Kind::Concurrent,
        Priority::Default));
}

const std::shared_ptr<CFRunLoopSource>& DispatchQueue::mainSource() {
    std::lock_guard lk(m_);
    if (!mainSource_) {
        // The queue outlives its source: both live for the whole process.
        mainSource_ = CFRunLoopSource::create(0, [this] { drainMain(); });
    }
    return mainSource_;
}

// ---- running ----

bool DispatchQueue::canStartLocked() const {
    if (suspendCount_ > 0 || items_.empty()) return false;
    switch (kind_) {
        case Kind::Serial:
            return running_ == 0;
        case Kind::Concurrent:
        case Kind::Global:
            return !barrierRunning_ && (!items_.front().barrier || running_ == 0);
        case Kind::Main:
            return false;
    }
    return false;
}

int DispatchQueue::startableLocked() const {
    if (!canStartLocked()) return 0;
    if (kind_ == Kind::Serial || items_.front().barrier) return 1;
    int count = 0;
    for (const Item& item : items_) {
        if (item.barrier || count == kWideTurns) break;
        ++count;
    }
    return count;
}

void DispatchQueue::enlistLocked() {  // (1)
    for (const int turns = startableLocked(); enlisted_ < turns; ++enlisted_)
        DispatchWorkerPool::shared().submit(shared_from_this());
}

void DispatchQueue::enqueue(Item item) {
    if (kind_ == Kind::Main) {
        {
            std::lock_guard lk(m_);
            items_.push_back(std::move(item));
        }
        mainSource()->signal();
        return;
    }
    if (kind_ != Kind::Concurrent) item.barrier = false;
    std::lock_guard lk(m_);
    items_.push_back(std::move(item));
    enlistLocked();
}

void DispatchQueue::runFromPool() {
    std::unique_lock lk(m_);
    --enlisted_;
    if (kind_ == Kind::Serial) {
        for (int n = 0; n < kDrainBatch && canStartLocked(); ++n) {
            Item item = std::move(items_.front());
            items_.pop_front();
            running_ = 1;
            if (item.sync) {  // (2) the caller runs it and gives the queue back
                item.sync->go = true;
                item.sync->cond.notifyOne();
                return;
            }
            lk.unlock();
            {
                QueueScope scope(this);  // (3)
                item.block();
                item.block = nullptr;
            }
            lk.lock();
            running_ = 0;
        }
        enlistLocked();
        return;
    }
    if (!canStartLocked()) return;
    Item item = std::move(items_.front());
    items_.pop_front();
    ++running_;
    const bool barrier = item.barrier;
    if (barrier) barrierRunning_ = true;
    if (item.sync) {
        item.sync->go = true;
        item.sync->cond.notifyOne();
        enlistLocked();
        return;
    }
    enlistLocked();  // the blocks after it may start beside it
    lk.unlock();
    {
        QueueScope scope(this);  // (3)
        item.block();
        item.block = nullptr;
    }
    lk.lock();
    --running_;
    if (barrier) barrierRunning_ = false;
    enlistLocked();
}

void DispatchQueue::drainMain() {  // (4)
    size_t count;
    {
        std::lock_guard lk(m_);
        count = items_.size();
    }
    for (size_t i = 0; i < count; ++i) {
        Item item;
        {
            std::lock_guard lk(m_);
            if (suspendCount_ > 0 || items_.empty()) return;
            item = std::move(items_.front());
            items_.pop_front();
        }
        {
            QueueScope scope(this);
            item.block();
        }
    }
}

void DispatchQueue::discardPending() {
    std::deque<Item> dead;
    std::lock_guard lk(m_);
    dead.swap(items_);
}

void DispatchQueue::finishSync(bool barrier) {
    std::lock_guard lk(m_);
    if (kind_ == Kind::Serial) {
        running_ = 0;
    } else {
        --running_;
        if (barrier) barrierRunning_ = false;
    }
    enlistLocked();
}

// ---- submitting ----

void DispatchQueue::async(Block block) {
    if (block) enqueue(Item{std::move(block)});
}

void DispatchQueue::barrierAsync(Block block) {
    if (block) enqueue(Item{std::move(block), true});
}

void DispatchQueue::sync(const Block& block) { syncOnQueue(block, false); }

void DispatchQueue::barrierSync(const Block& block) {
    syncOnQueue(block, kind_ == Kind::Concurrent);
}

void DispatchQueue::syncOnQueue(const Block& block, bool barrier) {
    if (!block) return;
    if (isCurrent() || (kind_ == Kind::Main && NSThread::isMainThread())) {
        QueueScope scope(this);  // the platform would wait on itself forever
        block();
        return;
    }
    if (kind_ == Kind::Main) {
        std::mutex m;
        detail::Condition done;
        bool finished = false;
        enqueue(Item{[&] {
            block();
            std::lock_guard lk(m);
            finished = true;
            done.notifyOne();
        }});
        std::unique_lock lk(m);
        while (!finished) done.wait(lk);
        return;
    }
    {
        std::unique_lock lk(m_);
        const bool free = suspendCount_ == 0 && items_.empty() &&
                          (kind_ == Kind::Serial ? running_ == 0
                                                 : !barrierRunning_ && (!barrier || running_ == 0));
        if (free) {
            if (kind_ == Kind::Serial) {
                running_ = 1;
            } else {
                ++running_;
                if (barrier) barrierRunning_ = true;
            }
        } else {
            detail::SyncHandoff handoff;
            items_.push_back(Item{nullptr, barrier, &handoff});
            enlistLocked();
            while (!handoff.go) handoff.cond.wait(lk);
        }
    }
    {
        QueueScope scope(this);
        block();
    }
    finishSync(barrier);
}

void DispatchQueue::after(NSTimeInterval delay, Block block) {
    if (!block) return;
    if (delay <= 0) {
        async(std::move(block));
        return;
    }
    if (kind_ == Kind::Main) {  // (5)
        auto self = shared_from_this();
        auto timer = NSTimer::timerWithTimeInterval(
            delay, false, [self, block = std::move(block)](const std::shared_ptr<NSTimer>&) {
                self->async(block);
            });
        NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
        return;
    }
    DispatchTimerThread::shared().schedule(Clock::now() + delay, shared_from_this(),
                                           std::move(block));
}

// ---- suspension, specifics ----

void DispatchQueue::suspend() {
    if (kind_ == Kind::Global) return;  // as on the platform: the global queues cannot be suspended
    std::lock_guard lk(m_);
    ++suspendCount_;
}

void DispatchQueue::resume() {
    bool signal = false;
    {
        std::lock_guard lk(m_);
        if (suspendCount_ == 0) return;
        if (--suspendCount_ > 0) return;
        if (kind_ == Kind::Main) {
            signal = !items_.empty();
        } else {
            enlistLocked();
        }
    }
    if (signal) mainSource()->signal();
}

void DispatchQueue::setSpecific(const void* key, void* context) {
    std::lock_guard lk(m_);
    if (context) {
        specifics_[key] = context;
    } else {
        specifics_.erase(key);
    }
}

void* DispatchQueue::getSpecific(const void* key) const {
    std::lock_guard lk(m_);
    auto it = specifics_.find(key);
    return it == specifics_.end() ? nullptr : it->second;
}

bool DispatchQueue::isCurrent() const {
    if (std::find(tQueueStack.begin(), tQueueStack.end(), this) != tQueueStack.end()) return true;
    return kind_ == Kind::Main && tQueueStack.empty() && NSThread::isMainThread();
}

void* DispatchQueue::getCurrentSpecific(const void* key) {
    const DispatchQueue* q = !tQueueStack.empty()       ? tQueueStack.back()
                             : NSThread::isMainThread() ? main().get()
                                                        : nullptr;
    return q ? q->getSpecific(key) : nullptr;
}

void DispatchQueue::resetSharedQueues(NSTimeInterval limit) {
    assert(NSThread::isMainThread());
    NSRunLoop::mainRunLoop()->runUntil([] { return detail::ParkingLot::allIdle(); }, limit);
    DispatchTimerThread::shared().clear();
    main()->discardPending();
    {
        std::lock_guard lk(main()->m_);
        main()->suspendCount_ = 0;
        main()->specifics_.clear();
    }
    for (auto priority : {Priority::High, Priority::Default, Priority::Low, Priority::Background}) {
        auto q = global(priority);
        std::lock_guard lk(q->m_);
        q->specifics_.clear();
    }
}
