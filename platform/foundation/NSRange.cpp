/*
 * Computes the overlap and the covering range of two ranges from their starts and exclusive ends.
 */
#include "platform/foundation/NSRange.h"

#include <algorithm>

NSRange NSIntersectionRange(NSRange a, NSRange b) {
    const NSUInteger start = std::max(a.location, b.location);
    const NSUInteger end = std::min(a.end(), b.end());
    // Touching ranges share nothing: {0, 5} and {5, 3} give {0, 0}.
    if (end <= start) return NSRange{0, 0};
    return NSRange{start, end - start};
}

NSRange NSUnionRange(NSRange a, NSRange b) {
    const NSUInteger start = std::min(a.location, b.location);
    const NSUInteger end = std::max(a.end(), b.end());
    return NSRange{start, end - start};
}
