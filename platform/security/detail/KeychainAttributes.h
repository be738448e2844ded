#pragma once

#include <string_view>

#include "platform/foundation/Value.h"

// The attributes a keychain item may hold, and the kind of value each takes.
class KeychainAttributes {
public:
    // An attribute a caller may set on an item (not the dates, which the keychain
    // keeps), with a value of the right kind. kSecValueData counts as one.
    static bool isSettableAttribute(std::string_view key, const Value& value);
    // A settable attribute, or one of the dates with a date value.
    static bool isStoredAttribute(std::string_view key, const Value& value);
};
