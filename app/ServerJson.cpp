/*
 * Both integer() and date() parse what text() returns, so null, arrays and dictionaries reach
 * their parsers as an empty string.
 */
#include "app/ServerJson.h"

#include "app/QVDatetimeKit.h"
#include "app/QVStringKit.h"

std::string ServerJson::text(const Value& value) {
    if (value.isArray() || value.isDictionary() || value.isNull()) return {};
    return value.stringValue();
}

int32_t ServerJson::integer(const Value& value) {
    return QVStringKit::getIntFromString(text(value), 0);
}

std::optional<NSDate> ServerJson::date(const Value& value) {
    return QVDatetimeKit::getDateFromString(text(value));
}
