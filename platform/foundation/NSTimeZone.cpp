#include "platform/foundation/NSTimeZone.h"

#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::mutex gDefaultMutex;
std::string gDefaultName = "Asia/Shanghai";

std::unique_ptr<icu::TimeZone> makeZone(const std::string& name) {
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

// The zone of the name, made once per thread while the name stays the same: callers ask
// one zone's offset again and again (every event a statistics library writes), and
// making an ICU zone costs far more than asking it.
const icu::TimeZone& cachedZone(const std::string& name) {
    thread_local std::string cachedName;
    thread_local std::unique_ptr<icu::TimeZone> zone;
    if (!zone || cachedName != name) {
        zone = makeZone(name);
        cachedName = name;
    }
    return *zone;
}

}  // namespace

std::optional<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name) {
    auto zone = makeZone(name);
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    return NSTimeZone(name);
}

NSTimeZone NSTimeZone::timeZoneForSecondsFromGMT(int seconds) {
    const int minutes = std::abs(seconds) / 60;
    char name[16];
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return NSTimeZone(name);
}

NSTimeZone NSTimeZone::defaultTimeZone() {
    std::lock_guard lock(gDefaultMutex);
    return NSTimeZone(gDefaultName);
}

void NSTimeZone::setDefaultTimeZone(const NSTimeZone& zone) {
    std::lock_guard lock(gDefaultMutex);
    gDefaultName = zone.name_;
}

int NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
    const icu::TimeZone& zone = cachedZone(name_);
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}
