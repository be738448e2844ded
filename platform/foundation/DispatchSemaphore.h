#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace detail {
class Parker;
}

// A counting semaphore (the platform's dispatch semaphore). Waiters are served first come,
// first served. Thread: any thread. Time: wait's time-out is on the kit's clock.
class DispatchSemaphore {
public:
    static std::shared_ptr<DispatchSemaphore> create(long value) {
        return std::make_shared<DispatchSemaphore>(value);
    }
    explicit DispatchSemaphore(long value) : value_(value) {}

    // Adds one; answers whether that woke a waiter.
    bool signal();
    // Takes one, waiting up to timeout seconds; answers whether it took one.
    bool wait(NSTimeInterval timeout = DISPATCH_TIME_FOREVER);

private:
    struct Waiter {
        detail::Parker* parker;
        bool granted = false;
    };
    std::mutex m_;
    long value_;
    std::deque<Waiter*> waiters_;
};
