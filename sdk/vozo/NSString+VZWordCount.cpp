/*
 * Measures a text's length by sorting its UTF-16 units into three tallies and weighing them.
 */
#include <unicode/uchar.h>

#include "platform/foundation/NSString.h"
#include "sdk/vozo/NSString+VZWordCount.h"

int32_t vz_wordCount(std::string_view text) {
    int64_t blanks = 0, ascii = 0, other = 0;
    for (const char16_t unit : NSString::toUTF16(text)) {
        const bool blank = unit < 128 ? unit == u' ' || unit == u'\t' : u_isblank(unit);
        if (blank)
            ++blanks;
        else if (unit < 128)
            ++ascii;
        else
            ++other;
    }
    if (ascii == 0 && other == 0) return 0;
    // Adding 1 before halving rounds up: "中a b" has one other, two ascii and one blank, so 1 + (1
    // + 2 + 1) / 2 = 3.
    const int64_t count = other + (blanks + ascii + 1) / 2;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}
