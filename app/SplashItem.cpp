/*
 * Converts splash entries between dictionaries and SplashItem. Reading sends each field through a
 * check of its kind, so a malformed value falls back to a default instead of rejecting the entry;
 * toDic writes forms that initFromDic reads back.
 */
#include "app/SplashItem.h"

#include "app/QVDatetimeKit.h"
#include "platform/foundation/Clock.h"

namespace {

double timeFor(const Value& value) {
    if (value.isString()) {
        if (auto date = QVDatetimeKit::getDateFromString(value.asString()))
            return date->timeIntervalSince1970;
        // An unreadable date counts as 1970: as endTime it makes the entry expired at once, as
        // startTime it holds nothing back.
        return 0;
    }
    if (value.isInteger() || value.isReal()) return value.doubleValue();
    return 0;
}

std::string textFor(const Value& value) {
    if (value.isString()) return value.asString();
    if (value.isInteger() || value.isReal()) return value.stringValue();
    return {};
}

int64_t countFor(const Value& value) {
    return value.isString() || value.isNumber() ? value.integerValue() : 0;
}

}  // namespace

std::optional<SplashItem> SplashItem::initFromDic(const Value& dictionary) {
    if (!dictionary.isDictionary()) return std::nullopt;
    SplashItem item;
    item.splashId = textFor(dictionary["splashid"]);
    if (const Value& url = dictionary["imageurl"]; url.isString()) item.imageUrl = url.asString();
    item.startTime = timeFor(dictionary["starttime"]);
    item.endTime = timeFor(dictionary["endtime"]);
    item.finishDownload = dictionary["finishdownload"].boolValue(false);
    item.showTimes = countFor(dictionary["showtimes"]);
    // With "showtimes" 3 and this key absent, needShow() tests 0 < 3, so three showings remain.
    item.hasShowTimes = countFor(dictionary["hasshowtimes"]);
    return item;
}

Value SplashItem::toDic() const {
    Value dictionary = Value::dictionary({
        {"splashid", splashId},
        {"starttime", startTime},
        {"endtime", endTime},
        {"finishdownload", finishDownload},
        {"showtimes", showTimes},
        {"hasshowtimes", hasShowTimes},
    });
    // Without the key, initFromDic keeps imageUrl at its empty default.
    if (!imageUrl.empty()) dictionary.set("imageurl", imageUrl);
    return dictionary;
}

bool SplashItem::isExpirated() const { return isExpiratedAt(Clock::wallTime()); }
