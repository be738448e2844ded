#include <gtest/gtest.h>

#include "platform/foundation/NSString.h"
#include "sdk/vozo/NSString+VZSDKNSStringUtils.h"

TEST(VZSDKNSStringUtilsTest, ReplacesARangeOfUTF16Units) {
    const std::string text = "abcdefghijklmnopqrst";  // 20 units
    const std::string replaced = vzsdk_stringByReplacingRange(text, NSMakeRange(0, 5), "XYZ");
    EXPECT_EQ(NSString::length(replaced), 18u);
    EXPECT_EQ(replaced, "XYZfghijklmnopqrst");

    // Units, not bytes: each Chinese character is one unit of three bytes.
    EXPECT_EQ(vzsdk_stringByReplacingRange("中文的字", NSMakeRange(1, 2), "ab"), "中ab字");
    EXPECT_EQ(vzsdk_stringByReplacingRange("ab", NSMakeRange(2, 0), "c"), "abc");
    // Past the end is cut at the end instead of failing.
    EXPECT_EQ(vzsdk_stringByReplacingRange("ab", NSMakeRange(1, 9), "x"), "ax");
    EXPECT_EQ(vzsdk_stringByReplacingRange("ab", NSMakeRange(7, 1), "x"), "abx");
    // Half a surrogate pair left behind is no broken UTF-8.
    EXPECT_EQ(vzsdk_stringByReplacingRange("😀", NSMakeRange(0, 1), ""), "\uFFFD");
}

TEST(VZSDKNSStringUtilsTest, TrimsWhiteSpaceAndLineBreaksAtBothEnds) {
    EXPECT_EQ(vzsdk_trimmedString(" \t\n code 码 \r\n"), "code 码");
    EXPECT_EQ(vzsdk_trimmedString("  "), "");
}
