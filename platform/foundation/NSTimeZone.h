#pragma once

#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"

// A time zone by its IANA name. A plain value.
//
// The device's zone is a fact of the simulated phone: the device layer sets it with
// setDefaultTimeZone at start-up; until then it is "Asia/Shanghai". The host's own
// zone is never read.
class NSTimeZone {
public:
    // A zone by IANA name ("Asia/Shanghai", "UTC"); nullopt for an unknown name.
    static std::optional<NSTimeZone> timeZoneWithName(const std::string& name);
    // A fixed offset east of GMT, named "GMT+0800" style.
    static NSTimeZone timeZoneForSecondsFromGMT(int seconds);
    static NSTimeZone defaultTimeZone();
    static NSTimeZone systemTimeZone() { return defaultTimeZone(); }
    static void setDefaultTimeZone(const NSTimeZone& zone);

    const std::string& name() const { return name_; }
    int secondsFromGMTForDate(const NSDate& date) const;

    bool operator==(const NSTimeZone&) const = default;

private:
    explicit NSTimeZone(std::string name) : name_(std::move(name)) {}
    std::string name_;
};
