// Escaping and unescaping of URL arguments, over UTF-8 bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sdk/lumechat/NSString+LMApiNSStringURLArgumentsAdditions.h"

// Pins four URL-argument helpers with two tables of literal inputs and expected outputs. The first
// table runs both escapers over each text, then feeds the fully escaped form back through the
// unescaper, so it proves the round trip too. The second covers decoding alone, with and without
// the step that reads \x as a percent sign.
TEST(LMApiURLArgumentsTest, EscapingForAnArgumentEscapesEveryReservedCharacter) {
    const struct {
        const char* text;
        const char* escaped;
        const char* escapedOnly;  // with the reserved characters left alone
    } cases[] = {
        {"!", "%21", "!"},
        {"*", "%2A", "*"},
        {"'", "%27", "'"},
        {"(", "%28", "("},
        {")", "%29", ")"},
        {";", "%3B", ";"},
        {":", "%3A", ":"},
        {"@", "%40", "@"},
        {"&", "%26", "&"},
        {"=", "%3D", "="},
        {"+", "%2B", "+"},
        {"$", "%24", "$"},
        {",", "%2C", ","},
        {"/", "%2F", "/"},
        {"?", "%3F", "?"},
        {"%", "%25", "%"},
        {"#", "%23", "%23"},
        {"[", "%5B", "%5B"},
        {"]", "%5D", "%5D"},
        {" ", "%20", "%20"},
        {"\"", "%22", "%22"},
        {"<>", "%3C%3E", "%3C%3E"},
        {"a-z_0.9~", "a-z_0.9~", "a-z_0.9~"},
        {"字", "%E5%AD%97", "%E5%AD%97"},
        {"😀", "%F0%9F%98%80", "%F0%9F%98%80"},
        {"snsapi_userinfo,snsapi_base", "snsapi_userinfo%2Csnsapi_base",
         "snsapi_userinfo,snsapi_base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only this fully escaped form is decoded again below. The other form leaves + as it is,
        // which the unescaper would read as a space.
        EXPECT_EQ(lmApi_stringByEscapingForURLArgument(c.text), c.escaped);
        EXPECT_EQ(lmApi_stringByEscapingForURLArgumentOnly(c.text), c.escapedOnly);
        EXPECT_EQ(lmApi_stringByUnescapingFromURLArgument(c.escaped), c.text);
    }
}

TEST(LMApiURLArgumentsTest, UnescapingTurnsPlusIntoSpaceAndRefusesBrokenUTF8) {
    // In both result columns nullopt means the text was refused, while the last row's empty string
    // is a successful result.
    const struct {
        const char* text;
        std::optional<std::string> unescaped;
        std::optional<std::string> fromJson;  // with "\x" read as "%"
    } cases[] = {
        {"a+b%20c", "a b c", "a b c"},
        {"%E5%AD%97", "字", "字"},
        {"%e5%ad%97", "字", "字"},
        {"\\xE5\\xAD\\x97", "\\xE5\\xAD\\x97", "字"},
        {"\\XE5\\Xad\\x97", "\\XE5\\Xad\\x97", "字"},
        {"\\x41+\\x42", "\\x41 \\x42", "A B"},
        {"%FF", std::nullopt, std::nullopt},
        {"%E5%AD", std::nullopt, std::nullopt},
        {"%4", std::nullopt, std::nullopt},
        {"%G0", std::nullopt, std::nullopt},
        {"\\x4", "\\x4", std::nullopt},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lmApi_stringByUnescapingFromURLArgument(c.text), c.unescaped);
        // The \x step comes before percent decoding: \x41+\x42 becomes %41+%42 and then "A B". A
        // truncated \x4 becomes %4 and is refused, though plain unescaping passes it through
        // unchanged.
        EXPECT_EQ(lmApi_stringByEncodeByJsonAndUrlEncode(c.text), c.fromJson);
    }
}
