#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

// Typed reads of the dictionaries that cross the pasteboard. They come from any app on
// the device, so a value of another kind than the one expected counts as absent.
class VZDictionaryReader {
public:
    static std::optional<std::string> text(const Value::Dictionary& dictionary,
                                           std::string_view key) {
        const Value* v = dictionary.find(key);
        return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
    }
    static std::optional<Data> data(const Value::Dictionary& dictionary, std::string_view key) {
        const Value* v = dictionary.find(key);
        return v && v->isData() ? std::optional<Data>(v->asData()) : std::nullopt;
    }
    static std::optional<NSDate> date(const Value::Dictionary& dictionary, std::string_view key) {
        const Value* v = dictionary.find(key);
        if (!v || !v->isDate()) return std::nullopt;
        return NSDate::dateWithTimeIntervalSince1970(v->dateValue());
    }
    // The value when it is a dictionary, else nullptr.
    static const Value* dictionary(const Value::Dictionary& dictionary, std::string_view key) {
        const Value* v = dictionary.find(key);
        return v && v->isDictionary() ? v : nullptr;
    }

    // Writers of the optional properties: a key is written only when its value is set.
    template <class T>
    static void put(Value::Dictionary& dictionary, std::string_view key,
                    const std::optional<T>& value) {
        if (value) dictionary.set(std::string(key), Value(*value));
    }
    static void put(Value::Dictionary& dictionary, std::string_view key,
                    const std::optional<NSDate>& value) {
        if (value) dictionary.set(std::string(key), Value::date(value->timeIntervalSince1970));
    }
};
