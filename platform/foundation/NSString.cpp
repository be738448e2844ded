/*
 * Treats UTF-8 bytes as if they were a string of UTF-16 units: callers pass and receive UTF-16
 * indexes and ranges, while the text itself stays in UTF-8. Most of the work is a forward walk in
 * which decode() yields one code point and its byte length, and the caller advances by that length
 * while counting one or two units. Index lookups therefore start from the front of the text and
 * cost time in proportion to the distance walked. Malformed bytes don't stop a walk; each counts
 * as one U+FFFD. Searching, splitting and replacing compare raw bytes instead, and the number
 * parsers skip leading white space and then read ASCII.
 */
#include "platform/foundation/NSString.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/foundation/NSCharacterSet.h"

namespace {

// Decodes one code point at text[i]; sets len to the bytes it takes. Malformed
// sequences (overlong, surrogates, past U+10FFFF, truncated) give U+FFFD and len 1.
char32_t decode(std::string_view text, size_t i, size_t& len) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // fail the range and mask tests below.
    const auto b0 = static_cast<uint8_t>(text[i]);
    len = 1;
    if (b0 < 0x80) return b0;
    size_t need;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    // The last byte needed is at i + need, so that index must lie inside the text. For C3 A9 at i
    // = 0, need is 1 and 1 < 2 passes; a lone C3 stops here.
    if (i + need >= text.size()) return 0xFFFD;  // truncated
    for (size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    // len grows only on success, so after any failure the caller resumes at the very next byte. E2
    // 82 41 thus reads as U+FFFD, U+FFFD, "A", and the valid letter is not swallowed.
    len = need + 1;
    return cp;
}

inline NSUInteger unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Does no checking of its own: cp must already be a code point up to U+10FFFF and not a surrogate,
// which the callers ensure by substituting U+FFFD. For U+20AC the three-byte branch gives E2 82
// AC.
void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Uses the Unicode White_Space property, so a no-break space counts as well as ASCII blanks.
bool isSpace(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }

// Skips leading white space and returns the rest.
std::string_view skipSpace(std::string_view text) {
    // The result is a view into the caller's text, valid only as long as that text. A malformed
    // byte reads as U+FFFD, which is not white space, and ends the skip.
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        const char32_t cp = decode(text, i, len);
        if (!isSpace(cp)) break;
        i += len;
    }
    return text.substr(i);
}

}  // namespace

// Counts UTF-16 units, not bytes or code points: "aé😀" is 7 bytes and 1 + 1 + 2 = 4 units.
NSUInteger NSString::length(std::string_view text) {
    NSUInteger units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {  // ASCII fast path
            ++units;
            ++i;
            continue;
        }
        size_t len;
        units += unitsOf(decode(text, i, len));
        i += len;
    }
    return units;
}

// Rounds down to the start of a code point and stops at the end of the text for an index past it.
// In "a😀b", indexes 1 and 2 both give byte 1, and index 3 gives byte 5, so a cut never splits a
// character.
size_t NSString::byteOffsetForIndex(std::string_view text, NSUInteger index) {
    NSUInteger units = 0;
    size_t i = 0;
    while (i < text.size() && units < index) {
        size_t len;
        const NSUInteger u = unitsOf(decode(text, i, len));
        if (units + u > index) break;  // index inside a surrogate pair
        units += u;
        i += len;
    }
    return i;
}

// Rounds the other way from byteOffsetForIndex: an offset inside a character counts that character
// whole. Offset 1 in "é" gives index 1.
NSUInteger NSString::indexForByteOffset(std::string_view text, size_t offset) {
    NSUInteger units = 0;
    size_t i = 0;
    while (i < text.size() && i < offset) {
        size_t len;
        units += unitsOf(decode(text, i, len));
        i += len;
    }
    return units;
}

// Both ends are rounded down separately. In "a😀b", the range {1, 1} is empty because both ends
// land on byte 1, while {2, 1} returns the whole emoji, bytes 1 to 5.
std::string NSString::substringWithRange(std::string_view text, NSRange range) {
    const size_t start = byteOffsetForIndex(text, range.location);
    // location + length could wrap round for a huge length, so the end saturates at NSNotFound,
    // which byteOffsetForIndex then limits to the end of the text.
    const NSUInteger endIndex =
        range.length > NSNotFound - range.location ? NSNotFound : range.location + range.length;
    // Keeps end - start from wrapping below zero, since both are unsigned.
    const size_t end = std::max(start, byteOffsetForIndex(text, endIndex));
    return std::string(text.substr(start, end - start));
}

std::string NSString::substringToIndex(std::string_view text, NSUInteger index) {
    return std::string(text.substr(0, byteOffsetForIndex(text, index)));
}

std::string NSString::substringFromIndex(std::string_view text, NSUInteger index) {
    return std::string(text.substr(byteOffsetForIndex(text, index)));
}

// Answers a single UTF-16 unit, which may be half of a surrogate pair, and 0 when index is past
// the end.
char16_t NSString::characterAtIndex(std::string_view text, NSUInteger index) {
    NSUInteger units = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        const char32_t cp = decode(text, i, len);
        const NSUInteger u = unitsOf(cp);
        if (index < units + u) {
            if (u == 1) return static_cast<char16_t>(cp);
            // Splits the 20 bits above 0x10000 into two halves of ten. For U+1F600, v is 0xF600,
            // giving 0xD83D for the first unit and 0xDE00 for the second.
            const char32_t v = cp - 0x10000;
            return index == units ? static_cast<char16_t>(0xD800 + (v >> 10))
                                  : static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
        units += u;
        i += len;
    }
    return 0;
}

// Groups by code point, so either half of a pair answers the whole pair: index 2 in "a😀b" gives
// {1, 2}. Past the end the range is empty and keeps the index asked for.
NSRange NSString::rangeOfComposedCharacterAtIndex(std::string_view text, NSUInteger index) {
    NSUInteger units = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        const NSUInteger u = unitsOf(decode(text, i, len));
        if (index < units + u) return NSRange{units, u};
        units += u;
        i += len;
    }
    return NSRange{index, 0};
}

std::u16string NSString::toUTF16(std::string_view text) {
    std::u16string out;
    // The byte count is an upper bound on the units: one to three bytes, or a malformed byte, give
    // one unit, and four bytes give two. The string never has to grow again.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        const char32_t cp = decode(text, i, len);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// Orders as UTF-16 units would, which differs from code point order above U+FFFF: U+1F600 starts
// with unit 0xD83D and so sorts before U+FF01. Malformed bytes all compare equal, since each
// decodes to U+FFFD.
int NSString::compare(std::string_view a, std::string_view b) {
    // The first UTF-16 unit of a code point; the second (of a pair) orders as the
    // code point itself once the first units are equal.
    auto leadUnit = [](char32_t cp) -> char32_t {
        return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
    };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t lenA, lenB;
        const char32_t x = decode(a, i, lenA);
        const char32_t y = decode(b, j, lenB);
        if (x != y) {
            const char32_t ux = leadUnit(x), uy = leadUnit(y);
            if (ux != uy) return ux < uy ? -1 : 1;
            // Equal first units mean that both are pairs, because decode() never returns a
            // surrogate as a code point.
            return x < y ? -1 : 1;
        }
        i += lenA;
        j += lenB;
    }
    // One text is a prefix of the other, or they are equal; the longer one sorts last.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string NSString::fromUTF16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // The test of i + 1 comes before the reads of text[i + 1], so a high surrogate at the very
        // end falls through to the U+FFFD branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The reverse of the split in toUTF16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUTF8(out, cp);
    }
    return out;
}

std::string NSString::fromCodePoint(char32_t codePoint) {
    std::string out;
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    appendUTF8(out, codePoint);
    return out;
}

std::u32string NSString::toUTF32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        out.push_back(decode(text, i, len));
        i += len;
    }
    return out;
}

bool NSString::isValidUTF8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        const char32_t cp = decode(text, i, len);
        // The length tells an error from a real U+FFFD in the text, which is valid and takes three
        // bytes (EF BF BD).
        if (cp == 0xFFFD && len == 1) return false;
        i += len;
    }
    return true;
}

// A literal byte match, with no case folding or Unicode normalization. An empty needle is never
// found.
NSRange NSString::rangeOfString(std::string_view text, std::string_view needle) {
    if (needle.empty()) return NSRange{NSNotFound, 0};
    const size_t at = text.find(needle);
    if (at == std::string_view::npos) return NSRange{NSNotFound, 0};
    // The byte position is converted to units: "a" in "éa" is found at byte 2 and reported as {1,
    // 1}.
    return NSRange{indexForByteOffset(text, at), length(needle)};
}

std::vector<std::string> NSString::componentsSeparatedByString(std::string_view text,
                                                               std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would match at start every time without moving it on, so the loop below
    // would never end.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    // Leading, trailing and adjacent separators leave empty parts: ",a," gives "", "a", "". There
    // is always one more part than separators, so an empty text gives one empty part.
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string NSString::componentsJoinedByString(const std::vector<std::string>& parts,
                                               std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::string NSString::stringByReplacingOccurrencesOfString(std::string_view text,
                                                           std::string_view target,
                                                           std::string_view replacement) {
    // An empty target would match for ever without advancing.
    if (target.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(target, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(replacement);
        // The search resumes after the match in the source text, so the replacement is never
        // searched itself and matches don't overlap: "aaa" with "aa" replaced by "b" gives "ba".
        start = at + target.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string NSString::stringByTrimmingWhitespaceAndNewlines(std::string_view text) {
    static const NSCharacterSet kSpaces = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    return stringByTrimmingCharactersInSet(text, kSpaces);
}

// Case mapping is ICU's full mapping under its default locale, here and in uppercaseString. The
// length may change: "ß" becomes "SS" in upper case.
std::string NSString::lowercaseString(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower()
        .toUTF8String(out);
    return out;
}

std::string NSString::uppercaseString(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper()
        .toUTF8String(out);
    return out;
}

// Reads the longest run of digits after optional white space and one sign, ignoring what follows.
// With no digits the answer is 0; out-of-range values stop at the int64_t limits.
int64_t NSString::longLongValue(std::string_view text) {
    std::string_view s = skipSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Accumulate as a negative number so INT64_MIN is reachable.
    int64_t value = 0;
    bool saturated = false;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        if (!saturated) {
            // Tests before multiplying, since signed overflow is undefined. Division truncates
            // towards zero, which makes the bound exact: with value -922337203685477580, a digit 8
            // still fits and reaches INT64_MIN, while a digit 9 saturates.
            if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    if (saturated)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // The text 9223372036854775808 reaches INT64_MIN without saturating, but its negation doesn't
    // fit in int64_t, so it is limited here.
    if (!negative && value == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return negative ? value : -value;
}

int32_t NSString::intValue(std::string_view text) {
    const int64_t v = longLongValue(text);
    // Clamping comes before the narrowing cast, so "3000000000" gives 2147483647 rather than a
    // wrapped value.
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

double NSString::doubleValue(std::string_view text) {
    const std::string s(skipSpace(text));
    // strtod also reads "nan", "inf" and hex; the platform reads decimal numbers only.
    size_t n = 0;
    if (n < s.size() && (s[n] == '+' || s[n] == '-')) ++n;
    bool digits = false;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n, digits = true;
    if (n < s.size() && s[n] == '.') {
        ++n;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n, digits = true;
    }
    // A sign or a point alone is not a number.
    if (!digits) return 0;
    if (n < s.size() && (s[n] == 'e' || s[n] == 'E')) {
        size_t m = n + 1;
        if (m < s.size() && (s[m] == '+' || s[m] == '-')) ++m;
        // The exponent is taken only if at least one digit follows it; otherwise n stays before
        // the "e", and "1e+" reads as 1.
        if (m < s.size() && s[m] >= '0' && s[m] <= '9') {
            while (m < s.size() && s[m] >= '0' && s[m] <= '9') ++m;
            n = m;
        }
    }
    const std::string number = s.substr(0, n);
    const double v = std::strtod(number.c_str(), nullptr);
    // An exponent too large makes strtod return an infinity, which becomes the largest finite
    // double of that sign: "1e999" gives DBL_MAX.
    return std::isfinite(v)
               ? v
               : (v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max());
}

// True for a first letter Y or T in either case, or for a non-zero digit after any signs and
// zeros. "007" is true; "no" and "0.5" are false, the latter because the scan stops at the point.
bool NSString::boolValue(std::string_view text) {
    std::string_view s = skipSpace(text);
    if (s.empty()) return false;
    if (s[0] == 'Y' || s[0] == 'y' || s[0] == 'T' || s[0] == 't') return true;
    size_t i = 0;
    while (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

std::string NSString::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = formatv(fmt, args);
    va_end(args);
    return out;
}

std::string NSString::formatv(const char* fmt, va_list args) {
    // The first vsnprintf consumes its argument list, so it works on a copy and leaves args for
    // the second pass. After a long result args is used up, and the caller may only end it.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminating zero, so 255 characters still fit in the buffer and 256 need
    // the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // The extra byte is for the terminating zero that vsnprintf writes; the resize below drops it
    // again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string NSString::stringByAddingPercentEncodingWithAllowedCharacters(
    std::string_view text, const NSCharacterSet& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        const char32_t cp = decode(text, i, len);
        // U+FFFD is escaped even if the set allows it, because the same value stands for a
        // malformed byte, which must not be copied through raw. Otherwise the set decides for the
        // whole character: "é" is copied as it is or becomes %C3%A9.
        if (cp != 0xFFFD && allowed.characterIsMember(cp)) {
            out.append(text.substr(i, len));
        } else {
            // Each byte of the character (or the lone malformed byte) is escaped.
            for (unsigned char b : text.substr(i, len)) {
                out.push_back('%');
                out.push_back(kHex[b >> 4]);
                out.push_back(kHex[b & 15]);
            }
        }
        i += len;
    }
    return out;
}

std::optional<std::string> NSString::stringByRemovingPercentEncoding(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both hex digits must exist, the second at i + 2: "%41" passes with 2 < 3, and "%4" fails
        // the whole call.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Checked only once everything is decoded, because one character may span several escapes: %C3
    // is incomplete until %A9 follows. A result such as that of "%FF" is refused.
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

// A single pass notes the first and the last character outside the set, so members between them
// are kept: "  a b " gives begin 2, end 5 and "a b". Text made up only of members gives an empty
// string.
std::string NSString::stringByTrimmingCharactersInSet(std::string_view text,
                                                      const NSCharacterSet& set) {
    size_t begin = 0;
    size_t end = 0;
    bool seen = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t len;
        const char32_t cp = decode(text, i, len);
        if (!set.characterIsMember(cp)) {
            if (!seen) begin = i;
            seen = true;
            end = i + len;
        }
        i += len;
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}
