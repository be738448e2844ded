/*
 * Checks the digest helper against fixed values and one equivalence.
 */
#include <gtest/gtest.h>

#include "sdk/vozo/VZSDKUtil.h"

using namespace std::string_literals;

TEST(VZSDKUtilTest, MD5IsLowerCaseHexOfTheTextUpToItsFirstZeroByte) {
    EXPECT_EQ(VZSDKUtil::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(VZSDKUtil::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The s suffix keeps the bytes after the zero in the input.
    EXPECT_EQ(VZSDKUtil::md5("abc\0def"s), VZSDKUtil::md5("abc"));
    EXPECT_EQ(VZSDKUtil::md5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
}
