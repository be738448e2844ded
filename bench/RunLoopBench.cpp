// The cost of the main run loop's basic services. Goal: microseconds, not milliseconds,
// for an empty dispatch_async round trip to the main queue and for a timer fire.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/VirtualClock.h"

namespace {

// From the main thread to the main queue and back through one turn of the main loop.
void BM_MainQueueAsyncRoundTrip(benchmark::State& state) {
    auto main = DispatchQueue::main();
    auto loop = NSRunLoop::mainRunLoop();
    bool ran = false;
    for (auto _ : state) {
        ran = false;
        main->async([&ran] { ran = true; });
        while (!ran) loop->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    }
}
BENCHMARK(BM_MainQueueAsyncRoundTrip);

// A worker's block posts to the main queue while the main loop waits for it: two
// thread hand-offs and two wake-ups.
void BM_WorkerToMainQueueRoundTrip(benchmark::State& state) {
    auto main = DispatchQueue::main();
    auto global = DispatchQueue::global();
    auto loop = NSRunLoop::mainRunLoop();
    std::atomic<bool> ran{false};
    for (auto _ : state) {
        ran = false;
        global->async([&] { main->async([&] { ran = true; }); });
        loop->runUntil([&] { return ran.load(); });
    }
}
BENCHMARK(BM_WorkerToMainQueueRoundTrip)->UseRealTime();

// A timer that is due fires in one turn of the main loop.
void BM_TimerFire(benchmark::State& state) {
    auto loop = NSRunLoop::mainRunLoop();
    int64_t fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1000, true, [&](const auto&) { ++fires; });
    for (auto _ : state) {
        timer->setFireTime(Clock::now());
        loop->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    }
    timer->invalidate();
    state.counters["fires"] = double(fires);
}
BENCHMARK(BM_TimerFire);

// What a test pays per timer period: one step of virtual time, settling included.
void BM_VirtualTimeStepWithTimer(benchmark::State& state) {
    VirtualClock clock;
    int64_t fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [&](const auto&) { ++fires; });
    for (auto _ : state) clock.advanceBy(1);
    timer->invalidate();
    state.counters["fires"] = double(fires);
}
BENCHMARK(BM_VirtualTimeStepWithTimer);

}  // namespace

BENCHMARK_MAIN();
