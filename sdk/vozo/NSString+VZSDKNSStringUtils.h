#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/NSRange.h"

// Text operations of the Vozo library over UTF-8 text, counting UTF-16 units as the
// platform does.

// The text's units before the range, then the replacement, then the units after it. A
// range reaching past the end is cut at the end; a cut through a character outside the
// basic plane leaves its other half as U+FFFD.
std::string vzsdk_stringByReplacingRange(std::string_view text, NSRange range,
                                         std::string_view replacement);

// The text without white space and line breaks at both ends.
std::string vzsdk_trimmedString(std::string_view text);
