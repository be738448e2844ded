#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// Dictionary setters that store only usable values.

// Stores the pair when both are present and the value is not empty text; otherwise
// the dictionary is left as it is.
void vzsdk_setSafeObject(Value::Dictionary& dictionary, const Value& value,
                         const std::optional<std::string>& key);
// Stores the pair when the value is present (not null); a null value removes the
// key's entry instead.
void vzsdk_setObject(Value::Dictionary& dictionary, const Value& value, const std::string& key);
