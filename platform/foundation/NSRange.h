#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

using NSUInteger = uint64_t;
using NSInteger = int64_t;

// The platform's "not found" index.
inline constexpr NSUInteger NSNotFound =
    static_cast<NSUInteger>(std::numeric_limits<NSInteger>::max());

// A range of indexes: over text these count UTF-16 units, over bytes they count bytes.
struct NSRange {
    NSUInteger location = 0;
    NSUInteger length = 0;

    NSUInteger end() const { return location + length; }
    bool contains(NSUInteger index) const { return index >= location && index < end(); }
    bool operator==(const NSRange&) const = default;
};

inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) {
    return NSRange{location, length};
}

// The Core Foundation form of a range, with signed location and length.
using CFIndex = int64_t;
struct CFRange {
    CFIndex location = 0;
    CFIndex length = 0;
    bool operator==(const CFRange&) const = default;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }
NSRange NSIntersectionRange(NSRange a, NSRange b);
NSRange NSUnionRange(NSRange a, NSRange b);
