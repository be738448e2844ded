/*
 * Signals hand their count straight to the oldest parked waiter and bank it in value_ only when
 * nobody waits.
 */
#include "platform/foundation/DispatchSemaphore.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/detail/Parking.h"

bool DispatchSemaphore::signal() {
    std::lock_guard lk(m_);
    if (waiters_.empty()) {
        ++value_;
        return false;
    }
    Waiter* first = waiters_.front();  // the count goes straight to the oldest waiter
    waiters_.pop_front();
    first->granted = true;
    first->parker->unpark();
    return true;
}

bool DispatchSemaphore::wait(NSTimeInterval timeout) {
    const NSTimeInterval deadline =
        std::isinf(timeout) ? detail::kNoDeadline : Clock::now() + timeout;
    std::unique_lock lk(m_);
    if (value_ > 0 && waiters_.empty()) {
        --value_;
        return true;
    }
    detail::Parker& self = detail::Parker::current();
    Waiter waiter{&self};
    self.prepare();
    waiters_.push_back(&waiter);
    // Testing granted before the deadline lets a grant win over a time-out; with timeout 0 and no
    // count, the first pass returns false without parking.
    while (!waiter.granted) {
        if (Clock::now() >= deadline) {
            // The waiter lives in this stack frame, so signal() must not find it queued after the
            // return.
            std::erase(waiters_, &waiter);
            return false;
        }
        lk.unlock();
        self.park(deadline);
        lk.lock();
        if (!waiter.granted) self.prepare();
    }
    return true;
}
