// Groups: MD5 (plain, with the toolkit salt, with a salt string, the zero-byte cut); Base64
// (unpadded encoding, lenient decoding, rejects); AES (known answer with the default key, round
// trips, wrong key and damaged text); the salt as a setting.
#include <gtest/gtest.h>

#include <string>

#include "app/AppSettings.h"
#include "app/QVSecurity.h"
#include "platform/security/Base64.h"
#include "tests/support/TemporaryDevice.h"

using namespace std::string_literals;

// The digest and cipher tests read the salt through AppSettings, and one of them changes it.
// googletest builds a new fixture object, with its own device_, for every test.
class QVSecurityTest : public ::testing::Test {
protected:
    TemporaryDevice device_;
};

TEST_F(QVSecurityTest, DigestsWithAndWithoutSalt) {
    // RFC 1321's test value for "abc".
    EXPECT_EQ(QVSecurity::md5OfStringWithSalt("abc", 0), "900150983cd24fb0d6963f7d28e17f72");
    // The flag's lowest bit appends the toolkit salt "MhqzqtDzgDohbIwi".
    EXPECT_EQ(QVSecurity::md5OfStringWithSalt("abc", 1), "2b36ce3d2c1bae7e83ae8be2c8b81f0f");
    // 2 has its lowest bit clear, so the digest equals the one for flag 0: the flag is tested by
    // bit, not for being non-zero.
    EXPECT_EQ(QVSecurity::md5OfStringWithSalt("abc", 2), "900150983cd24fb0d6963f7d28e17f72");
    // The text counts up to its first zero byte, as a C string does.
    EXPECT_EQ(QVSecurity::md5OfStringWithSalt("abc\0def"s, 0), "900150983cd24fb0d6963f7d28e17f72");

    // Salt string: salt + text + salt, so "1abc1".
    EXPECT_EQ(QVSecurity::md5OfStringWithSaltStr("abc", "1"), "115bba83b3f7b97ad4e151a77bd78f91");
    // If either argument is missing there is no digest at all, not the digest of the part that is
    // present.
    EXPECT_EQ(QVSecurity::md5OfStringWithSaltStr("abc", std::nullopt), std::nullopt);
    EXPECT_EQ(QVSecurity::md5OfStringWithSaltStr(std::nullopt, "1"), std::nullopt);
}

// The salt is looked up on each call, so a changed setting takes effect at once and has to be put
// back afterwards.
TEST_F(QVSecurityTest, SaltComesFromTheSettings) {
    // setString hands back the value to restore, which is kept for the second call below.
    auto previous = AppSettings::setString(AppSettings::kSecuritySalt, "pepper");
    // The right side spells out the salted text and passes flag 0, so nothing more is appended to
    // it.
    EXPECT_EQ(QVSecurity::md5OfStringWithSalt("abc", 1),
              QVSecurity::md5OfStringWithSalt("abcpepper", 0));
    AppSettings::setString(AppSettings::kSecuritySalt, previous);
    EXPECT_EQ(QVSecurity::md5OfStringWithSalt("abc", 1), "2b36ce3d2c1bae7e83ae8be2c8b81f0f");
}

TEST_F(QVSecurityTest, EncodesBase64WithoutPadding) {
    struct Case {
        const char* name;
        Data bytes;
        const char* text;
    };
    // 0x41 is 01000001, which splits into 010000 and 010000 after zero filling, hence "QQ". FB FF
    // BF splits into 62, 63, 62, 63, the two last places of the standard alphabet, hence "+/+/".
    const Case cases[] = {
        {.name = "empty", .bytes = {}, .text = ""},
        {.name = "one byte", .bytes = {0x41}, .text = "QQ"},
        {.name = "two bytes", .bytes = {0x41, 0x42}, .text = "QUI"},
        {.name = "three bytes", .bytes = {0x41, 0x42, 0x43}, .text = "QUJD"},
        {.name = "high bits", .bytes = {0xFB, 0xFF, 0xBF}, .text = "+/+/"},
        {.name = "four bytes", .bytes = {0x00, 0x00, 0x00, 0xFF}, .text = "AAAA/w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVSecurity::newStringInBase64FromData(c.bytes), c.text);
    }
}

TEST_F(QVSecurityTest, DecodesLenientBase64AndRejectsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        // std::nullopt marks refused text; an empty Data is a valid result, the one for empty
        // text.
        std::optional<Data> bytes;
    };
    // White space and "=" are dropped wherever they stand, and the characters left are counted. A
    // remainder of one after groups of four, as in "QUJDR", holds only 6 bits and cannot make a
    // byte, so the whole text is refused. One character outside the alphabet refuses it too.
    const Case cases[] = {
        {.name = "padded", .text = "QQ==", .bytes = Data{0x41}},
        {.name = "unpadded", .text = "QQ", .bytes = Data{0x41}},
        {.name = "line break inside", .text = "Q\nQ", .bytes = Data{0x41}},
        {.name = "white space of every kind",
         .text = " Q\tU\rJ\vD\f",
         .bytes = Data{0x41, 0x42, 0x43}},
        {.name = "padding in the middle is skipped",
         .text = "QU=JD",
         .bytes = Data{0x41, 0x42, 0x43}},
        {.name = "three characters", .text = "QUI", .bytes = Data{0x41, 0x42}},
        {.name = "empty", .text = "", .bytes = Data{}},
        {.name = "single character", .text = "Q", .bytes = std::nullopt},
        {.name = "five characters", .text = "QUJDR", .bytes = std::nullopt},
        {.name = "star", .text = "QU*D", .bytes = std::nullopt},
        {.name = "url-safe alphabet", .text = "-_-_", .bytes = std::nullopt},
        {.name = "byte above 0x7f", .text = "QUJ\xC3\xA9", .bytes = std::nullopt},
        {.name = "zero byte", .text = "QU\0D"s, .bytes = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVSecurity::dataFromBase64String(c.text), c.bytes);
    }
    EXPECT_EQ(QVSecurity::dataFromBase64String(std::nullopt), std::nullopt);
}

TEST_F(QVSecurityTest, Base64RoundTripsEveryByteAndAgreesWithThePlatform) {
    Data all;
    for (int i = 0; i < 256; ++i) all.mutableVector().push_back(static_cast<uint8_t>(i));
    // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on take turns ending in a
    // full group, one spare byte and two spare bytes.
    for (size_t length = 0; length <= all.length(); length += 37) {
        SCOPED_TRACE(length);
        Data bytes = all.subdataWithRange(NSRange{0, length});
        std::string text = QVSecurity::newStringInBase64FromData(bytes);
        EXPECT_EQ(text.find('='), std::string::npos);
        std::string padded = Base64::encode(bytes);
        // 37 bytes give 50 characters and "==". When there is no "=", find returns npos and substr
        // keeps the whole text.
        EXPECT_EQ(text, padded.substr(0, padded.find('=')));
        EXPECT_EQ(QVSecurity::dataFromBase64String(text), bytes);
    }
}

TEST_F(QVSecurityTest, EncryptsWithTheDefaultKeyAsTheCipherDefines) {
    // Known answers from a separate AES-256-CBC implementation: key = the 32 hex digits of
    // MD5("MhqzqtDzgDohbIwi"), zero IV, PKCS#7.
    EXPECT_EQ(QVSecurity::AES256EncryptString("hello", std::nullopt), "/ixCZBteGHLq/eU80AC7mw");
    // 30 bytes of UTF-8 fill two blocks once padded, so 32 bytes become 43 characters. "hello"
    // needs one block and 22 characters.
    EXPECT_EQ(QVSecurity::AES256EncryptString("你好, Vesk! 0123456789abcdef", "MhqzqtDzgDohbIwi"),
              "gCU9ZSkAqfN06PXWwOl0uITfTUyG+pR1xe0u5nCcqe0");
}

TEST_F(QVSecurityTest, RoundTripsTextOfAnyLength) {
    // The lengths sit around the 16-byte block: 0 and 15 bytes pad to 16, while 16 bytes gain a
    // whole block of padding and become 32.
    for (std::string text : {""s, "a"s, std::string(15, 'x'), std::string(16, 'y'), "卡片 card"s}) {
        SCOPED_TRACE(text);
        for (std::optional<std::string_view> key :
             {std::optional<std::string_view>(), std::optional<std::string_view>("other key")}) {
            auto cipher = QVSecurity::AES256EncryptString(text, key);
            ASSERT_TRUE(cipher);
            auto bytes = QVSecurity::dataFromBase64String(*cipher);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(bytes->length() % 16, 0u);
            // Strictly greater, because PKCS#7 adds at least one byte even to text that already
            // fills its blocks.
            EXPECT_GT(bytes->length(), text.size());
            EXPECT_EQ(QVSecurity::AES256DecryptString(*cipher, key), text);
        }
    }
}

TEST_F(QVSecurityTest, DecryptionRefusesWrongKeysAndDamagedText) {
    auto cipher = QVSecurity::AES256EncryptString("secret text", std::nullopt);
    ASSERT_TRUE(cipher);
    // A wrong key almost always leaves bad padding; when the padding happens to pass, the
    // bytes are not the text.
    EXPECT_NE(QVSecurity::AES256DecryptString(*cipher, "wrong"), "secret text");
    EXPECT_EQ(QVSecurity::AES256DecryptString("not*base64", std::nullopt), std::nullopt);
    EXPECT_EQ(QVSecurity::AES256DecryptString("QUJD", std::nullopt), std::nullopt);  // 3 bytes
    // Empty text decodes to zero bytes, yet even an empty plain text encrypts to 16, so this gives
    // std::nullopt and not "".
    EXPECT_EQ(QVSecurity::AES256DecryptString("", std::nullopt), std::nullopt);
}
