#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRegularExpression.h"
#include "platform/foundation/NSTextCheckingResult.h"

// Finds links, phone numbers, dates and addresses in text (the platform's
// NSDataDetector), by patterns rather than by the platform's trained grammars. What it
// finds, kind by kind:
//  - Links (NSTextCheckingTypeLink): URLs with an http, https or ftp scheme; host names
//    starting "www." (given an "http://" URL); e-mail addresses (given a "mailto:" URL);
//    bare host names under com, net, org, edu, gov, cn, io, info, me or co (given an
//    "http://" URL). Only ASCII URL characters belong to a link, so one written straight
//    into Chinese text ends where the Chinese starts. Closing punctuation at the end
//    (".", ",", ";", ":", "!", "?", quotes, an unmatched ")" or "]") is left out.
//  - Phone numbers (NSTextCheckingTypePhoneNumber): 7 to 15 digits, optionally led by
//    "+" and a country code and an area code in brackets, in groups split by single
//    spaces or hyphens ("138 0013 8000", "+86 10-6275-1234", "(010) 6275 1234"). The
//    number is given as written.
//  - Dates (NSTextCheckingTypeDate): "2024-05-01", "2024/5/1", "2024.05.01",
//    "2024年5月1日" (the year may be left out: this year, by the kit's clock), "May 1,
//    2024", "1 May 2024", each optionally followed by a time ("14:30", "14:30:05",
//    "2:30 pm", "下午3点", "下午3点半", "15点20分"). The date is in the device's time
//    zone; a day without a time stands for noon of that day. No time zone or duration
//    is set. Impossible days (30 February) are not dates.
//  - Addresses (NSTextCheckingTypeAddress): the US form "1 Infinite Loop, Cupertino,
//    CA 95014" (Street, City, State, ZIP) and Chinese addresses that name a city
//    ("…市") or a province ("…省", "…自治区") and end with a street and a house number
//    ("北京市海淀区中关村大街27号": City, and State for a province; the district,
//    street and number are the Street). A Chinese address must stand apart from Chinese
//    text before it (at the start, or after a space, punctuation or a colon), since
//    nothing else tells where the city's name begins.
// What it does not find: relative dates and weekdays ("明天", "next Monday"), times
// without a day, durations and time ranges; links with other schemes, bare host names
// under other domains, and Chinese or other non-ASCII host names; phone numbers written
// with letters or dots; addresses in other forms, without a house number, or run into
// Chinese text.
//
// When findings overlap, links win over dates, dates over addresses and addresses over
// phone numbers; the rest come in the order of the text. Immutable: one detector may be
// shared by threads.
class NSDataDetector {
public:
    // The kinds are a union of the four above. nullptr (and an NSCocoaErrorDomain
    // NSFormattingError) when checkingTypes holds none of them or any other kind.
    static std::shared_ptr<NSDataDetector> dataDetectorWithTypes(NSTextCheckingTypes checkingTypes,
                                                                 NSError* error = nullptr);

    NSTextCheckingTypes checkingTypes() const { return types_; }

    // Findings inside range (clamped to the text; {0, NSNotFound} means all of it), in
    // the order of the text. No matching option changes what is found.
    std::vector<NSTextCheckingResult> matchesInString(std::string_view text, unsigned options,
                                                      NSRange range) const;
    size_t numberOfMatchesInString(std::string_view text, unsigned options, NSRange range) const {
        return matchesInString(text, options, range).size();
    }
    std::optional<NSTextCheckingResult> firstMatchInString(std::string_view text, unsigned options,
                                                           NSRange range) const;

    ~NSDataDetector();
    NSDataDetector(const NSDataDetector&) = delete;
    NSDataDetector& operator=(const NSDataDetector&) = delete;

private:
    struct Patterns;
    NSDataDetector(NSTextCheckingTypes types, std::shared_ptr<const Patterns> patterns);

    NSTextCheckingTypes types_;
    std::shared_ptr<const Patterns> patterns_;
};
