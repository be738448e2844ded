#pragma once

#include <cstddef>

// The first letter of the Mandarin reading of each CJK unified ideograph from U+4E00 to
// U+9FA5: kVZSDKPinyinLetters[c - U+4E00], a lower-case ASCII letter. Made by
// scripts/vozo-pinyin-table from ICU's transliteration (the script tells which rows it
// changes and why).
inline constexpr char32_t kVZSDKPinyinFirst = 0x4E00;
inline constexpr char32_t kVZSDKPinyinLast = 0x9FA5;
inline constexpr size_t kVZSDKPinyinLetterCount = kVZSDKPinyinLast - kVZSDKPinyinFirst + 1;
extern const char kVZSDKPinyinLetters[kVZSDKPinyinLetterCount + 1];
