#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

// Typed reads of the application server's JSON wire forms, shared by the models. Ids and texts
// are strings; counters and flags are strings of decimal integers (a JSON number is read the
// same way); dates are "yyyy-MM-dd HH:mm:ss" texts read by QVDatetimeKit. None of them throws
// or fails: a value of an unexpected kind reads as empty text, 0 or no date.
class ServerJson {
public:
    // The text of a scalar (numbers in their shortest form, booleans "1"/"0"); empty for
    // null, arrays and dictionaries.
    static std::string text(const Value& value);
    // The leading decimal integer of the value's text; 0 when it has none or is empty.
    static int32_t integer(const Value& value);
    // The date the value's text names (anything from the first "." on dropped).
    static std::optional<NSDate> date(const Value& value);
};
