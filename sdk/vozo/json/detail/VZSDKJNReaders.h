#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/NSError.h"
#include "sdk/vozo/json/VZSDKJNObject.h"

namespace vzsdkjn {

class TokenCache;

// The decoder's own scanner: reads the whole grammar with every option and decides
// every input, accepting it (the root) or reporting the first error with its index and
// line (nil root, *error set when error is given).
VZSDKJNObject scanDocument(const char* bytes, size_t length, uint64_t options,
                           bool mutableContainers, TokenCache& cache, NSError* error);

// The strict reading through simdjson. True when it built the tree into root; false
// when the input is not one it can decide the way the scanner would (simdjson refused
// it, or accepted something the scanner refuses or reads differently), and the
// scanner must read it instead.
// Small inputs use a simdjson parser of the thread's own; inputs of 8 MB and more share
// one parser that the process keeps (up to 32 MB of input) and lets go of on
// UIApplicationDidReceiveMemoryWarningNotification.
bool readWithSimdjson(const char* bytes, size_t length, bool mutableContainers, TokenCache& cache,
                      VZSDKJNObject& root);

// The input capacity of the kept parser for large inputs, 0 when none is kept (for tests).
size_t keptLargeParserCapacity();

}  // namespace vzsdkjn
