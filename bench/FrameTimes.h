#pragma once
// The tail of a frame benchmark. Google Benchmark reports the mean time of an iteration; a
// frame that is late now and then shows only in the tail, so each frame benchmark times its
// frames here and reports their median, 95th percentile and maximum (counters median_ms,
// p95_ms and max_ms, in milliseconds of wall time). Work outside frame() (preparing the next frame
// with the timer paused) is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

class FrameTimes {
public:
    // Runs one frame and keeps its wall time.
    template <typename Frame>
    void time(Frame&& frame) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        frames_.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }

    // The frame time that share (0 to 1) of the frames took at most; 0 without frames.
    double percentile(double share) const {
        if (frames_.empty()) return 0;
        std::vector<double> sorted = frames_;
        const auto at = static_cast<size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at),
                         sorted.end());
        return sorted[at];
    }

    // Sets the counters median_ms, p95_ms and max_ms of the benchmark's run.
    void report(benchmark::State& state) const {
        state.counters["median_ms"] = percentile(0.5);
        state.counters["p95_ms"] = percentile(0.95);
        state.counters["max_ms"] = percentile(1);
    }

    size_t count() const { return frames_.size(); }

private:
    std::vector<double> frames_;
};
