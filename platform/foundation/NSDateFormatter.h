#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSTimeZone.h"

// Formats and parses dates with the platform's (Unicode) patterns, such as
// "yyyy-MM-dd HH:mm:ss". The zone is the device's unless one is set; the locale is
// "en_US_POSIX" unless one is set, so fixed patterns give fixed text.
// Thread: any; one formatter may be shared between threads.
class NSDateFormatter {
public:
    NSDateFormatter();
    explicit NSDateFormatter(std::string dateFormat);
    ~NSDateFormatter();
    NSDateFormatter(const NSDateFormatter&) = delete;
    NSDateFormatter& operator=(const NSDateFormatter&) = delete;

    void setDateFormat(std::string format);
    std::string dateFormat() const;
    void setTimeZone(const NSTimeZone& zone);
    NSTimeZone timeZone() const;
    void setLocaleIdentifier(std::string identifier);

    std::string stringFromDate(const NSDate& date) const;
    // The date the whole string names, or nullopt when it does not match the pattern.
    std::optional<NSDate> dateFromString(const std::string& text) const;

private:
    struct IcuFormat;
    IcuFormat& formatterLocked() const;  // mutex_ held

    mutable std::mutex mutex_;
    std::string format_;
    std::optional<NSTimeZone> zone_;  // none: the device's zone at each use
    std::string locale_ = "en_US_POSIX";
    mutable std::unique_ptr<IcuFormat> icu_;  // rebuilt after a setter
};
