// Groups: UTF-16 counting and ranges over UTF-8 text; number readings; trimming;
// percent escaping.
#include <gtest/gtest.h>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"

// Exercises the NSString functions that work on UTF-8 std::string while counting positions in
// UTF-16 units, as Foundation does. Lengths come first, since the range functions depend on the
// same counting and translate unit positions to byte offsets and back. The later cases cover
// validation, lenient number parsing, trimming, splitting and percent escaping. Out-of-range
// positions are clamped and unreadable numbers become 0, whereas malformed escapes give no result.
TEST(NSStringTest, CountsUTF16Units) {
    const struct {
        const char* name;
        std::string text;
        NSUInteger length;
    } cases[] = {
        {"ascii", "abc", 3},
        {"CJK", "中文字", 3},
        {"emoji is a surrogate pair", "a😀b", 4},
        {"combining mark counts apart", "e\u0301", 2},
        {"flag is two pairs", "🇨🇳", 4},
        {"malformed byte counts one", "a\xffz", 3},
        {"truncated sequence", "\xe4\xb8", 2},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSString::length(c.text), c.length);
        // Counting and converting must agree, also on malformed text. Each stray byte counts as
        // one unit, so the two bytes of a truncated sequence give 2.
        EXPECT_EQ(NSString::toUTF16(c.text).size(), c.length);
    }
}

TEST(NSStringTest, ConvertsRangesWithoutSplittingCharacters) {
    const std::string text = "中a😀é";  // units: 中=0, a=1, 😀=2..3, é=4
    // The characters take 3, 1, 4 and 2 bytes, so they start at bytes 0, 3, 4 and 8 of 10.
    EXPECT_EQ(NSString::byteOffsetForIndex(text, 1), 3u);
    EXPECT_EQ(NSString::byteOffsetForIndex(text, 2), 4u);
    EXPECT_EQ(NSString::byteOffsetForIndex(text, 3), 4u);  // inside the pair: its start
    EXPECT_EQ(NSString::byteOffsetForIndex(text, 4), 8u);
    EXPECT_EQ(NSString::byteOffsetForIndex(text, 99), text.size());
    EXPECT_EQ(NSString::indexForByteOffset(text, 8), 4u);
    EXPECT_EQ(NSString::substringWithRange(text, NSMakeRange(1, 3)), "a😀");
    // The range ends at unit 3, inside the pair, and that end moves back to 2. The result can thus
    // be shorter than the length asked for.
    EXPECT_EQ(NSString::substringWithRange(text, NSMakeRange(1, 2)), "a");  // never half a pair
    EXPECT_EQ(NSString::substringWithRange(text, NSMakeRange(4, 100)), "é");
    // A start beyond the text gives an empty string and no failure.
    EXPECT_EQ(NSString::substringWithRange(text, NSMakeRange(9, 1)), "");
    EXPECT_EQ(NSString::substringToIndex(text, 2), "中a");
    // Unlike substrings, single units are returned raw, so each half of a pair can be read by
    // itself.
    EXPECT_EQ(NSString::characterAtIndex(text, 2), 0xD83D);
    EXPECT_EQ(NSString::characterAtIndex(text, 3), 0xDE00);
    EXPECT_EQ(NSString::rangeOfComposedCharacterAtIndex(text, 3), NSMakeRange(2, 2));
    EXPECT_EQ(NSString::rangeOfString(text, "é"), NSMakeRange(4, 1));
    EXPECT_EQ(NSString::rangeOfString(text, "x").location, NSNotFound);
    EXPECT_EQ(NSString::fromUTF16(NSString::toUTF16(text)), text);
    EXPECT_EQ(NSString::fromUTF16(u"a\xD800z"), "a\uFFFDz");  // lone surrogate
}

TEST(NSStringTest, ChecksUTF8) {
    EXPECT_TRUE(NSString::isValidUTF8("中文 😀"));
    // This and the next two inputs fit the pattern of lead and continuation bytes, so a check of
    // bit patterns alone would accept them; the decoded value has to be checked too.
    EXPECT_FALSE(NSString::isValidUTF8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(NSString::isValidUTF8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(NSString::isValidUTF8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(NSString::isValidUTF8("\xE4\xB8"));          // truncated
}

TEST(NSStringTest, ReadsNumbersLeniently) {
    const struct {
        const char* text;
        int64_t value;
        // Truth does not follow from the number: "yes" and "true" read as 0 but count as true.
        bool truth;
    } cases[] = {
        {"12", 12, true},
        {"  -34x", -34, true},
        {"7 new", 7, true},
        {"", 0, false},
        {"abc", 0, false},
        {"+0009", 9, true},
        {"99999999999999999999", INT64_MAX, true},
        {"-99999999999999999999", INT64_MIN, true},
        {"yes", 0, true},
        {"No", 0, false},
        {"true", 0, true},
        {"0", 0, false},
        {"-0", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reading stops at the first character that does not fit, and values out of range saturate
        // instead of wrapping.
        EXPECT_EQ(NSString::longLongValue(c.text), c.value);
        EXPECT_EQ(NSString::boolValue(c.text), c.truth);
    }
    // This value fits in 64 bits, so the limit applied has to be that of a 32-bit int.
    EXPECT_EQ(NSString::intValue("99999999999"), INT32_MAX);
    EXPECT_DOUBLE_EQ(NSString::doubleValue(" 2.5e1kg"), 25.0);
    // The C function strtod would accept "nan"; here it counts as no number and gives 0.
    EXPECT_DOUBLE_EQ(NSString::doubleValue("nan"), 0.0);
}

TEST(NSStringTest, TrimsUnicodeSpace) {
    // The ideographic space U+3000 and the no-break space U+00A0 are trimmed as well, but only at
    // the ends; the inner blank stays.
    EXPECT_EQ(NSString::stringByTrimmingWhitespaceAndNewlines(" \t\n\u3000中 文\u00a0\r\n"),
              "中 文");
    EXPECT_EQ(NSString::stringByTrimmingWhitespaceAndNewlines(" \n "), "");
    // Adjacent separators keep the empty piece between them, so two commas give three parts.
    EXPECT_EQ(NSString::componentsSeparatedByString("a,,b", ","),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(NSString::stringByReplacingOccurrencesOfString("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(NSString::format("%s_%d", "vkh", 3), "vkh_3");
}

TEST(NSStringTest, PercentEscapes) {
    const NSCharacterSet query = NSCharacterSet::URLQueryAllowedCharacterSet();
    const struct {
        const char* name;
        std::string text;
        std::string allowedQuery;  // escaped with the URL query set
        std::string cfValue;  // CF escaping, nothing left unescaped, ":/?&=;+!@#$()',*" escaped
        std::string cfField;  // same, but "[]." left alone
    } cases[] = {
        {"plain", "abc-_.~", "abc-_.~", "abc-_.~", "abc-_.~"},
        {"space", "a b", "a%20b", "a%20b", "a%20b"},
        {"slash", "a/b", "a/b", "a%2Fb", "a%2Fb"},
        {"UTF-8", "é中", "%C3%A9%E4%B8%AD", "%C3%A9%E4%B8%AD", "%C3%A9%E4%B8%AD"},
        {"brackets", "a[0].b", "a%5B0%5D.b", "a%5B0%5D.b", "a[0].b"},
        {"percent", "100%", "100%25", "100%25", "100%25"},
        {"delimiters", "&=?#+", "&=?%23+", "%26%3D%3F%23%2B", "%26%3D%3F%23%2B"},
    };
    // Brackets and the percent sign are missing from this list and yet get escaped by default. The
    // list adds characters such as "/" that would otherwise stay as they are.
    const std::string toEscape = ":/?&=;+!@#$()',*";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSString::stringByAddingPercentEncodingWithAllowedCharacters(c.text, query),
                  c.allowedQuery);
        EXPECT_EQ(CFURL::createStringByAddingPercentEscapes(c.text, "", toEscape), c.cfValue);
        EXPECT_EQ(CFURL::createStringByAddingPercentEscapes(c.text, "[].", toEscape), c.cfField);
        // Decoding restores the text only because a literal percent sign was itself escaped:
        // "100%" becomes "100%25" and comes back whole.
        EXPECT_EQ(NSString::stringByRemovingPercentEncoding(c.cfValue), c.text);
    }
    // An escape needs two hex digits; a wrong or missing one fails the whole string.
    EXPECT_FALSE(NSString::stringByRemovingPercentEncoding("%zz"));
    EXPECT_FALSE(NSString::stringByRemovingPercentEncoding("abc%4"));
    EXPECT_FALSE(NSString::stringByRemovingPercentEncoding("%FF"));  // not UTF-8
    // Escapes of the listed characters stay as they are, so %2F survives while %20 becomes a
    // blank.
    EXPECT_EQ(CFURL::createStringByReplacingPercentEscapes("a%2Fb%20c", "/"), "a%2Fb c");
}
