#pragma once

#include <cstddef>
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

// Emoji (UTS #51). An emoji sequence is drawn as one picture by a colour face: a character
// shown as emoji by default (🌙, 😀), or any emoji character asked for as one by U+FE0F
// (❤️) or by a keycap mark (1️⃣), with its skin-tone modifier (👍🏽), tags, and further
// emoji joined by U+200D (👨‍👩‍👧); or a pair of regional indicators (a flag, 🇨🇳).
// U+FE0E after the first character asks for text instead.
//
// Whether an emoji sequence may start with c, followed by the code unit next: a test of a
// few comparisons that lets ordinary text skip the full one below.
inline bool mayStartEmojiSequence(char32_t c, char16_t next) {
    return c >= 0x1F000 || (c >= 0x231A && c < 0x2C00) || next == 0xFE0F || next == 0x20E3;
}
// Where the emoji sequence that starts at index ends (a UTF-16 index), or index when none
// starts there.
size_t emojiSequenceEnd(std::u16string_view text, size_t index);
// Joiners and variation selectors: they belong to the character before them and are
// drawn (or hidden) by its face.
inline bool joinsCharacterBefore(char32_t c) { return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F); }

}  // namespace textengine
