#pragma once

#include <optional>
#include <string>
#include <string_view>

// Pinyin sort keys of texts (the library's category on NSString), over the letter table
// of the CJK unified ideographs U+4E00 to U+9FA5 (detail/VZSDKPinyinLetters.h). Texts are
// read as UTF-16 units, as the platform does.

// The section letter of a text: the table's letter of its first unit, or an ASCII letter
// in lower case, or "#" for anything else (digits, signs, other characters). None for an
// empty text.
std::optional<std::string> vzsdk_firstPinyinLetter(std::string_view text);

// One character per UTF-16 unit of the text: a table character gives its letter, an
// upper-case ASCII letter its lower-case form, any other unit up to U+00FF stays itself,
// and every other unit gives "#". None for an empty text. 中国 gives "zg".
std::optional<std::string> vzsdk_firstPinyinLettersOfEachWord(std::string_view text);
