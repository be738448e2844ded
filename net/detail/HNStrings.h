#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSURL.h"

namespace hn::detail {

// The user-visible text for the English key, from the main bundle's string table
// "HNNetworking"; the key itself when the table has no entry.
std::string localizedString(std::string_view key);

// Fills the platform-style placeholders of format in order ("%@", "%d", "%ld",
// "%lu", "%lld", "%llu", each taking the next argument as text), and "%%" becomes
// "%". Nothing else in format is interpreted, so a translated format from a string
// table is safe to use; a placeholder without an argument is left as it is.
std::string format(std::string_view format, std::initializer_list<std::string_view> arguments);

// The URL with "/" after a non-empty path that lacks one (before any query or fragment),
// so that relative URL strings resolve inside that path: a manager's base URL.
std::optional<NSURL> withTrailingSlash(std::optional<NSURL> url);

}  // namespace hn::detail
