/*
 * Turns text into lower-case pinyin initials, either for its first UTF-16 unit or for each unit.
 * Both functions try the letter table first and then fall back on ASCII rules, but they differ for
 * digits and signs: the first gives "#", the second keeps them.
 */
#include "platform/foundation/NSString.h"
#include "sdk/vozo/ui/NSString+VZSDKPinyin.h"
#include "sdk/vozo/ui/detail/VZSDKPinyinLetters.h"

namespace {

std::optional<char> pinyinTableLetter(char16_t unit) {
    // Both bounds are inclusive and keep the table index in range; 中 (U+4E2D) reads entry 45.
    if (unit < kVZSDKPinyinFirst || unit > kVZSDKPinyinLast) return std::nullopt;
    return kVZSDKPinyinLetters[unit - kVZSDKPinyinFirst];
}

// The C library's letter classes in the default ("C") locale: ASCII only.
bool pinyinIsAsciiLetter(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

}  // namespace

std::optional<std::string> vzsdk_firstPinyinLetter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char16_t first = NSString::characterAtIndex(text, 0);
    if (auto letter = pinyinTableLetter(first)) return std::string(1, *letter);
    // Upper-case letters lie below 'a', so a single comparison tells the cases apart once the unit
    // is known to be a letter.
    if (pinyinIsAsciiLetter(first))
        return std::string(1, static_cast<char>(first >= u'a' ? first : first - u'A' + u'a'));
    return std::string("#");
}

std::optional<std::string> vzsdk_firstPinyinLettersOfEachWord(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string out;
    for (char16_t unit : NSString::toUTF16(text)) {
        if (auto letter = pinyinTableLetter(unit)) {
            out += *letter;
        } else if (unit >= u'A' && unit <= u'Z') {
            out += static_cast<char>(unit - u'A' + u'a');
        } else if (unit <= 0xFF) {
            // Encoded again as UTF-8, so é takes two bytes in the result.
            out += NSString::fromCodePoint(unit);
        } else {
            // A character outside the basic plane is two surrogate units and so gives "##".
            out += '#';
        }
    }
    return out;
}
