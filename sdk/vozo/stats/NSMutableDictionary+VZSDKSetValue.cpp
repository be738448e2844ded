/*
 * Filters what enters a dictionary: the safe setter skips unusable pairs and so lets an older
 * entry stand, while the other setter treats null as removal.
 */
#include "sdk/vozo/stats/NSMutableDictionary+VZSDKSetValue.h"

void vzsdk_setSafeObject(Value::Dictionary& dictionary, const Value& value,
                         const std::optional<std::string>& key) {
    if (!key || value.isNull()) return;
    if (value.isString() && value.asString().empty()) return;
    dictionary.set(*key, value);
}

void vzsdk_setObject(Value::Dictionary& dictionary, const Value& value, const std::string& key) {
    if (value.isNull()) {
        dictionary.remove(key);
    } else {
        dictionary.set(key, value);
    }
}
