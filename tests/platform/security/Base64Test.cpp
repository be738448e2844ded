// Groups: RFC 4648 vectors both ways; line-length options; texts the decoder refuses
// or, with IgnoreUnknownCharacters, reads past.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/Base64.h"

TEST(Base64Test, MatchesRFC4648VectorsBothWays) {
    // The lengths cover the three ways a text can end: a full group of three bytes, one byte left
    // over with two pads, and two bytes left over with one pad.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Base64::encode(std::string_view(plain)), encoded);
        // Decoding returns an optional, so this comparison also fails when the text is refused.
        EXPECT_EQ(Base64::decode(encoded), Data::fromString(plain));
    }
    // Contains each byte value once, zero included. 256 is 85 groups of three plus one byte, so
    // the padded ending is covered too.
    const Data all = [] {
        Data d;
        for (int i = 0; i < 256; ++i) {
            const uint8_t b = static_cast<uint8_t>(i);
            d.appendBytes(&b, 1);
        }
        return d;
    }();
    EXPECT_EQ(Base64::decode(Base64::encode(all)), all);
}

TEST(Base64Test, SplitsLinesBetweenButNeverAfterTheLast) {
    // 48 bytes make exactly 64 characters, one full line, and must not be followed by a break. The
    // 49th byte starts a second line.
    const Data d48(std::vector<uint8_t>(48, 0xff));
    const Data d49(std::vector<uint8_t>(49, 0xff));
    // Bytes of 0xff split into six-bit groups of 63, which the alphabet writes as a slash.
    const std::string line(64, '/');
    EXPECT_EQ(Base64::encode(d48, NSDataBase64Encoding64CharacterLineLength), line);
    // The line length option alone breaks with CR LF; adding the line feed option leaves just LF.
    // The last byte 0xff splits into 63 and 48, written "/w", plus two pads.
    EXPECT_EQ(Base64::encode(d49, NSDataBase64Encoding64CharacterLineLength), line + "\r\n/w==");
    EXPECT_EQ(Base64::encode(d49, NSDataBase64Encoding64CharacterLineLength |
                                      NSDataBase64EncodingEndLineWithLineFeed),
              line + "\n/w==");
    // 58 bytes fill 20 groups, or 80 characters, so one break falls after the 76th and four
    // characters follow.
    const std::string wide = Base64::encode(Data(std::vector<uint8_t>(58, 0)),
                                            NSDataBase64Encoding76CharacterLineLength);
    EXPECT_EQ(wide.find("\r\n"), 76u);
}

struct DecodeCase {
    const char* name;
    const char* text;
    NSDataBase64DecodingOptions options;
    const char* result;  // nullptr: refused
};

TEST(Base64Test, DecoderRefusesMalformedTexts) {
    // Padding may be left out, but if present it must have the right length and end the text. A
    // lone character carries six bits, too few for a byte, and five characters are a full group
    // plus a lone one. In the high byte case the two skipped bytes leave "QQ==", which is "A".
    const DecodeCase cases[] = {
        {.name = "missing padding is fine", .text = "QUI", .options = 0, .result = "AB"},
        {.name = "one lone character", .text = "Q", .options = 0, .result = nullptr},
        {.name = "five characters", .text = "QUJDR", .options = 0, .result = nullptr},
        {.name = "character outside the alphabet", .text = "QU*I", .options = 0, .result = nullptr},
        {.name = "line break without the option",
         .text = "QU\nI=",
         .options = 0,
         .result = nullptr},
        {.name = "line break skipped",
         .text = "QU\r\nI=",
         .options = NSDataBase64DecodingIgnoreUnknownCharacters,
         .result = "AB"},
        {.name = "high byte skipped",
         .text = "Q\xc3\xa9Q==",
         .options = NSDataBase64DecodingIgnoreUnknownCharacters,
         .result = "A"},
        {.name = "data after padding", .text = "QQ==QQ==", .options = 0, .result = nullptr},
        {.name = "three pads", .text = "QQ===", .options = 0, .result = nullptr},
        {.name = "pad with nothing to pad", .text = "QUJD=", .options = 0, .result = nullptr},
        {.name = "wrong pad count", .text = "QUI==", .options = 0, .result = nullptr},
        {.name = "only padding", .text = "==", .options = 0, .result = nullptr},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = Base64::decode(c.text, c.options);
        if (c.result) {
            // Stops the test before the empty optional below would be dereferenced.
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->toString(), c.result);
        } else {
            EXPECT_FALSE(decoded);
        }
    }
}
