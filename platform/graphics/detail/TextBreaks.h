#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace textengine {

// Positions (UTF-16 indexes, ascending, after 0, ending with text.size()) where a
// line may end: the line-break opportunities of UAX #14 (Chinese breaks between
// ideographs, never before closing punctuation; Latin words break after spaces).
std::vector<uint32_t> lineBreakOpportunities(std::u16string_view text);
// Ends of the user-perceived characters (grapheme clusters): where character
// wrapping and cuts may fall without splitting a character or a surrogate pair.
std::vector<uint32_t> characterBoundaries(std::u16string_view text);
// The character boundaries where wrapping by characters may end a line: those that
// leave no closing punctuation (line-break classes CL, CP, EX, IS, NS of UAX #14, such
// as "。", "，", "」", "）") at the start of the next line and no opening bracket (OP,
// such as "「", "（") at the end of this one.
std::vector<uint32_t> characterWrapOpportunities(std::u16string_view text);

// Characters that end a paragraph (a "\r\n" pair counts as one separator).
inline bool isParagraphSeparator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}
// White space that hangs at the end of a line: part of it, but not measured when the
// line is fitted, aligned or truncated.
inline bool isHangingSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x3000 || isParagraphSeparator(c);
}

// UAX #50: whether the character stands upright in vertical text by default.
bool isUprightInVerticalText(char32_t c);

}  // namespace textengine
