#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/detail/Parking.h"

// A mutual-exclusion lock (the platform's NSLock). Unlocking from a thread that does not
// hold the lock is our own bug: it asserts in debug builds and is ignored otherwise.
// Time: lockBeforeDate's limit is on the kit's clock (VirtualClock.h).
class NSLock {
public:
    void lock();
    bool tryLock();
    // Waits for the lock until the date; answers whether it got it.
    bool lockBeforeDate(NSDate limit);
    void unlock();

    std::string name() const;
    void setName(std::string name);

private:
    bool acquire(NSTimeInterval deadline);
    mutable std::mutex m_;
    detail::Condition released_;
    bool locked_ = false;
    std::thread::id owner_;
    std::string name_;
};

// A lock the holding thread may take again; it is free once unlocked as often as locked
// (the platform's NSRecursiveLock).
class NSRecursiveLock {
public:
    void lock();
    bool tryLock();
    bool lockBeforeDate(NSDate limit);
    void unlock();

    std::string name() const;
    void setName(std::string name);

private:
    bool acquire(NSTimeInterval deadline);
    mutable std::mutex m_;
    detail::Condition released_;
    int depth_ = 0;
    std::thread::id owner_;
    std::string name_;
};
