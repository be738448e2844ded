#include "platform/foundation/SystemRandom.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex systemRandomMutex;
SystemRandom::Source& systemRandomSource() {
    static SystemRandom::Source source;
    return source;
}

}  // namespace

uint32_t SystemRandom::arc4random() {
    {
        std::lock_guard lock(systemRandomMutex);
        if (const auto& source = systemRandomSource()) return source();
    }
    return ::arc4random();
}

// Rejection sampling, as the platform does: numbers below 2^32 mod bound would make the
// low results likelier, so they are drawn again.
uint32_t SystemRandom::arc4random_uniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    const uint32_t floor = (0u - upperBound) % upperBound;  // 2^32 mod upperBound
    for (;;) {
        const uint32_t r = arc4random();
        if (r >= floor) return r % upperBound;
    }
}

void SystemRandom::setSource(Source source) {
    std::lock_guard lock(systemRandomMutex);
    systemRandomSource() = std::move(source);
}
