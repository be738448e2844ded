/*
 * Finds where text may be divided and how its characters are to be set, from ICU's break rules and
 * character properties. Line and character breaks share one routine that runs the calling thread's
 * iterator over the text, and wrapping by characters filters the character breaks by the classes
 * on either side. The upright and emoji tests keep no state and read properties one code point at
 * a time.
 */
#include "platform/graphics/detail/TextBreaks.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>

namespace textengine {
namespace {

// Opening an ICU break iterator loads its rules, which is slow; each thread keeps
// one of each kind and points it at new text.
struct Iterators {
    UBreakIterator* line = nullptr;
    UBreakIterator* character = nullptr;
    Iterators() {
        UErrorCode status = U_ZERO_ERROR;
        line = ubrk_open(UBRK_LINE, "zh", nullptr, 0, &status);
        if (U_FAILURE(status)) line = nullptr;
        // ICU calls do nothing when handed a failed status, so without this reset a failed line
        // iterator would take the character iterator with it.
        status = U_ZERO_ERROR;
        character = ubrk_open(UBRK_CHARACTER, "zh", nullptr, 0, &status);
        if (U_FAILURE(status)) character = nullptr;
    }
    ~Iterators() {
        if (line) ubrk_close(line);
        if (character) ubrk_close(character);
    }
};

Iterators& iterators() {
    thread_local Iterators its;
    return its;
}

std::vector<uint32_t> boundaries(UBreakIterator* it, std::u16string_view text) {
    std::vector<uint32_t> result;
    if (text.empty()) return result;
    UErrorCode status = U_ZERO_ERROR;
    if (it)
        ubrk_setText(it, reinterpret_cast<const UChar*>(text.data()),
                     static_cast<int32_t>(text.size()), &status);
    // A position is skipped when a low surrogate stands there: "a😀", three units long, gives 1 and
    // 3. The size is compared first, so text[i] is not read past the end.
    if (!it || U_FAILURE(status)) {
        // Without ICU data: every code point boundary.
        for (uint32_t i = 1; i <= text.size(); ++i)
            if (i == text.size() || !(text[i] >= 0xDC00 && text[i] <= 0xDFFF)) result.push_back(i);
        return result;
    }
    // Starts at the first boundary after 0, so 0 itself is not reported.
    for (int32_t p = ubrk_following(it, 0); p != UBRK_DONE; p = ubrk_next(it))
        result.push_back(static_cast<uint32_t>(p));
    if (result.empty() || result.back() != text.size())
        result.push_back(static_cast<uint32_t>(text.size()));
    // The iterator keeps a pointer to the text; drop it before the text goes away.
    status = U_ZERO_ERROR;
    // Static because the iterator goes on pointing at it until its next text.
    static const UChar kEmpty[1] = {0};
    ubrk_setText(it, kEmpty, 0, &status);
    return result;
}

}  // namespace

std::vector<uint32_t> lineBreakOpportunities(std::u16string_view text) {
    return boundaries(iterators().line, text);
}

std::vector<uint32_t> characterBoundaries(std::u16string_view text) {
    return boundaries(iterators().character, text);
}

// Drops a boundary when either neighbour forbids it: "你好。" has boundaries 1, 2 and 3, and loses 2
// because "。" would start a line. The end of the text stays, which also means there is a character
// to read after each boundary tested.
std::vector<uint32_t> characterWrapOpportunities(std::u16string_view text) {
    std::vector<uint32_t> result = characterBoundaries(text);
    std::erase_if(result, [&](uint32_t b) {
        if (b == 0 || b >= text.size()) return false;
        UChar32 before, after;
        int32_t i = static_cast<int32_t>(b);
        U16_PREV(text.data(), 0, i, before);
        // U16_PREV moved i back to the start of the character before.
        i = static_cast<int32_t>(b);
        U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), after);
        switch (u_getIntPropertyValue(after, UCHAR_LINE_BREAK)) {
            case U_LB_CLOSE_PUNCTUATION:
            case U_LB_CLOSE_PARENTHESIS:
            case U_LB_EXCLAMATION:
            case U_LB_INFIX_NUMERIC:
            case U_LB_NONSTARTER:
                return true;
            default:
                return u_getIntPropertyValue(before, UCHAR_LINE_BREAK) == U_LB_OPEN_PUNCTUATION;
        }
    });
    return result;
}

// Only the class R counts as rotated; characters that are upright or have a transformed vertical
// form, such as "「", answer true.
bool isUprightInVerticalText(char32_t c) {
    const int32_t vo = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_VERTICAL_ORIENTATION);
    return vo != U_VO_ROTATED;
}

namespace {

constexpr char32_t kTextStyleSelector = 0xFE0E;
constexpr char32_t kEmojiStyleSelector = 0xFE0F;
constexpr char32_t kKeycapMark = 0x20E3;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool isSkinToneModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool isEmojiTag(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }
bool hasProperty(char32_t c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property);
}

// The code point at index (0 past the end); after receives the index that follows it.
char32_t codePointFrom(std::u16string_view text, size_t index, size_t* after) {
    // The index does not advance here, and 0 has no emoji property, so the scan in
    // emojiSequenceEnd stops at the end of the text.
    if (index >= text.size()) {
        *after = index;
        return 0;
    }
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(index);
    U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    *after = static_cast<size_t>(i);
    return static_cast<char32_t>(c);
}

}  // namespace

size_t emojiSequenceEnd(std::u16string_view text, size_t index) {
    size_t end = index, after = index;
    const char32_t first = codePointFrom(text, index, &end);
    const char32_t next = codePointFrom(text, end, &after);
    if (first == 0 || next == kTextStyleSelector) return index;
    bool emoji;
    if (isRegionalIndicator(first)) {
        emoji = true;
        if (isRegionalIndicator(next)) return after;  // a flag is two indicators, no more
    } else if (next == kEmojiStyleSelector || next == kKeycapMark) {
        // Digits have the Emoji property but are not shown as emoji by default, so a plain "1" is
        // text, while "1️⃣" passes here and the loop below moves end from 1 to 2 to 3.
        emoji = hasProperty(first, UCHAR_EMOJI);
    } else if (isSkinToneModifier(next)) {
        emoji = hasProperty(first, UCHAR_EMOJI_MODIFIER_BASE);
    } else {
        emoji = hasProperty(first, UCHAR_EMOJI_PRESENTATION);
    }
    if (!emoji) return index;
    for (;;) {
        const char32_t c = codePointFrom(text, end, &after);
        if (c == kEmojiStyleSelector || c == kKeycapMark || isSkinToneModifier(c) ||
            isEmojiTag(c)) {
            end = after;
            continue;
        }
        size_t joinedEnd = after;
        if (c == kZeroWidthJoiner &&
            hasProperty(codePointFrom(text, after, &joinedEnd), UCHAR_EMOJI)) {
            end = joinedEnd;
            continue;
        }
        return end;
    }
}

}  // namespace textengine
