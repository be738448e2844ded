// One 60 Hz frame of 1,000 "scaleXY" springs on layers: the animator steps each spring
// (about 17 solver steps of a millisecond), writes the layer's transform through the
// property (split, change, rebuild) and calls back. Goal: under 4 ms, half a 120 Hz frame.
// A counting allocator checks that the solver's steps allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "anim/MOAnimator.h"
#include "anim/MOSpringAnimation.h"
#include "anim/NSObject+MO.h"
#include "bench/CountingAllocator.h"
#include "bench/FrameTimes.h"
#include "platform/uikit/CALayer.h"

using bench::allocations;
using bench::countingAllocations;

namespace {

constexpr int kSprings = 1000;
constexpr double kFrame = 1.0 / 60;

void BM_ThousandSpringsOneFrame(benchmark::State& state) {
    MOAnimator::resetSharedAnimator();
    const auto animator = MOAnimator::sharedAnimator();
    std::vector<std::shared_ptr<CALayer>> layers;
    for (int i = 0; i < kSprings; ++i) {
        auto layer = CALayer::layer();
        // Swings between 0.6 and 1 for good, so every frame has all of them moving.
        auto spring = MOSpringAnimation::animationWithPropertyNamed("scaleXY");
        spring->setSpringBounciness(20);
        spring->setSpringSpeed(12);
        spring->setFromValue(NSValue(CGPoint{0.6, 0.6}));
        spring->setToValue(NSValue(CGPoint{1, 1}));
        spring->setAutoreverses(true);
        spring->setRepeatForever(true);
        mo_addAnimation(layer, spring, "BouncingAni");
        layers.push_back(std::move(layer));
    }
    double time = 1000;
    animator->renderTime(time);  // the start frame
    int64_t frameAllocations = 0;
    FrameTimes frames;
    for (auto _ : state) {
        time += kFrame;
        allocations = 0;
        frames.time([&] {
            countingAllocations = true;
            animator->renderTime(time);
            countingAllocations = false;
        });
        frameAllocations += allocations.load();
    }
    frames.report(state);
    state.counters["allocations_per_frame"] =
        static_cast<double>(frameAllocations) / static_cast<double>(state.iterations());
    MOAnimator::resetSharedAnimator();
}
BENCHMARK(BM_ThousandSpringsOneFrame)->Unit(benchmark::kMillisecond);

// The solver alone, one frame's worth of steps for one spring, with allocations counted.
void BM_SolverFrame(benchmark::State& state) {
    MOSpringAnimation::Solver solver;
    MOSpringAnimation::convertBounciness(20, 12, &solver.tension, &solver.friction, &solver.mass);
    MO::SolverState<MO::Vector4<double>> s{{{0.4, 0.4, 0, 0}}, {}};
    double t = 0;
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state) {
        solver.advance(s, t, kFrame);
        t += kFrame;
        if (solver.hasConverged()) s = {{{0.4, 0.4, 0, 0}}, {}};
        benchmark::DoNotOptimize(s);
    }
    countingAllocations = false;
    state.counters["allocations"] = static_cast<double>(allocations.load());
}
BENCHMARK(BM_SolverFrame);

}  // namespace

BENCHMARK_MAIN();
