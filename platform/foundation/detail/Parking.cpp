// How parking works. One mutex (the lot's) guards every parker's state and the list of
// parked parkers; each parker has its own condition variable, or an eventfd when it also
// waits on descriptors.
//  (1) A permit set by unpark() is consumed by the next park(), so a wake-up that comes
//      between publishing a parker and parking it is never lost.
//  (2) A counted thread is idle exactly while it is parked and holds no permit: unpark()
//      takes it out of the idle total at once, before the thread even runs, so a waker
//      that hands it work makes the system busy in the same instant.
//  (3) Under virtual time a parked waiter ignores its deadline until the clock's owner
//      wakes it (wakeDue); under the host clock it measures the deadline itself.
//  (4) The eventfd is written under the lot's mutex: a parker cannot be destroyed while
//      it is parked, and it is parked for as long as the waker can see it.
//  (5) unpark() of a thread waiting on its condition variable notifies it after letting
//      go of the lot's mutex, so the woken thread does not run only to wait for that
//      mutex; the parker counts the notification on its way (notifying_), and park()
//      does not return before it has been made, so the parker outlives it.
#include "platform/foundation/detail/Parking.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

namespace detail {

namespace {

struct Lot {
    std::mutex m;
    Parker* parked = nullptr;  // head of the list of parked parkers
    int counted = 0;           // live counted threads
    int idle = 0;              // counted threads parked without a permit, or waiting outside
    Parker* watcher = nullptr;
};

Lot& lot() {
    static Lot* l = new Lot;  // never destroyed: threads may still park at exit
    return *l;
}

thread_local bool tCounted = false;
thread_local bool tOutsideWait = false;

std::atomic<bool> gVirtualActive{false};
std::atomic<double> gVirtualNow{0};
std::atomic<double> gVirtualWallOffset{0};
std::atomic<double> gSettleLimit{2.0};

}  // namespace

NSTimeInterval hostNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Parker::~Parker() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

Parker& Parker::current() {
    thread_local Parker parker;
    return parker;
}

void Parker::prepare() {
    std::lock_guard lk(lot().m);
    permit_ = false;
}

void Parker::unpark() {
    {
        std::lock_guard lk(lot().m);
        if (permit_ || !parked_ || polling_) {
            unparkLocked();
            return;
        }
        permit_ = true;
        if (holdsIdle_) {  // (2)
            holdsIdle_ = false;
            --lot().idle;
        }
        notifying_.fetch_add(1, std::memory_order_relaxed);
    }
    cv_.notify_one();  // (5)
    notifying_.fetch_sub(1, std::memory_order_release);
}

void Parker::unparkLocked() {
    if (permit_) return;
    permit_ = true;
    if (!parked_) return;
    if (holdsIdle_) {  // (2)
        holdsIdle_ = false;
        --lot().idle;
    }
    if (polling_) {
        uint64_t one = 1;
        ssize_t written = ::write(wakeFd_, &one, sizeof one);  // (4)
        (void)written;
    } else {
        cv_.notify_one();
    }
}

void Parker::park(NSTimeInterval deadline, NSTimeInterval hostTimeout, pollfd* fds, size_t count) {
    Lot& l = lot();
    std::unique_lock lk(l.m);
    if (deadline <= Clock::now()) hostTimeout = 0;
    // With descriptors and no time to wait, the descriptors are still polled, and a pending
    // wake-up is left for the next real wait.
    const bool pollOnly = count > 0 && hostTimeout <= 0;
    if (permit_ && !pollOnly) {  // (1)
        permit_ = false;
        return;
    }
    if (count == 0 && hostTimeout <= 0) return;
    const NSTimeInterval hostEnd = std::isinf(hostTimeout) ? kNoDeadline : hostNow() + hostTimeout;

    parked_ = true;
    deadline_ = deadline;
    next_ = l.parked;
    prev_ = nullptr;
    if (l.parked) l.parked->prev_ = this;
    l.parked = this;
    if (tCounted && !tOutsideWait) {
        holdsIdle_ = true;
        ++l.idle;
        if (l.watcher && l.watcher != this) l.watcher->unparkLocked();
    }

    if (count > 0) {
        if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        polling_ = true;
        lk.unlock();
        thread_local std::vector<pollfd> all;  // keeps its room: a wait allocates nothing
        all.assign(fds, fds + count);
        all.push_back(pollfd{wakeFd_, POLLIN, 0});
        NSTimeInterval wait = VirtualTime::active() ? kNoDeadline : deadline - Clock::now();
        if (!std::isinf(hostEnd)) wait = std::min(wait, hostEnd - hostNow());
        if (hostTimeout <= 0) wait = 0;
        const int ms =
            std::isinf(wait) ? -1 : static_cast<int>(std::ceil(std::max(wait, 0.0) * 1000));
        int rc;
        do {
            rc = ::poll(all.data(), all.size(), ms);
        } while (rc < 0 && errno == EINTR);
        for (size_t i = 0; i < count; ++i) fds[i].revents = rc > 0 ? all[i].revents : 0;
        lk.lock();
        polling_ = false;
        // The descriptor is written only under the lot's lock, and only after the permit
        // is set (unparkLocked): without a permit there is nothing to drain.
        uint64_t drained;
        while (permit_ && ::read(wakeFd_, &drained, sizeof drained) > 0) {
        }
    } else {
        while (!permit_) {
            NSTimeInterval wait = kNoDeadline;
            const NSTimeInterval now = Clock::now();
            if (now >= deadline) break;
            if (!VirtualTime::active()) wait = deadline - now;  // (3)
            if (!std::isinf(hostEnd)) {
                const NSTimeInterval left = hostEnd - hostNow();
                if (left <= 0) break;
                wait = std::min(wait, left);
            }
            if (std::isinf(wait)) {
                cv_.wait(lk);
            } else {
                cv_.wait_for(lk, std::chrono::duration<double>(wait));
            }
        }
    }

    parked_ = false;
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    if (l.parked == this) l.parked = next_;
    prev_ = next_ = nullptr;
    deadline_ = kNoDeadline;
    if (holdsIdle_) {
        holdsIdle_ = false;
        --l.idle;
    }
    if (!pollOnly) permit_ = false;
    lk.unlock();
    while (notifying_.load(std::memory_order_acquire) != 0) std::this_thread::yield();  // (5)
}

void ParkingLot::startThread(std::string name, std::function<void()> body) {
    {
        std::lock_guard lk(lot().m);
        ++lot().counted;  // busy from now on, before the thread even runs (2)
    }
    std::thread([name = std::move(name), body = std::move(body)]() mutable {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        tCounted = true;
        body();
        body = nullptr;  // let go of captures while still counted
        Lot& l = lot();
        std::lock_guard lk(l.m);
        tCounted = false;
        --l.counted;
        if (l.watcher) l.watcher->unparkLocked();
    }).detach();
}

bool ParkingLot::allIdle() {
    std::lock_guard lk(lot().m);
    return lot().idle >= lot().counted;
}

NSTimeInterval ParkingLot::earliestDeadline() {
    std::lock_guard lk(lot().m);
    NSTimeInterval earliest = kNoDeadline;
    for (Parker* p = lot().parked; p; p = p->next_) earliest = std::min(earliest, p->deadline_);
    return earliest;
}

void ParkingLot::wakeDue(NSTimeInterval now) {
    std::lock_guard lk(lot().m);
    for (Parker* p = lot().parked; p; p = p->next_) {
        if (p->deadline_ <= now) p->unparkLocked();
    }
}

void ParkingLot::wakeAllTimed() {
    std::lock_guard lk(lot().m);
    for (Parker* p = lot().parked; p; p = p->next_) {
        if (!std::isinf(p->deadline_)) p->unparkLocked();
    }
}

void ParkingLot::watch(Parker* watcher) {
    std::lock_guard lk(lot().m);
    lot().watcher = watcher;
}

bool ParkingLot::watchUnlessIdle(Parker* watcher) {
    std::lock_guard lk(lot().m);
    if (lot().idle >= lot().counted) return false;
    lot().watcher = watcher;
    return true;
}

void ParkingLot::enterOutsideWait() {
    Lot& l = lot();
    std::lock_guard lk(l.m);
    if (!tCounted || tOutsideWait) return;
    tOutsideWait = true;
    ++l.idle;
    if (l.watcher) l.watcher->unparkLocked();
}

void ParkingLot::leaveOutsideWait() {
    std::lock_guard lk(lot().m);
    if (!tOutsideWait) return;
    tOutsideWait = false;
    --lot().idle;
}

void Condition::wait(std::unique_lock<std::mutex>& lock, NSTimeInterval deadline) {
    Parker& self = Parker::current();
    self.prepare();
    waiters_.push_back(&self);
    lock.unlock();
    self.park(deadline);
    lock.lock();
    auto it = std::find(waiters_.begin(), waiters_.end(), &self);
    if (it != waiters_.end()) waiters_.erase(it);
}

void Condition::notifyOne() {
    if (waiters_.empty()) return;
    Parker* first = waiters_.front();
    waiters_.erase(waiters_.begin());
    first->unpark();
}

void Condition::notifyAll() {
    std::vector<Parker*> all;
    all.swap(waiters_);
    for (Parker* p : all) p->unpark();
}

VirtualTime& VirtualTime::shared() {
    static VirtualTime* vt = new VirtualTime;  // never destroyed: late readers stay safe
    return *vt;
}

bool VirtualTime::active() { return gVirtualActive.load(std::memory_order_acquire); }

NSTimeInterval VirtualTime::now() { return gVirtualNow.load(std::memory_order_acquire); }

NSTimeInterval VirtualTime::wallTime() {
    return gVirtualNow.load(std::memory_order_acquire) +
           gVirtualWallOffset.load(std::memory_order_acquire);
}

void VirtualTime::install(NSTimeInterval now, NSTimeInterval wallTime) {
    gVirtualNow.store(now, std::memory_order_release);
    gVirtualWallOffset.store(wallTime - now, std::memory_order_release);
    gVirtualActive.store(true, std::memory_order_release);
    Clock::setSource(this);
    ParkingLot::wakeAllTimed();
}

void VirtualTime::uninstall() {
    Clock::setSource(nullptr);
    gVirtualActive.store(false, std::memory_order_release);
    ParkingLot::wakeAllTimed();
}

void VirtualTime::advanceTo(NSTimeInterval t) {
    if (t <= gVirtualNow.load(std::memory_order_acquire)) return;
    gVirtualNow.store(t, std::memory_order_release);
    ParkingLot::wakeDue(t);
}

NSTimeInterval VirtualTime::settleLimit() const { return gSettleLimit.load(); }

void VirtualTime::setSettleLimit(NSTimeInterval seconds) { gSettleLimit.store(seconds); }

}  // namespace detail
