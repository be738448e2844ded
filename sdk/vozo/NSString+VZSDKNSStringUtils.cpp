/*
 * Replaces ranges and trims UTF-8 text, going through UTF-16 for ranges so that offsets match the
 * platform's.
 */
#include <algorithm>

#include "platform/foundation/NSString.h"
#include "sdk/vozo/NSString+VZSDKNSStringUtils.h"

std::string vzsdk_stringByReplacingRange(std::string_view text, NSRange range,
                                         std::string_view replacement) {
    std::u16string units = NSString::toUTF16(text);
    const size_t start = std::min<NSUInteger>(range.location, units.size());
    // start is already clamped, so the subtraction cannot wrap: in 5 units, location 3 with length
    // 10 removes 2.
    const size_t length = std::min<NSUInteger>(range.length, units.size() - start);
    units.replace(start, length, NSString::toUTF16(replacement));
    return NSString::fromUTF16(units);
}

std::string vzsdk_trimmedString(std::string_view text) {
    return NSString::stringByTrimmingWhitespaceAndNewlines(text);
}
