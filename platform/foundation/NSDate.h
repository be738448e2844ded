#pragma once

#include <compare>

#include "platform/foundation/Clock.h"

// A point in time: seconds since 1970 (what the platform stores relative to 2001,
// here relative to 1970). A plain value.
struct NSDate {
    NSTimeInterval timeIntervalSince1970 = 0;

    // Now, from the kit's clock.
    static NSDate date() { return NSDate{Clock::wallTime()}; }
    static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
        return NSDate{Clock::wallTime() + seconds};
    }
    static NSDate dateWithTimeIntervalSince1970(NSTimeInterval seconds) { return NSDate{seconds}; }
    static NSDate distantFuture() { return NSDate{64092211200.0}; }  // year 4001
    static NSDate distantPast() { return NSDate{-62135769600.0}; }   // year 1

    NSDate dateByAddingTimeInterval(NSTimeInterval seconds) const {
        return NSDate{timeIntervalSince1970 + seconds};
    }
    NSTimeInterval timeIntervalSinceDate(const NSDate& other) const {
        return timeIntervalSince1970 - other.timeIntervalSince1970;
    }
    NSTimeInterval timeIntervalSinceNow() const {
        return timeIntervalSince1970 - Clock::wallTime();
    }

    auto operator<=>(const NSDate&) const = default;
};
