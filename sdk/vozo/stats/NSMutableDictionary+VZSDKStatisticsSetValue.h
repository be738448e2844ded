#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// The statistics' dictionary setter: empty text is not stored; anything else goes
// through vzsdk_setSafeObject (stored only when value and key are both present). The
// upload document and its records are filled through it, so absent and empty fields
// stay out of their JSON.
void vzsdkstatistic_setSafeObject(Value::Dictionary& dictionary, const Value& value,
                                  const std::optional<std::string>& key);
