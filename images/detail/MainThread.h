#pragma once

#include <functional>

#include "platform/foundation/NSError.h"

namespace wi_detail {
// Runs block now on the main thread, else queues it on the main queue without waiting.
void runOnMainThread(std::function<void()> block);
// WIWebImageErrorDomain -1 "Trying to load a nil url".
NSError nilURLError();
}  // namespace wi_detail
