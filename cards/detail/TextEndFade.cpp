/*
 * Walks back from the cut to collect five ranges, then colours them in a second pass, so a text
 * found too short is still untouched.
 */
#include "cards/detail/TextEndFade.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"

namespace detail {

namespace {

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

bool TextEndFade::apply(NSMutableAttributedString& text, NSUInteger visibleLength) {
    const std::u16string& units = text.characters();
    // A visibleLength beyond the text is cut to its size, keeping every index in range.
    NSUInteger end = std::min<NSUInteger>(visibleLength, units.size());
    // The five characters, last first, as ranges of UTF-16 units.
    NSRange ranges[kFadedCharacters];
    for (int i = kFadedCharacters - 1; i >= 0; --i) {
        if (end == 0) return false;
        NSUInteger start = end - 1;
        // With a pair at units 8 and 9 and end 10, start moves from 9 to 8; a lone surrogate stays
        // one unit.
        if (start > 0 && isLowSurrogate(units[start]) && isHighSurrogate(units[start - 1])) --start;
        ranges[i] = NSMakeRange(start, end - start);
        end = start;
    }
    for (int i = 0; i < kFadedCharacters; ++i)
        text.addAttribute(NSForegroundColorAttributeName,
                          UIColor::colorWithRed(0, 0, 0, kAlphas[i]), ranges[i]);
    return true;
}

}  // namespace detail
