#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

// One splash picture the server announced: where the picture is, when it may be shown and
// how often, and what has happened to it on this device. The same dictionary form is read
// from the server's "splashlist" and written to the saved list "splash.plist".
// A plain value; SplashManager guards the entries it keeps with its lock.
class SplashItem {
public:
    std::string splashId;         // "splashid"
    std::string imageUrl;         // "imageurl": the picture's address; empty when none
    double startTime = 0;         // "starttime": first moment to show, seconds since 1970
    double endTime = 0;           // "endtime": last moment to show
    bool finishDownload = false;  // "finishdownload": a download was attempted
    int64_t showTimes = 0;        // "showtimes": how often it may be shown
    int64_t hasShowTimes = 0;     // "hasshowtimes": how often it has been shown

    // An entry read from a dictionary; nullopt for anything that is not a dictionary.
    // Times: a text in the server's date form (QVDatetimeKit) or a number of seconds since
    // 1970; anything else gives 0. Counts: integers (numbers or numeric texts), absent 0.
    // "finishdownload": a boolean, absent NO. Ids and addresses: texts (a number id as its
    // digits); absent empty.
    static std::optional<SplashItem> initFromDic(const Value& dictionary);
    // All seven keys ("imageurl" only when there is an address): times as numbers of
    // seconds, counts as integers, "finishdownload" as a boolean.
    Value toDic() const;

    // It may be shown again: hasShowTimes < showTimes.
    bool needShow() const { return hasShowTimes < showTimes; }
    // Its time is over: now (seconds since 1970 on the kit's clock) > endTime.
    bool isExpirated() const;
    bool isExpiratedAt(NSTimeInterval now) const { return now > endTime; }
};
