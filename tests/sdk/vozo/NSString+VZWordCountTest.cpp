/*
 * Checks a text length in which a wide UTF-16 unit counts one and an ASCII character a half, with
 * the halves added up before rounding. Text made only of blanks counts zero, but blanks beside
 * other characters count like letters.
 */
#include <gtest/gtest.h>

#include <string>

#include "sdk/vozo/NSString+VZWordCount.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

TEST(VZWordCountTest, CountsWideCharactersWholeAndASCIIHalvesRoundedUpTogether) {
    struct Case {
        const char* name;
        std::string text;
        int32_t count;
    };
    // "a  " is three halves, 1.5, so 2; "a中" is 1 plus a half rounded up, also 2. 281 letters make
    // 140.5 and so 141. The emoji is a surrogate pair, hence two units.
    const Case cases[] = {
        {.name = "empty", .text = "", .count = 0},
        {.name = "three letters", .text = "abc", .count = 2},
        {.name = "two Chinese characters", .text = "中文", .count = 2},
        {.name = "letter then Chinese", .text = "a中", .count = 2},
        {.name = "blanks only", .text = "   ", .count = 0},
        {.name = "tab and ideographic space only", .text = "\t\u3000", .count = 0},
        {.name = "letter blank letter", .text = "a b", .count = 2},
        {.name = "blanks count with letters", .text = "a  ", .count = 2},
        {.name = "no-break space is a wide blank", .text = "中\u00a0", .count = 2},
        {.name = "line feed is no blank", .text = "\n", .count = 1},
        {.name = "outside the basic plane", .text = "😀", .count = 2},
        {.name = "140 Chinese characters", .text = repeatedText("中", 140), .count = 140},
        {.name = "280 letters", .text = repeatedText("a", 280), .count = 140},
        {.name = "281 letters", .text = repeatedText("a", 281), .count = 141},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vz_wordCount(c.text), c.count);
    }
}
