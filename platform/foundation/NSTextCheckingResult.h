#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSURL.h"

// Kinds of text-checking result, as the platform numbers them (bits, so that a set of
// kinds is their union). Only the kinds this kit finds or makes are named.
using NSTextCheckingTypes = uint64_t;
enum NSTextCheckingType : uint64_t {
    NSTextCheckingTypeDate = 1ull << 3,
    NSTextCheckingTypeAddress = 1ull << 4,
    NSTextCheckingTypeLink = 1ull << 5,
    NSTextCheckingTypeRegularExpression = 1ull << 10,
    NSTextCheckingTypePhoneNumber = 1ull << 11,
};

// Keys of an address result's components.
using NSTextCheckingAddressComponents = std::map<std::string, std::string>;
inline constexpr const char* NSTextCheckingNameKey = "Name";
inline constexpr const char* NSTextCheckingOrganizationKey = "Organization";
inline constexpr const char* NSTextCheckingStreetKey = "Street";
inline constexpr const char* NSTextCheckingCityKey = "City";
inline constexpr const char* NSTextCheckingStateKey = "State";
inline constexpr const char* NSTextCheckingZIPKey = "ZIP";
inline constexpr const char* NSTextCheckingCountryKey = "Country";

// One finding in a text: a regular-expression match (the whole match and each capture
// group) or something a data detector found (a link, a phone number, a date, an
// address) with what it stands for. Ranges count UTF-16 units of the text. A plain value.
//
// The fields that do not belong to resultType stay empty.
struct NSTextCheckingResult {
    NSTextCheckingType resultType = NSTextCheckingTypeRegularExpression;
    NSRange range;
    // Regular expressions: ranges[0] == range, then each group; a group that took no
    // part in the match has location NSNotFound. Other kinds: just range.
    std::vector<NSRange> ranges;

    std::optional<NSURL> URL;                           // link
    std::string phoneNumber;                            // phone number, as written
    std::optional<NSDate> date;                         // date
    std::optional<NSTimeZone> timeZone;                 // date, when one is known
    double duration = 0;                                // date: seconds it lasts
    NSTextCheckingAddressComponents addressComponents;  // address

    size_t numberOfRanges() const { return ranges.size(); }
    NSRange rangeAtIndex(size_t index) const {
        return index < ranges.size() ? ranges[index] : NSRange{NSNotFound, 0};
    }

    static NSTextCheckingResult linkCheckingResultWithRange(NSRange range, NSURL url) {
        NSTextCheckingResult r = ofType(NSTextCheckingTypeLink, range);
        r.URL = std::move(url);
        return r;
    }
    static NSTextCheckingResult phoneNumberCheckingResultWithRange(NSRange range,
                                                                   std::string phoneNumber) {
        NSTextCheckingResult r = ofType(NSTextCheckingTypePhoneNumber, range);
        r.phoneNumber = std::move(phoneNumber);
        return r;
    }
    static NSTextCheckingResult dateCheckingResultWithRange(NSRange range, NSDate date) {
        NSTextCheckingResult r = ofType(NSTextCheckingTypeDate, range);
        r.date = date;
        return r;
    }
    static NSTextCheckingResult dateCheckingResultWithRange(NSRange range, NSDate date,
                                                            std::optional<NSTimeZone> timeZone,
                                                            double duration) {
        NSTextCheckingResult r = dateCheckingResultWithRange(range, date);
        r.timeZone = std::move(timeZone);
        r.duration = duration;
        return r;
    }
    static NSTextCheckingResult addressCheckingResultWithRange(
        NSRange range, NSTextCheckingAddressComponents components) {
        NSTextCheckingResult r = ofType(NSTextCheckingTypeAddress, range);
        r.addressComponents = std::move(components);
        return r;
    }

private:
    static NSTextCheckingResult ofType(NSTextCheckingType type, NSRange range) {
        NSTextCheckingResult r;
        r.resultType = type;
        r.range = range;
        r.ranges = {range};
        return r;
    }
};
