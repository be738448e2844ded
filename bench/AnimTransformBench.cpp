// What one frame's write of a layer's "scaleXY" costs: the property's write block splits
// the layer's transform into components, changes the two scales, builds the matrix again
// and sets it. Measured over 10^6 writes beside a bare CATransform3D concatenation in the
// same run. Goal: a write costs at most 20 bare concatenations and allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "anim/MOAnimatableProperty.h"
#include "bench/CountingAllocator.h"
#include "platform/uikit/CALayer.h"

using bench::allocations;
using bench::countingAllocations;

namespace {

constexpr int64_t kWrites = 1'000'000;

void BM_ScaleXYWrite(benchmark::State& state) {
    // A layer outside any tree and without a delegate runs no implicit action.
    auto layer = CALayer::layer();
    layer->setTransform(CATransform3D::makeRotation(0.3, 0, 0, 1).translate(10, 20, 0));
    const MOObject target(layer);
    const auto& write = MOAnimatableProperty::propertyWithName("scaleXY")->writeBlock();
    CGFloat values[4] = {1, 1, 0, 0};
    int64_t step = 0;
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state) {
        values[0] = values[1] =
            1 + static_cast<CGFloat>(step++ % 100) / 100;  // a new value each time
        write(target, values);
    }
    countingAllocations = false;
    benchmark::DoNotOptimize(layer->transform());
    state.counters["allocations_per_write"] =
        static_cast<double>(allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScaleXYWrite)->Iterations(kWrites);

// For comparison, and as a check of the counting: a colour write makes a new colour each time.
void BM_BackgroundColorWrite(benchmark::State& state) {
    auto layer = CALayer::layer();
    const MOObject target(layer);
    const auto& write = MOAnimatableProperty::propertyWithName("backgroundColor")->writeBlock();
    CGFloat values[4] = {0, 0.5, 1, 1};
    int64_t step = 0;
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state) {
        values[0] = static_cast<CGFloat>(step++ % 100) / 100;
        write(target, values);
    }
    countingAllocations = false;
    state.counters["allocations_per_write"] =
        static_cast<double>(allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BackgroundColorWrite);

void BM_BareConcat(benchmark::State& state) {
    CATransform3D a = CATransform3D::makeRotation(0.3, 0, 0, 1).translate(10, 20, 0);
    const CATransform3D b = CATransform3D::makeScale(1.0000001, 0.9999999, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b);
        a = a.concat(b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_BareConcat)->Iterations(kWrites);

// Prints the usual table, then the cost of a write in concatenations.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            realTime_[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTime_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const char* write = "BM_ScaleXYWrite/iterations:1000000";
        const char* concat = "BM_BareConcat/iterations:1000000";
        if (cpuTime_[concat] > 0 && realTime_[concat] > 0)
            std::printf(
                "one scaleXY write = %.1f bare concatenations by CPU time, %.1f by real "
                "time (goal: at most 20)\n",
                cpuTime_[write] / cpuTime_[concat], realTime_[write] / realTime_[concat]);
    }

private:
    std::map<std::string, double> realTime_, cpuTime_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
