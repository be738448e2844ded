/*
 * Builds a plain and a recursive lock from a mutex, a condition and an owner field. m_ guards only
 * the bookkeeping and is not kept while the lock itself is held, so other threads can still try,
 * wait or read the name. Untimed and timed locking share acquire and differ only in the deadline
 * they pass; unlock clears the owner and wakes one waiter.
 */
#include "platform/foundation/NSLock.h"

#include <cassert>

namespace {
// Turns a date into a reading of Clock: with the clock at 100 and a limit 5 seconds off, the
// deadline is 105. A past date still gets a free lock, but fails at once on a held one.
NSTimeInterval deadlineFor(NSDate limit) {
    if (limit >= NSDate::distantFuture()) return detail::kNoDeadline;
    return Clock::now() + limit.timeIntervalSinceNow();
}
}  // namespace

// ---- NSLock ----

bool NSLock::acquire(NSTimeInterval deadline) {
    std::unique_lock lk(m_);
    // Tested again after each wake, because another thread may take the lock through tryLock
    // first.
    while (locked_) {
        if (Clock::now() >= deadline) return false;
        released_.wait(lk, deadline);
    }
    locked_ = true;
    owner_ = std::this_thread::get_id();
    return true;
}

void NSLock::lock() { acquire(detail::kNoDeadline); }

bool NSLock::tryLock() {
    std::lock_guard lk(m_);
    if (locked_) return false;
    locked_ = true;
    owner_ = std::this_thread::get_id();
    return true;
}

bool NSLock::lockBeforeDate(NSDate limit) { return acquire(deadlineFor(limit)); }

void NSLock::unlock() {
    std::lock_guard lk(m_);
    assert(locked_ && owner_ == std::this_thread::get_id() &&
           "unlock by a thread that does not hold the lock");
    if (!locked_ || owner_ != std::this_thread::get_id()) return;
    locked_ = false;
    owner_ = {};
    released_.notifyOne();
}

std::string NSLock::name() const {
    std::lock_guard lk(m_);
    return name_;
}

void NSLock::setName(std::string name) {
    std::lock_guard lk(m_);
    name_ = std::move(name);
}

// ---- NSRecursiveLock ----

bool NSRecursiveLock::acquire(NSTimeInterval deadline) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(m_);
    while (depth_ > 0 && owner_ != me) {
        if (Clock::now() >= deadline) return false;
        released_.wait(lk, deadline);
    }
    owner_ = me;
    ++depth_;
    return true;
}

void NSRecursiveLock::lock() { acquire(detail::kNoDeadline); }

bool NSRecursiveLock::tryLock() {
    std::lock_guard lk(m_);
    if (depth_ > 0 && owner_ != std::this_thread::get_id()) return false;
    owner_ = std::this_thread::get_id();
    ++depth_;
    return true;
}

bool NSRecursiveLock::lockBeforeDate(NSDate limit) { return acquire(deadlineFor(limit)); }

void NSRecursiveLock::unlock() {
    std::lock_guard lk(m_);
    assert(depth_ > 0 && owner_ == std::this_thread::get_id() &&
           "unlock by a thread that does not hold the lock");
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    // After two locks the first unlock leaves depth_ at 1 and keeps the owner; the second frees
    // the lock.
    if (--depth_ == 0) {
        owner_ = {};
        released_.notifyOne();
    }
}

std::string NSRecursiveLock::name() const {
    std::lock_guard lk(m_);
    return name_;
}

void NSRecursiveLock::setName(std::string name) {
    std::lock_guard lk(m_);
    name_ = std::move(name);
}
