/*
 * Keeps a count of open operations per thread and queue in the thread's own dictionary. Add raises
 * it and End lowers it, so the two must be called in pairs on the same thread and queue.
 */
#include <cstdint>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "sdk/vozo/db/NSThread+VZSDKSLDDispatchSync.h"

std::string vzsdksld_operationCountKeyForDispatchQueue(NSThread&, const DispatchQueue& queue) {
    // Cut to 32 bits to match %i; the address separates queues that share a label.
    const auto address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&queue));
    return NSString::format("com.vedi.thread_dispatch_count.%s_%i", queue.label().c_str(), address);
}

long vzsdksld_operationCountOfQueue(NSThread& thread, const DispatchQueue& queue) {
    const Value* count =
        thread.threadDictionary().find(vzsdksld_operationCountKeyForDispatchQueue(thread, queue));
    // A missing entry reads as 0, so the first Add stores 1.
    return count ? static_cast<long>(count->integerValue()) : 0;
}

void vzsdksld_operationAddOfQueue(NSThread& thread, const DispatchQueue& queue) {
    const long count = vzsdksld_operationCountOfQueue(thread, queue);
    thread.threadDictionary().set(vzsdksld_operationCountKeyForDispatchQueue(thread, queue),
                                  Value(count + 1));
}

void vzsdksld_operationEndOfQueue(NSThread& thread, const DispatchQueue& queue) {
    const long count = vzsdksld_operationCountOfQueue(thread, queue);
    // Without a matching Add the count stays at 0 instead of becoming -1.
    thread.threadDictionary().set(vzsdksld_operationCountKeyForDispatchQueue(thread, queue),
                                  Value(count > 0 ? count - 1 : 0));
}
