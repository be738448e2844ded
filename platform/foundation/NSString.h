#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/NSStringEncoding.h"

class NSCharacterSet;

// Text is std::string in UTF-8. Where the platform counts, cuts or indexes characters
// it counts UTF-16 units; these helpers do that counting over UTF-8 text.
//
// Malformed UTF-8: each byte that does not start a well-formed sequence counts as one
// unit (U+FFFD), so lengths and offsets stay defined for any bytes.
// Ranges that fall inside a surrogate pair are moved down to the start of the pair,
// so no helper ever returns half a character.
class NSString {
public:
    // Length in UTF-16 units ("a" 1, "中" 1, "😀" 2, "é" as e + U+0301 2).
    static NSUInteger length(std::string_view text);

    // Byte offset of the UTF-16 index; indexes past the end give text.size(), an index
    // inside a surrogate pair gives the offset of the pair.
    static size_t byteOffsetForIndex(std::string_view text, NSUInteger index);
    // UTF-16 index of the byte offset; an offset inside a sequence counts the sequence.
    static NSUInteger indexForByteOffset(std::string_view text, size_t offset);

    static std::string substringWithRange(std::string_view text, NSRange range);
    static std::string substringToIndex(std::string_view text, NSUInteger index);
    static std::string substringFromIndex(std::string_view text, NSUInteger index);
    // The UTF-16 unit at index, or 0 past the end.
    static char16_t characterAtIndex(std::string_view text, NSUInteger index);
    // Range of the whole character (surrogate pair, not grapheme) holding index.
    static NSRange rangeOfComposedCharacterAtIndex(std::string_view text, NSUInteger index);

    static std::u16string toUTF16(std::string_view text);
    // Orders two texts by their UTF-16 units, as the platform's plain compare: does
    // (negative, 0, positive). Differs from a byte order where U+E000...U+FFFF meet
    // characters past U+FFFF (their surrogates come first).
    static int compare(std::string_view a, std::string_view b);
    // Lone surrogates become U+FFFD.
    static std::string fromUTF16(std::u16string_view text);
    static std::string fromCodePoint(char32_t codePoint);
    // Code points of the text (malformed bytes as U+FFFD).
    static std::u32string toUTF32(std::string_view text);
    static bool isValidUTF8(std::string_view text);

    // Range in UTF-16 units of the first occurrence, or {NSNotFound, 0}.
    static NSRange rangeOfString(std::string_view text, std::string_view needle);
    static bool containsString(std::string_view text, std::string_view needle) {
        return text.find(needle) != std::string_view::npos;
    }
    static std::vector<std::string> componentsSeparatedByString(std::string_view text,
                                                                std::string_view separator);
    static std::string componentsJoinedByString(const std::vector<std::string>& parts,
                                                std::string_view separator);
    static std::string stringByReplacingOccurrencesOfString(std::string_view text,
                                                            std::string_view target,
                                                            std::string_view replacement);
    // Trims Unicode white space and line breaks at both ends.
    static std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text);
    // The platform's localizedCaseInsensitiveCompare: the order of the locale's collation
    // (ICU; "zh_CN" orders Chinese by pinyin) with case and width ignored, as negative,
    // 0 or positive. The caller names the locale: the user's is DeviceFacts'
    // localeIdentifier. An unknown locale orders by the root collation.
    static int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                               std::string_view localeIdentifier);
    static std::string lowercaseString(std::string_view text);
    static std::string uppercaseString(std::string_view text);

    // Number readings with the platform's leniency: leading white space, an optional
    // sign, then digits; anything after them is ignored ("7 new" is 7, "x" is 0).
    // Out-of-range values saturate.
    static int32_t intValue(std::string_view text);
    static int64_t longLongValue(std::string_view text);
    static double doubleValue(std::string_view text);
    // YES for a leading "Y", "y", "T", "t" or a non-zero digit after white space,
    // signs and zeros.
    static bool boolValue(std::string_view text);

    // Percent-encodes every byte of each character not in allowed ("%" + two
    // upper-case hex digits per UTF-8 byte).
    static std::string stringByAddingPercentEncodingWithAllowedCharacters(
        std::string_view text, const NSCharacterSet& allowed);
    // Decodes "%XX" escapes; nullopt when an escape is malformed or the result is not
    // valid UTF-8.
    static std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);
    static std::string stringByTrimmingCharactersInSet(std::string_view text,
                                                       const NSCharacterSet& set);

    // The platform's initWithData:encoding: the bytes read as text in the encoding
    // (NSStringEncoding.h), as UTF-8; nullopt when they are not text in that encoding or
    // the encoding is not available. A UTF-16 or UTF-32 byte-order mark is dropped.
    static std::optional<std::string> initWithData(const Data& data, NSStringEncoding encoding);
    // The platform's dataUsingEncoding: the text's bytes in the encoding; nullopt when a
    // character has no form in it, the text is not UTF-8 or the encoding is not
    // available.
    static std::optional<Data> dataUsingEncoding(std::string_view text, NSStringEncoding encoding);

    // printf-style formatting ("%@" is not understood: pass strings with "%s").
    static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static std::string formatv(const char* fmt, va_list args);
};
