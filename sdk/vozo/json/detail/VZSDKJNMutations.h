#pragma once

#include <cstdint>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"

namespace vzsdkjn {

// The mutation rules VZSDKJNArray and VZSDKJNDictionary share: a counter of 0 means
// immutable, and a mutating call on such a collection raises before anything else.
inline void requireMutableCollection(uint64_t mutations, const char* className,
                                     const char* selector) {
    if (mutations == 0)
        NSException::raise(
            NSInternalInconsistencyException,
            NSString::format("*** -[%s %s]: mutating method sent to immutable object", className,
                             selector));
}

// The counter after one more change: it skips 0, so a mutable collection never reads as
// immutable.
inline uint64_t nextMutation(uint64_t mutations) { return mutations + 1 == 0 ? 1 : mutations + 1; }

}  // namespace vzsdkjn
