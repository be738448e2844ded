/*
 * Reads text and truth values from a decoded dictionary, accepting only strings and numbers, so a
 * missing key and a value of another kind read alike.
 */
#include "sdk/vozo/NSDictionary+VozovAVATypeCastUtl.h"

std::optional<std::string> vozovava_stringForKey(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    if (!value || !(value->isString() || value->isNumber())) return std::nullopt;
    return value->stringValue();
}

bool vozovava_boolForKey(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    return value && (value->isString() || value->isNumber()) && value->boolValue();
}
