#include <gtest/gtest.h>

#include "ui/JSUtils.h"

TEST(JSUtilsTest, TheTitleScriptIsExactlyAsTheWebViewIsGivenIt) {
    const std::string blanks12(12, ' ');
    const std::string expected = "function func()" + blanks12 + "{" + blanks12 +
                                 "var s=document.title;" + blanks12 + "return s;" + blanks12 +
                                 "};" + std::string(13, ' ') + "func();";
    EXPECT_EQ(JSUtils::jsForFetchingTitle(), expected);
}
