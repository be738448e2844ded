#include "platform/foundation/NSScanner.h"

#include <climits>

#include "platform/foundation/NSString.h"

NSScanner::NSScanner(std::string_view text) : units_(NSString::toUTF16(text)) {}

std::string NSScanner::string() const { return NSString::fromUTF16(units_); }

void NSScanner::setScanLocation(NSUInteger location) {
    location_ = std::min<NSUInteger>(location, units_.size());
}

NSUInteger NSScanner::afterSkipped(NSUInteger from) const {
    NSUInteger i = from;
    // A surrogate is never a member of the sets a scanner skips: it stops the skip.
    while (i < units_.size() && skipped_.characterIsMember(units_[i])) ++i;
    return i;
}

bool NSScanner::scanInt(int* out) {
    NSUInteger i = afterSkipped(location_);
    bool negative = false;
    if (i < units_.size() && (units_[i] == u'+' || units_[i] == u'-')) {
        negative = units_[i] == u'-';
        ++i;
    }
    const NSUInteger digitsStart = i;
    // Accumulated as a magnitude, saturating at the limit of the sign.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    int64_t magnitude = 0;
    while (i < units_.size() && units_[i] >= u'0' && units_[i] <= u'9') {
        magnitude = std::min<int64_t>(magnitude * 10 + (units_[i] - u'0'), limit);
        ++i;
    }
    if (i == digitsStart) return false;
    location_ = i;
    if (out) *out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

bool NSScanner::isAtEnd() const { return afterSkipped(location_) >= units_.size(); }
