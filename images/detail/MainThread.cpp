/*
 * Lets image code hand blocks to the main thread and build the error for a nil URL.
 */
#include "images/detail/MainThread.h"

#include "images/WIWebImageOperation.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSThread.h"

namespace wi_detail {
void runOnMainThread(std::function<void()> block) {
    // Here block has finished when the call returns; from other threads it may not have started.
    if (NSThread::isMainThread())
        block();
    else
        DispatchQueue::main()->async(std::move(block));
}

NSError nilURLError() {
    return NSError::withDescription(WIWebImageErrorDomain, WIWebImageErrorNilURL,
                                    "Trying to load a nil url");
}
}  // namespace wi_detail
