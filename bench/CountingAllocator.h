#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// Counts the allocations a benchmark program makes while counting is on. It replaces the
// global operator new and delete, so include it in the one source file of a benchmark
// program and in no other.

namespace bench {
inline std::atomic<bool> countingAllocations{false};
inline std::atomic<int64_t> allocations{0};
}  // namespace bench

[[gnu::noinline]] void* operator new(std::size_t size) {
    if (bench::countingAllocations.load(std::memory_order_relaxed))
        bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined into a delete expression, the free() would look mismatched.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
