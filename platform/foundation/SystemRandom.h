#pragma once

#include <cstdint>
#include <functional>

// The system's random numbers, the platform's arc4random and arc4random_uniform, from the C
// library's generator. Tests put a deterministic source in its place (setSource); every
// number then comes from it.
// Thread: safe from any thread.
class SystemRandom {
public:
    using Source = std::function<uint32_t()>;

    // A uniformly distributed 32-bit number.
    static uint32_t arc4random();
    // A uniformly distributed number below upperBound (no modulo bias); 0 for a bound
    // below 2.
    static uint32_t arc4random_uniform(uint32_t upperBound);

    // For tests: numbers come from source from now on; an empty source goes back to the
    // system's generator.
    static void setSource(Source source);
};
