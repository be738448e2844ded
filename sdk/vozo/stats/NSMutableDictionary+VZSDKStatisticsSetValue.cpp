/*
 * Turns empty text away first, then leaves the null and missing-key checks to vzsdk_setSafeObject,
 * which does the storing.
 */
#include "sdk/vozo/stats/NSMutableDictionary+VZSDKSetValue.h"
#include "sdk/vozo/stats/NSMutableDictionary+VZSDKStatisticsSetValue.h"

void vzsdkstatistic_setSafeObject(Value::Dictionary& dictionary, const Value& value,
                                  const std::optional<std::string>& key) {
    if (value.isString() && value.asString().empty()) return;
    vzsdk_setSafeObject(dictionary, value, key);
}
