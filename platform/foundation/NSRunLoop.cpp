// How a run loop runs. All lists (timers, sources, observers, blocks) sit behind m_; a
// turn takes snapshots under it and makes every callout with no lock held.
//  (1) A turn reads the clock once for its timers and fires only the timers due at that
//      reading, by fire time and then scheduling order. A timer scheduled or moved by a
//      callout waits for a later turn, so a callout cannot starve the loop.
//  (2) Blocks and signalled sources are taken as they stand at the start of their step;
//      what callouts add runs in the next turn, which follows without waiting.
//  (3) Invalid timers, sources and observers are dropped lazily, at the next turn.
//  (4) The loop waits on its own parker (wakeParker_): wakeUp() from another thread
//      unparks it, so a wake-up that comes while the loop is busy makes the next wait
//      return at once. The loop's own thread is never waiting when it wakes the loop: see (8).
//  (5) Under a virtual clock, the main loop running until a date does not wait for time:
//      when nothing is ready it first waits (real time, bounded) until every counted kit
//      thread is idle, then jumps the clock to the earliest deadline the kit knows (its
//      own timers, every parked wait) or to its limit, and goes on. The limit ends the
//      run only once the system has settled at it.
//  (6) Foreign event loops (a toolkit's main context) are served in every wait: their
//      descriptors join the poll and their time-out (real time) bounds it. Their own work
//      runs in real time and never holds virtual time back.
//  (7) A wait never spins: a loop with nothing ready parks at once, however soon a signal
//      is due. A spin for an expected reply saved its sender a wake-up on an idle machine
//      but burnt the processor for the whole round trip, and on a busy one it took the
//      very core the loader and the server needed.
//  (8) A wake-up from the loop's own thread (a callout signals a source, adds a block)
//      only marks the loop (ownWake_). The loop looks for ready work after every turn,
//      which covers the marks made so far; one made after that look (a before-waiting
//      observer's) turns the next wait into a poll, as a kept wake-up does. Kept for the
//      next wait as in (4), a wake-up announcing work that the turn then did cost a whole
//      empty turn and wait.
#include "platform/foundation/NSRunLoop.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/foundation/CFFileDescriptor.h"
#include "platform/foundation/CFRunLoopSourceSignalBatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"

namespace {

thread_local std::shared_ptr<NSRunLoop> tLoop;

// The open signal batch of this thread: how deep, and the loops it will wake (kept with
// their capacity from one batch to the next).
thread_local int tBatchDepth = 0;
thread_local std::vector<std::shared_ptr<NSRunLoop>> tBatchLoops;

// Wakes the loop now, or when this thread's signal batch ends.
void wakeForSignal(std::shared_ptr<NSRunLoop> loop) {
    if (tBatchDepth == 0) {
        loop->wakeUp();
        return;
    }
    if (std::find(tBatchLoops.begin(), tBatchLoops.end(), loop) == tBatchLoops.end())
        tBatchLoops.push_back(std::move(loop));
}

// How often runUntil re-checks its predicate when nothing wakes the loop: the predicate
// may depend on threads the kit does not see (a test server).
constexpr NSTimeInterval kPredicatePoll = 0.002;

NSTimeInterval monotonicFor(NSDate date) {
    if (date >= NSDate::distantFuture()) return detail::kNoDeadline;
    return Clock::now() + (date.timeIntervalSince1970 - Clock::wallTime());
}

// A vector of this thread's that keeps its room from one use to the next, so that a warm
// turn or wait allocates nothing for its snapshots. A nested run (a callout that runs the
// loop again) takes another.
template <class T>
class Scratch {
public:
    Scratch() {
        auto& spare = pool();
        if (spare.empty()) return;
        items_ = std::move(spare.back());
        spare.pop_back();
    }
    ~Scratch() {
        items_.clear();  // what it holds goes now, as a local's would
        pool().push_back(std::move(items_));
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::vector<T>& operator*() { return items_; }
    std::vector<T>* operator->() { return &items_; }

private:
    static std::vector<std::vector<T>>& pool() {
        thread_local std::vector<std::vector<T>> spare;
        return spare;
    }
    std::vector<T> items_;
};

template <class Entry>
bool removeMode(std::vector<Entry>& entries, const void* item, std::string_view mode) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (static_cast<const void*>(it->ptr()) != item) continue;
        auto m = it->modes.find(mode);
        if (m != it->modes.end()) it->modes.erase(m);
        if (it->modes.empty()) entries.erase(it);
        return true;
    }
    return false;
}

}  // namespace

// ---- CFRunLoopSource ----

std::shared_ptr<CFRunLoopSource> CFRunLoopSource::create(int64_t order, Perform perform) {
    struct Made : CFRunLoopSource {  // the source and its count in one allocation
        Made(int64_t order, Perform perform) : CFRunLoopSource(order, std::move(perform)) {}
    };
    return std::make_shared<Made>(order, std::move(perform));
}

void CFRunLoopSource::signal() {
    if (!isValid()) return;
    // Already signalled: the signal that set it has woken (or will wake) every loop the
    // source was in then, and none has performed it since; addSource wakes later loops.
    if (signalled_.exchange(true, std::memory_order_acq_rel)) return;
    wakeLoops();
}

void CFRunLoopSource::invalidate() {
    std::shared_ptr<const Perform> dead;
    {
        std::lock_guard lk(mutex_);
        if (!valid_.exchange(false)) return;
        dead = std::move(perform_);
    }
    wakeLoops();  // (3) the loops drop it at their next turn
}

void CFRunLoopSource::performOnce() {
    std::shared_ptr<const Perform> perform;
    {
        std::lock_guard lk(mutex_);
        if (!valid_.load()) return;
        perform = perform_;  // held: the callout may invalidate the source
    }
    if (perform && *perform) (*perform)();
}

void CFRunLoopSource::attach(const std::shared_ptr<NSRunLoop>& loop) {
    std::lock_guard lk(mutex_);
    for (const auto& w : loops_) {
        if (w.lock() == loop) return;
    }
    std::erase_if(loops_, [](const std::weak_ptr<NSRunLoop>& w) { return w.expired(); });
    loops_.push_back(loop);
}

void CFRunLoopSource::wakeLoops() {
    // Most sources are in one loop: that one is woken without copying the list.
    std::shared_ptr<NSRunLoop> first;
    std::vector<std::shared_ptr<NSRunLoop>> more;
    {
        std::lock_guard lk(mutex_);
        for (const auto& w : loops_) {
            if (auto loop = w.lock()) {
                if (!first)
                    first = std::move(loop);
                else
                    more.push_back(std::move(loop));
            }
        }
    }
    if (first) wakeForSignal(std::move(first));
    for (auto& loop : more) wakeForSignal(std::move(loop));
}

// ---- CFRunLoopSourceSignalBatch ----

CFRunLoopSourceSignalBatch::CFRunLoopSourceSignalBatch() : outermost_(tBatchDepth++ == 0) {}

CFRunLoopSourceSignalBatch::~CFRunLoopSourceSignalBatch() {
    --tBatchDepth;
    if (!outermost_) return;
    for (const auto& loop : tBatchLoops) loop->wakeUp();
    tBatchLoops.clear();
}

// ---- CFRunLoopObserver, NSPort ----

std::shared_ptr<CFRunLoopObserver> CFRunLoopObserver::createWithHandler(uint32_t activities,
                                                                        bool repeats, int64_t order,
                                                                        Handler handler) {
    return std::shared_ptr<CFRunLoopObserver>(
        new CFRunLoopObserver(activities, repeats, order, std::move(handler)));
}

void CFRunLoopObserver::invalidate() {
    Handler dead;
    std::lock_guard lk(mutex_);
    if (!valid_.exchange(false)) return;
    dead = std::move(handler_);
    handler_ = nullptr;
}

std::shared_ptr<NSPort> NSPort::port() {
    auto port = std::make_shared<NSPort>();
    port->source_ = CFRunLoopSource::create(0, [] {});
    return port;
}

// ---- NSRunLoop: making and finding ----

NSRunLoop::NSRunLoop(bool isMain) : isMain_(isMain) { commonModes_.insert(NSDefaultRunLoopMode); }

NSRunLoop::~NSRunLoop() = default;

std::shared_ptr<NSRunLoop> NSRunLoop::make(bool isMain) {
    return std::shared_ptr<NSRunLoop>(new NSRunLoop(isMain));
}

std::shared_ptr<NSRunLoop> NSRunLoop::mainRunLoop() {
    static std::shared_ptr<NSRunLoop>* main = [] {
        auto* loop = new std::shared_ptr<NSRunLoop>(make(true));  // never destroyed
        (*loop)->addSource(DispatchQueue::main()->mainSource(), NSRunLoopCommonModes);
        return loop;
    }();
    return *main;
}

std::shared_ptr<NSRunLoop> NSRunLoop::currentRunLoop() {
    if (NSThread::isMainThread()) return mainRunLoop();
    if (!tLoop) {
        tLoop = make(false);
        tLoop->bindToCurrentThread();
    }
    return tLoop;
}

void NSRunLoop::bindToCurrentThread() {
    thread_.store(std::this_thread::get_id());
    tLoop = shared_from_this();
}

bool NSRunLoop::onOwnThread() const {
    return isMain_ ? NSThread::isMainThread() : thread_.load() == std::this_thread::get_id();
}

std::string NSRunLoop::currentMode() const {
    std::lock_guard lk(m_);
    return modeStack_.empty() ? std::string() : modeStack_.back();
}

void NSRunLoop::addCommonMode(std::string mode) {
    {
        std::lock_guard lk(m_);
        commonModes_.insert(std::move(mode));
    }
    wakeUp();
}

bool NSRunLoop::inModeLocked(const ModeSet& itemModes, std::string_view mode) const {
    if (itemModes.find(mode) != itemModes.end()) return true;
    return itemModes.find(std::string_view(NSRunLoopCommonModes)) != itemModes.end() &&
           commonModes_.find(mode) != commonModes_.end();
}

// ---- NSRunLoop: adding and removing ----

namespace {
template <class Entry, class Ptr>
void addWithMode(std::vector<Entry>& entries, const Ptr& item, std::string_view mode) {
    for (auto& e : entries) {
        if (e.ptr() == item.get()) {
            e.modes.insert(std::string(mode));
            return;
        }
    }
    Entry e{item, {}};
    e.modes.insert(std::string(mode));
    entries.push_back(std::move(e));
}
}  // namespace

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer, std::string_view mode) {
    if (!timer || !timer->attach(shared_from_this())) return;
    {
        std::lock_guard lk(m_);
        addWithMode(timers_, timer, mode);
    }
    wakeUp();
}

void NSRunLoop::removeTimer(const std::shared_ptr<NSTimer>& timer, std::string_view mode) {
    std::lock_guard lk(m_);
    removeMode(timers_, timer.get(), mode);
}

void NSRunLoop::removeTimerEverywhere(const NSTimer* timer) {
    std::shared_ptr<NSTimer> keep;  // released after the lock
    std::lock_guard lk(m_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->timer.get() == timer) {
            keep = std::move(it->timer);
            timers_.erase(it);
            break;
        }
    }
}

bool NSRunLoop::containsTimer(const std::shared_ptr<NSTimer>& timer, std::string_view mode) const {
    std::lock_guard lk(m_);
    for (const auto& e : timers_) {
        if (e.timer == timer) return inModeLocked(e.modes, mode);
    }
    return false;
}

void NSRunLoop::addSource(const std::shared_ptr<CFRunLoopSource>& source, std::string_view mode) {
    if (!source || !source->isValid()) return;
    source->attach(shared_from_this());
    {
        std::lock_guard lk(m_);
        addWithMode(sources_, source, mode);
    }
    wakeUp();
}

void NSRunLoop::removeSource(const std::shared_ptr<CFRunLoopSource>& source,
                             std::string_view mode) {
    std::lock_guard lk(m_);
    removeMode(sources_, source.get(), mode);
}

void NSRunLoop::addObserver(const std::shared_ptr<CFRunLoopObserver>& observer,
                            std::string_view mode) {
    if (!observer || !observer->isValid()) return;
    {
        std::lock_guard lk(m_);
        addWithMode(observers_, observer, mode);
        observedActivities_.fetch_or(observer->activities_, std::memory_order_release);
    }
    wakeUp();
}

void NSRunLoop::addForeignEventLoop(const std::shared_ptr<ForeignEventLoop>& loop) {
    if (!loop) return;
    {
        std::lock_guard lk(m_);
        if (std::find(foreignLoops_.begin(), foreignLoops_.end(), loop) != foreignLoops_.end())
            return;
        foreignLoops_.push_back(loop);
    }
    wakeUp();  // a waiting loop waits again with the new descriptors
}

void NSRunLoop::removeForeignEventLoop(const std::shared_ptr<ForeignEventLoop>& loop) {
    std::lock_guard lk(m_);
    std::erase(foreignLoops_, loop);
}

void NSRunLoop::removeObserver(const std::shared_ptr<CFRunLoopObserver>& observer,
                               std::string_view mode) {
    std::lock_guard lk(m_);
    removeMode(observers_, observer.get(), mode);
    noteObserversLocked();
}

void NSRunLoop::performBlock(std::function<void()> block, std::vector<std::string> modes) {
    if (!block) return;
    {
        std::lock_guard lk(m_);
        BlockEntry e{std::move(block), {}};
        for (auto& m : modes) e.modes.insert(std::move(m));
        blocks_.push_back(std::move(e));
    }
    wakeUp();
}

void NSRunLoop::performAfterDelay(const void* target, std::function<void()> block,
                                  NSTimeInterval delay, std::vector<std::string> modes) {
    auto timer = NSTimer::timerWithTimeInterval(
        delay, false, [block = std::move(block)](const std::shared_ptr<NSTimer>&) { block(); });
    if (target) {
        std::lock_guard lk(m_);
        std::erase_if(delayedPerforms_, [](const auto& e) { return e.second.expired(); });
        delayedPerforms_.emplace(target, timer);
    }
    for (const auto& mode : modes) addTimer(timer, mode);
}

void NSRunLoop::cancelPerformRequests(const void* target) {
    std::vector<std::shared_ptr<NSTimer>> timers;
    {
        std::lock_guard lk(m_);
        auto [first, last] = delayedPerforms_.equal_range(target);
        for (auto it = first; it != last; ++it) {
            if (auto t = it->second.lock()) timers.push_back(std::move(t));
        }
        delayedPerforms_.erase(first, last);
    }
    for (const auto& t : timers) t->invalidate();
}

void NSRunLoop::wakeUp() {
    // The loop's own thread is not waiting: it looks for work before it waits (8).
    if (onOwnThread()) {
        ownWake_ = true;
        return;
    }
    wakeParker_.unpark();
}

void NSRunLoop::stop() {
    stopRequested_.store(true);
    wakeUp();
}

// ---- NSRunLoop: state queries ----

bool NSRunLoop::hasInputsLocked(std::string_view mode) const {
    for (const auto& e : sources_) {
        if (e.source->isValid() && inModeLocked(e.modes, mode)) return true;
    }
    for (const auto& e : timers_) {
        if (e.timer->isValid() && inModeLocked(e.modes, mode)) return true;
    }
    return false;
}

NSTimeInterval NSRunLoop::nextTimerFireTimeLocked(std::string_view mode) const {
    NSTimeInterval next = detail::kNoDeadline;
    for (const auto& e : timers_) {
        if (!inModeLocked(e.modes, mode) || !e.timer->isValid()) continue;
        next = std::min(next, e.timer->fireTime());
    }
    return next;
}

NSTimeInterval NSRunLoop::nextTimerFireTime(std::string_view mode) const {
    std::lock_guard lk(m_);
    return nextTimerFireTimeLocked(mode);
}

bool NSRunLoop::hasReadyWork(std::string_view mode) const {
    std::lock_guard lk(m_);
    for (const auto& b : blocks_) {
        if (inModeLocked(b.modes, mode)) return true;
    }
    for (const auto& e : sources_) {
        if (e.source->isSignalled() && e.source->isValid() && inModeLocked(e.modes, mode))
            return true;
    }
    const NSTimeInterval next = nextTimerFireTimeLocked(mode);
    return next != detail::kNoDeadline && next <= Clock::now();
}

void NSRunLoop::purgeLocked() {  // (3)
    std::erase_if(timers_, [](const TimerEntry& e) { return !e.timer->isValid(); });
    std::erase_if(sources_, [](const SourceEntry& e) { return !e.source->isValid(); });
    if (std::erase_if(observers_, [](const ObserverEntry& e) { return !e.observer->isValid(); }))
        noteObserversLocked();
}

void NSRunLoop::noteObserversLocked() {
    uint32_t activities = 0;
    for (const auto& e : observers_) activities |= e.observer->activities_;
    observedActivities_.store(activities, std::memory_order_release);
}

// ---- NSRunLoop: a turn ----

void NSRunLoop::notifyObservers(std::string_view mode, CFRunLoopActivity activity) {
    if (!(observedActivities_.load(std::memory_order_acquire) & activity)) return;
    Scratch<std::shared_ptr<CFRunLoopObserver>> due;
    {
        std::lock_guard lk(m_);
        for (const auto& e : observers_) {
            if ((e.observer->activities_ & activity) && e.observer->isValid() &&
                inModeLocked(e.modes, mode)) {
                due->push_back(e.observer);
            }
        }
    }
    if (due->size() > 1)  // a stable sort takes a buffer of its own, even for one item
        std::stable_sort(due->begin(), due->end(),
                         [](const auto& a, const auto& b) { return a->order_ < b->order_; });
    for (const auto& observer : *due) {
        CFRunLoopObserver::Handler handler;
        {
            std::lock_guard lk(observer->mutex_);
            if (!observer->valid_.load()) continue;
            handler = observer->handler_;
        }
        if (!observer->repeats_) observer->invalidate();
        if (handler) handler(observer, activity);
    }
}

void NSRunLoop::runBlocks(std::string_view mode) {
    Scratch<std::function<void()>> ready;
    {
        std::lock_guard lk(m_);
        for (auto it = blocks_.begin(); it != blocks_.end();) {
            if (inModeLocked(it->modes, mode)) {
                ready->push_back(std::move(it->block));
                it = blocks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& block : *ready) {
        block();
        block = nullptr;  // its captures go now, not at the end of the step
    }
}

bool NSRunLoop::performSources(std::string_view mode) {
    Scratch<std::shared_ptr<CFRunLoopSource>> signalled;
    {
        std::lock_guard lk(m_);
        for (const auto& e : sources_) {
            if (e.source->isSignalled() && inModeLocked(e.modes, mode))
                signalled->push_back(e.source);
        }
    }
    if (signalled->size() > 1)
        std::stable_sort(signalled->begin(), signalled->end(),
                         [](const auto& a, const auto& b) { return a->order_ < b->order_; });
    bool performed = false;
    for (const auto& source : *signalled) {
        if (!source->signalled_.exchange(false)) continue;  // another loop got there first
        source->performOnce();
        performed = true;
    }
    return performed;
}

void NSRunLoop::fireTimers(std::string_view mode) {
    NSTimeInterval now;
    Scratch<std::pair<NSTimeInterval, std::shared_ptr<NSTimer>>> due;
    {
        std::lock_guard lk(m_);
        if (timers_.empty()) return;
        now = Clock::now();  // (1)
        for (const auto& e : timers_) {
            if (!inModeLocked(e.modes, mode) || !e.timer->isValid()) continue;
            const NSTimeInterval fire = e.timer->fireTime();
            if (fire <= now) due->emplace_back(fire, e.timer);
        }
    }
    std::sort(due->begin(), due->end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->sequence_ < b.second->sequence_;
    });
    for (const auto& [fire, timer] : *due) timer->fireFromRunLoop(now);
}

bool NSRunLoop::turn(std::string_view mode) {
    {
        std::lock_guard lk(m_);
        purgeLocked();
    }
    notifyObservers(mode, kCFRunLoopBeforeTimers);
    notifyObservers(mode, kCFRunLoopBeforeSources);
    runBlocks(mode);
    const bool performed = performSources(mode);
    fireTimers(mode);
    return performed;
}

bool NSRunLoop::waitStep(std::string_view mode, NSTimeInterval deadline, NSTimeInterval hostTimeout,
                         bool watch) {
    Scratch<pollfd> fdsBuffer;
    Scratch<std::shared_ptr<CFFileDescriptor>> descriptorsBuffer;
    Scratch<std::shared_ptr<ForeignEventLoop>> foreignBuffer;
    Scratch<size_t> foreignStartBuffer;
    std::vector<pollfd>& fds = *fdsBuffer;
    std::vector<std::shared_ptr<CFFileDescriptor>>& descriptors = *descriptorsBuffer;
    std::vector<std::shared_ptr<ForeignEventLoop>>& foreign = *foreignBuffer;
    std::vector<size_t>& foreignStart = *foreignStartBuffer;
    {
        std::lock_guard lk(m_);
        for (const auto& e : sources_) {
            if (!inModeLocked(e.modes, mode)) continue;
            auto descriptor = e.source->descriptor_.lock();
            if (!descriptor) continue;
            if (const short events = descriptor->pollEvents()) {
                fds.push_back(pollfd{descriptor->nativeDescriptor(), events, 0});
                descriptors.push_back(std::move(descriptor));
            }
        }
        foreign.assign(foreignLoops_.begin(), foreignLoops_.end());
    }
    // (6) Each foreign loop's descriptors follow the run loop's own, in order.
    for (const auto& loop : foreign) {
        foreignStart.push_back(fds.size());
        hostTimeout = std::min(hostTimeout, loop->prepare(fds));
    }
    foreignStart.push_back(fds.size());
    // (8) This thread woke the loop after it last looked for work (an observer did, or a
    // foreign loop): the wait only polls, and the loop looks again.
    if (ownWake_ && hostTimeout > 0) {
        ownWake_ = false;
        hostTimeout = 0;
    }
    // A foreign loop may have work ready and no descriptors in this round (a toolkit polls
    // only those of its ready priority): it still gets its finish().
    if (hostTimeout <= 0 && fds.empty() && foreign.empty()) return false;
    if (watch) detail::ParkingLot::watch(&wakeParker_);
    wakeParker_.park(deadline, hostTimeout, fds.data(), fds.size());  // (4), (7)
    if (watch) detail::ParkingLot::watch(nullptr);
    bool handled = false;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        if (fds[i].revents) {
            descriptors[i]->handle(fds[i].revents);
            handled = true;
        }
    }
    for (size_t k = foreign.size(); k-- > 0;) {  // innermost (last prepared) first
        const size_t start = foreignStart[k];
        if (foreign[k]->finish(fds.data() + start, foreignStart[k + 1] - start)) handled = true;
    }
    return handled;
}

void NSRunLoop::serveForeignLoops(std::string_view mode) {
    bool any;
    {
        std::lock_guard lk(m_);
        any = !foreignLoops_.empty();
    }
    if (any) waitStep(mode, detail::kNoDeadline, 0, false);
}

// ---- NSRunLoop: running ----

NSRunLoop::RunResult NSRunLoop::runCore(const RunOptions& o) {
    assert(onOwnThread() && "a run loop runs only on its own thread");
    const std::string& mode = o.mode;
    {
        std::lock_guard lk(m_);
        if (!o.until && !o.advanceTime && !hasInputsLocked(mode)) return RunResult::Finished;
        modeStack_.push_back(mode);
    }
    notifyObservers(mode, kCFRunLoopEntry);

    const NSTimeInterval hostEnd =
        std::isinf(o.hostLimit) ? detail::kNoDeadline : detail::hostNow() + o.hostLimit;
    const NSTimeInterval settleLimit = detail::VirtualTime::shared().settleLimit();
    NSTimeInterval stepEnd = detail::hostNow() + settleLimit;
    RunResult result = RunResult::TimedOut;
    for (;;) {
        const bool performed = turn(mode);
        if (stopRequested_.exchange(false)) {
            result = RunResult::Stopped;
            break;
        }
        if (o.until && (*o.until)()) {
            result = RunResult::Satisfied;
            break;
        }
        if (o.returnAfterSource && performed) {
            result = RunResult::HandledSource;
            break;
        }
        if (detail::hostNow() >= hostEnd) break;
        ownWake_ = false;  // this look covers every wake-up from this thread so far (8)
        if (hasReadyWork(mode)) {
            if (!o.advanceTime && Clock::now() >= o.limit) break;
            serveForeignLoops(mode);  // (6) a busy loop keeps them going too
            continue;                 // (2)
        }

        notifyObservers(mode, kCFRunLoopBeforeWaiting);
        if (o.advanceTime) {  // (5)
            const NSTimeInterval hostNow = detail::hostNow();
            if (hostNow < stepEnd && detail::ParkingLot::watchUnlessIdle(&wakeParker_)) {
                waitStep(mode, detail::kNoDeadline, std::min(stepEnd, hostEnd) - hostNow, false);
                detail::ParkingLot::watch(nullptr);
                notifyObservers(mode, kCFRunLoopAfterWaiting);
                continue;
            }
            // Settled: what the other threads posted before going idle is visible now.
            if (hasReadyWork(mode)) continue;
            if (waitStep(mode, detail::kNoDeadline, 0, false)) continue;  // ready descriptors first
            const NSTimeInterval now = Clock::now();
            if (now >= o.limit) break;
            NSTimeInterval next = std::min(detail::ParkingLot::earliestDeadline(), o.limit);
            {
                std::lock_guard lk(m_);
                next = std::min(next, nextTimerFireTimeLocked(mode));
            }
            if (std::isinf(next)) {  // nothing can ever fall due: wait for work
                waitStep(mode, detail::kNoDeadline, hostEnd - detail::hostNow(), true);
            } else {
                detail::VirtualTime::shared().advanceTo(std::max(next, now));
                stepEnd = detail::hostNow() + settleLimit;
            }
            notifyObservers(mode, kCFRunLoopAfterWaiting);
            continue;
        }

        if (Clock::now() >= o.limit) break;
        NSTimeInterval deadline;
        {
            std::lock_guard lk(m_);
            deadline = std::min(nextTimerFireTimeLocked(mode), o.limit);
        }
        NSTimeInterval hostTimeout = hostEnd - detail::hostNow();
        if (o.until) hostTimeout = std::min(hostTimeout, kPredicatePoll);
        waitStep(mode, deadline, hostTimeout, o.until != nullptr);
        notifyObservers(mode, kCFRunLoopAfterWaiting);
    }

    notifyObservers(mode, kCFRunLoopExit);
    std::lock_guard lk(m_);
    modeStack_.pop_back();
    return result;
}

void NSRunLoop::run() {
    for (;;) {
        const RunResult r = runCore({.mode = NSDefaultRunLoopMode,
                                     .advanceTime = isMain_ && detail::VirtualTime::active()});
        if (r == RunResult::Stopped || r == RunResult::Finished) return;
    }
}

void NSRunLoop::runUntilDate(NSDate limitDate) {
    runCore({.mode = NSDefaultRunLoopMode,
             .limit = monotonicFor(limitDate),
             .advanceTime = isMain_ && detail::VirtualTime::active()});
}

bool NSRunLoop::runMode(std::string_view mode, NSDate limitDate) {
    const RunResult r = runCore({.mode = std::string(mode),
                                 .limit = monotonicFor(limitDate),
                                 .returnAfterSource = true,
                                 .advanceTime = isMain_ && detail::VirtualTime::active()});
    return r != RunResult::Finished;
}

bool NSRunLoop::runUntil(const std::function<bool()>& predicate, NSTimeInterval limit) {
    runCore({.mode = NSDefaultRunLoopMode, .until = &predicate, .hostLimit = limit});
    return predicate();
}

void NSRunLoop::advanceVirtualTimeTo(NSTimeInterval time) {
    assert(isMain_ && onOwnThread());
    if (!detail::VirtualTime::active()) {
        runCore({.mode = NSDefaultRunLoopMode, .limit = time});
        return;
    }
    do {
        runCore({.mode = NSDefaultRunLoopMode, .limit = time, .advanceTime = true});
    } while (Clock::now() < time);
}

// ---- NSRunLoop: reset ----

void NSRunLoop::resetLocked(std::vector<std::shared_ptr<NSTimer>>& timers) {
    for (auto& e : timers_) timers.push_back(std::move(e.timer));
    timers_.clear();
    sources_.clear();
    observers_.clear();
    noteObserversLocked();
    blocks_.clear();
    delayedPerforms_.clear();
    commonModes_ = {NSDefaultRunLoopMode};
}

void NSRunLoop::resetMainRunLoop() {
    auto main = mainRunLoop();
    assert(main->onOwnThread());
    std::vector<std::shared_ptr<NSTimer>> timers;
    std::vector<SourceEntry> sources;
    std::vector<ObserverEntry> observers;
    std::deque<BlockEntry> blocks;
    {
        std::lock_guard lk(main->m_);
        sources.swap(main->sources_);
        observers.swap(main->observers_);
        blocks.swap(main->blocks_);
        main->resetLocked(timers);
    }
    for (const auto& t : timers) t->invalidate();
    main->stopRequested_.store(false);
    DispatchQueue::main()->discardPending();
    main->addSource(DispatchQueue::main()->mainSource(), NSRunLoopCommonModes);
}
