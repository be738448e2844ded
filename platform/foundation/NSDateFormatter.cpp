/*
 * Turns dates into text and back through an ICU formatter that is built on first use and kept
 * until a setter drops it. Setters, getters and conversions take the mutex; conversions then reach
 * the formatter through one helper, which also applies the zone. ICU counts milliseconds and
 * NSDate seconds, so both directions convert.
 */
#include "platform/foundation/NSDateFormatter.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>

struct NSDateFormatter::IcuFormat {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

NSDateFormatter::NSDateFormatter() = default;
NSDateFormatter::NSDateFormatter(std::string dateFormat) : format_(std::move(dateFormat)) {}
// Defined here, where IcuFormat is complete, because the unique_ptr member must be able to delete
// it.
NSDateFormatter::~NSDateFormatter() = default;

void NSDateFormatter::setDateFormat(std::string format) {
    std::lock_guard lock(mutex_);
    format_ = std::move(format);
    icu_.reset();
}

std::string NSDateFormatter::dateFormat() const {
    std::lock_guard lock(mutex_);
    return format_;
}

void NSDateFormatter::setTimeZone(const NSTimeZone& zone) {
    std::lock_guard lock(mutex_);
    zone_ = zone;
    icu_.reset();
}

NSTimeZone NSDateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    return zone_ ? *zone_ : NSTimeZone::defaultTimeZone();
}

void NSDateFormatter::setLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(mutex_);
    locale_ = std::move(identifier);
    icu_.reset();
}

// The caller must keep mutex_ held while it uses the returned reference, since a setter destroys
// the object behind it.
NSDateFormatter::IcuFormat& NSDateFormatter::formatterLocked() const {
    if (!icu_) {
        icu_ = std::make_unique<IcuFormat>();
        UErrorCode status = U_ZERO_ERROR;
        icu_->format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8(format_), icu::Locale(locale_.c_str()), status);
        if (U_FAILURE(status)) {
            // An unusable pattern formats as empty text and parses nothing.
            status = U_ZERO_ERROR;
            icu_->format = std::make_unique<icu::SimpleDateFormat>(
                icu::UnicodeString(), icu::Locale(locale_.c_str()), status);
        }
        // Strict parsing rejects 30 February instead of rolling it over into March.
        icu_->format->setLenient(false);
    }
    // The device's zone can change between uses, so it is applied each time.
    const std::string zone = zone_ ? zone_->name() : NSTimeZone::defaultTimeZone().name();
    icu_->format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    return *icu_;
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    std::lock_guard lock(mutex_);
    icu::UnicodeString out;
    // Rounds down, also before 1970: -0.0005 s is -0.5 ms and becomes -1, not 0.
    formatterLocked().format->format(std::floor(date.timeIntervalSince1970 * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
    std::lock_guard lock(mutex_);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    const UDate d = formatterLocked().format->parse(input, pos);
    // Parsing can stop early without an error, so the end position counts too: "2024-05-01x" under
    // "yyyy-MM-dd" stops at 10 of 11 and gives nullopt.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    return NSDate{d / 1000.0};
}
