#pragma once
// A benchmark program's main for side-by-side figures: the program's benchmarks run in
// several repetitions in random order, so that the ratio between two of them comes from
// one run under the same machine load. Flags given on the command line win.
#include <benchmark/benchmark.h>

#include <vector>

// The body of that main, for a program whose own main does something first.
inline int veskInterleavedBenchmarkMain(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=6";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {interleave, repetitions, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#define VESK_BENCHMARK_INTERLEAVED_MAIN() \
    int main(int argc, char** argv) { return veskInterleavedBenchmarkMain(argc, argv); }
