#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// Typed reads of decoded JSON dictionaries (a dictionary Value; anything else reads as
// an empty one).

// The value when it is text, the decimal text of a number, none for anything else.
std::optional<std::string> vozovava_stringForKey(const Value& dictionary, std::string_view key);
// The truth of a number or of a text (a leading "Y", "y", "T", "t" or non-zero digit);
// NO for anything else or when absent.
bool vozovava_boolForKey(const Value& dictionary, std::string_view key);
