// Groups: ranges in UTF-16 units (CJK, characters beyond the basic plane); whole-string
// matches; replacement; options and bad patterns.
#include <gtest/gtest.h>

#include "platform/foundation/NSRegularExpression.h"
#include "platform/foundation/NSString.h"

// Checks matching and replacing in UTF-8 strings whose ranges are counted in UTF-16 units. Ranges
// that come out of a match go back in as search ranges or into NSString, so all of them must count
// alike, also after an emoji. A pattern that can't be compiled gives an empty result, which is why
// most tests assert the expression before using it. A range of (0, NSNotFound) stands for the
// whole text.
TEST(NSRegularExpressionTest, MatchesCJKRangesWithUTF16Ranges) {
    auto cjk = NSRegularExpression::regularExpressionWithPattern("[一-龥]+");
    ASSERT_TRUE(cjk);
    // In units: "ab" is 0-1, the first CJK run 2-5, "cd" 6-7, the emoji 8-9 and the last two
    // characters 10-11.
    const std::string text = "ab记录字句cd😀中文";
    auto matches = cjk->matchesInString(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].range, NSMakeRange(2, 4));
    EXPECT_EQ(matches[1].range, NSMakeRange(10, 2));  // the emoji counts two units
    EXPECT_EQ(NSString::substringWithRange(text, matches[1].range), "中文");
    // A search range in the same units.
    EXPECT_EQ(cjk->numberOfMatchesInString(text, 0, NSMakeRange(6, 6)), 1u);
    // The one-unit range cuts into the first run: the match is cut to fit, and its location still
    // counts from the start of the text.
    EXPECT_EQ(cjk->rangeOfFirstMatchInString(text, 0, NSMakeRange(4, 1)), NSMakeRange(4, 1));
    EXPECT_EQ(cjk->rangeOfFirstMatchInString("abc", 0, NSMakeRange(0, 3)).location, NSNotFound);
    EXPECT_TRUE(cjk->matchesWholeString("记录字句"));
    EXPECT_FALSE(cjk->matchesWholeString("记录 字句"));
}

TEST(NSRegularExpressionTest, WholeStringMatchesAsThePlatformsPredicate) {
    const char* mail = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}";
    // The last part takes 2 to 6 letters, so "c" and "abcdefg" fail. The trailing newline must
    // fail too, though a "$" anchor might let it pass.
    const std::pair<const char*, bool> cases[] = {
        {"name@example.com", true},      {"a.b+c@mail.example.cn", true},
        {"name@examplecom", false},      {"name@example.c", false},
        {"name@example.abcdefg", false}, {"x name@example.com", false},
        {"name@example.com\n", false},   {"", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NSRegularExpression::evaluateWholeStringMatch(mail, text), expected);
    }
    // A bad pattern answers false, even for a text identical to it.
    EXPECT_FALSE(NSRegularExpression::evaluateWholeStringMatch("(", "("));
}

TEST(NSRegularExpressionTest, ReplacesWithTemplatesInsideTheRange) {
    auto expression = NSRegularExpression::regularExpressionWithPattern("(\\d+)-(\\d+)");
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->numberOfCaptureGroups(), 2u);
    const std::string text = "😀1-2 and 3-4";
    // The template's \$ is a literal dollar sign, not the start of a group number.
    EXPECT_EQ(expression->stringByReplacingMatchesInString(text, 0, NSMakeRange(0, NSNotFound),
                                                           "$2:$1\\$"),
              "😀2:1$ and 4:3$");
    // Only matches inside the range change; the rest of the text stays.
    EXPECT_EQ(expression->stringByReplacingMatchesInString(text, 0, NSMakeRange(0, 6), "<$0>"),
              "😀<1-2> and 3-4");
    auto first = expression->firstMatchInString(text, 0, NSMakeRange(0, NSNotFound));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rangeAtIndex(1), NSMakeRange(2, 1));
    EXPECT_EQ(first->rangeAtIndex(2), NSMakeRange(4, 1));
    // The pattern has two groups; asking for a third is answered with NSNotFound.
    EXPECT_EQ(first->rangeAtIndex(3).location, NSNotFound);

    // A group that exists but took no part in the match also has no location.
    auto optional = NSRegularExpression::regularExpressionWithPattern("a(b)?c");
    EXPECT_EQ(optional->firstMatchInString("ac", 0, NSMakeRange(0, 2))->rangeAtIndex(1).location,
              NSNotFound);
}

TEST(NSRegularExpressionTest, HonoursOptionsAndRefusesBadPatterns) {
    // With anchors matching at lines, "^" and "$" apply to each line; "not vesk" still fails at
    // its start.
    auto caseless = NSRegularExpression::regularExpressionWithPattern(
        "^vesk$", NSRegularExpression::NSRegularExpressionCaseInsensitive |
                      NSRegularExpression::NSRegularExpressionAnchorsMatchLines);
    ASSERT_TRUE(caseless);
    EXPECT_EQ(
        caseless->numberOfMatchesInString("VESK\nvesk\nnot vesk", 0, NSMakeRange(0, NSNotFound)),
        2u);
    auto literal = NSRegularExpression::regularExpressionWithPattern(
        "a.b", NSRegularExpression::NSRegularExpressionIgnoreMetacharacters);
    EXPECT_EQ(literal->numberOfMatchesInString("axb a.b", 0, NSMakeRange(0, NSNotFound)), 1u);
    auto digits = NSRegularExpression::regularExpressionWithPattern("\\d");
    // Anchored matches must follow on from one another: "1" and "2" count, then "a" ends the
    // search before "3".
    EXPECT_EQ(digits->numberOfMatchesInString("12a3", NSRegularExpression::NSMatchingAnchored,
                                              NSMakeRange(0, NSNotFound)),
              2u);
    EXPECT_EQ(NSRegularExpression::escapedPatternForString("a.b*c"), "a\\.b\\*c");

    NSError error;
    EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern("[一-", 0, &error));
    EXPECT_EQ(error.domain, NSCocoaErrorDomain);
    EXPECT_EQ(error.code, NSRegularExpression::NSFormattingError);
}
