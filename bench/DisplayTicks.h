#pragma once
// A display's ticks in real time, for frame benchmarks that pace their frames as a screen
// would: main-thread work that arrives between frames waits for the next tick, as it would
// behind the display.
#include <chrono>
#include <thread>

class DisplayTicks {
public:
    using Clock = std::chrono::steady_clock;

    explicit DisplayTicks(double secondsPerTick)
        : tick_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(secondsPerTick))) {}

    // Counts the ticks from from.
    void restartAt(Clock::time_point from) { next_ = from; }
    // Waits for the next tick; a frame that overran it moves the ticks on.
    void wait() {
        next_ += tick_;
        const auto now = Clock::now();
        if (next_ > now)
            std::this_thread::sleep_until(next_);
        else
            next_ = now;
    }

private:
    Clock::duration tick_;
    Clock::time_point next_ = Clock::now();
};
