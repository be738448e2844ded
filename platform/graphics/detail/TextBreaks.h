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

// UAX #50: whether the character stands upright in vertical text by default.
bool isUprightInVerticalText(char32_t c);

}  // namespace textengine
