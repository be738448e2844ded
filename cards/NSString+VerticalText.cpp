/*
 * Stacks a string's characters by decoding whole code points first.
 */
#include "cards/NSString+VerticalText.h"
#include "platform/foundation/NSString.h"

std::string verticalText(std::string_view text) {
    std::string out;
    // One-byte characters grow most, to two.
    out.reserve(text.size() * 2);
    for (char32_t c : NSString::toUTF32(text)) {
        out += NSString::fromCodePoint(c);
        out += '\n';
    }
    return out;
}
