/*
 * Builds a text unique to each call from a random UUID, the process id and a counter.
 */
#include "platform/foundation/NSProcessInfo.h"

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "platform/foundation/NSUUID.h"

std::string NSProcessInfo::globallyUniqueString() {
    // Shared by all threads; the first call gets 0000000000000001.
    static std::atomic<uint64_t> counter{0};
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%d-%016" PRIX64, processIdentifier(), ++counter);
    return NSUUID().UUIDString() + tail;
}

int NSProcessInfo::processIdentifier() { return int(::getpid()); }
