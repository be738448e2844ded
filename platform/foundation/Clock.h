#pragma once

#include <atomic>

using NSTimeInterval = double;

// Where time comes from. Every delay, time-out and "now" in the project reads
// Clock; nothing else reads the host's clocks.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual NSTimeInterval now() = 0;
    // Seconds since 1970.
    virtual NSTimeInterval wallTime() = 0;
};

class Clock {
public:
    // Monotonic seconds (what CACurrentMediaTime answers).
    static NSTimeInterval now() { return source().now(); }
    // Seconds since 1970.
    static NSTimeInterval wallTime() { return source().wallTime(); }

    // Replaces the time source (tests install a virtual one); nullptr restores the
    // host clock. The caller keeps the source alive while it is installed.
    static void setSource(ClockSource* source) {
        installed_.store(source, std::memory_order_release);
    }
    static bool isVirtual() { return installed_.load(std::memory_order_acquire) != nullptr; }

private:
    static ClockSource& source() {
        ClockSource* s = installed_.load(std::memory_order_acquire);
        return s ? *s : hostSource();
    }
    static ClockSource& hostSource();
    static inline std::atomic<ClockSource*> installed_{nullptr};
};
