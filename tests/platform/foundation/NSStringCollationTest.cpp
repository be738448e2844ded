// Locale-aware comparison: a table of pairs under two locales.
#include <gtest/gtest.h>

#include "platform/foundation/NSString.h"

// Compares pairs of strings under a named locale and checks only which one sorts first. Each row
// runs in both directions, so the order must also be antisymmetric, and a row with sign 0 must be
// equal both ways.
TEST(NSStringCollation, LocalizedCaseInsensitiveCompareFollowsTheLocale) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        const char* locale;
        int sign;
    };
    const Case cases[] = {
        {.name = "case ignored", .a = "abc", .b = "ABC", .locale = "en_US", .sign = 0},
        {.name = "letters before case", .a = "apple", .b = "Banana", .locale = "en_US", .sign = -1},
        {.name = "full width ignored", .a = "ＡＢ", .b = "ab", .locale = "en_US", .sign = 0},
        {.name = "accents count", .a = "resume", .b = "résumé", .locale = "fr_FR", .sign = -1},
        // Pinyin under a Chinese locale: 阿 a before 中 zhong, whatever the code points.
        {.name = "pinyin order", .a = "阿根廷", .b = "中国", .locale = "zh_CN", .sign = -1},
        {.name = "pinyin, same start", .a = "巴西", .b = "巴拿马", .locale = "zh_CN", .sign = 1},
        {.name = "unknown locale uses the root order",
         .a = "b",
         .b = "A",
         .locale = "xx_YY",
         .sign = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = NSString::localizedCaseInsensitiveCompare(c.a, c.b, c.locale);
        // Reduces the result to -1, 0 or 1, so the test relies on its sign and not on its size. A
        // result of 5 gives 1 - 0 = 1, and -5 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        const int reverse = NSString::localizedCaseInsensitiveCompare(c.b, c.a, c.locale);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}
