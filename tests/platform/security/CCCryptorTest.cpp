// Groups: AES against FIPS-197 and SP 800-38A (ECB and CBC, 128 and 256 bits);
// PKCS#7 padding (sizes, round trips, bad padding); refused arguments; RC4 against
// RFC 6229, in place and symmetric.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/CCCryptor.h"

namespace {

Data hex(std::string_view text) {
    Data out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const uint8_t b =
            static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
        out.appendBytes(&b, 1);
    }
    return out;
}

}  // namespace

struct AesVector {
    const char* name;
    CCOptions options;
    const char* key;
    const char* iv;  // nullptr: none given
    const char* plain;
    const char* cipher;
};

TEST(CCCryptorTest, AESMatchesPublishedVectorsBothWays) {
    const AesVector vectors[] = {
        {.name = "FIPS-197 C.1 AES-128",
         .options = kCCOptionECBMode,
         .key = "000102030405060708090a0b0c0d0e0f",
         .iv = nullptr,
         .plain = "00112233445566778899aabbccddeeff",
         .cipher = "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {.name = "FIPS-197 C.3 AES-256",
         .options = kCCOptionECBMode,
         .key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         .iv = nullptr,
         .plain = "00112233445566778899aabbccddeeff",
         .cipher = "8ea2b7ca516745bfeafc49904b496089"},
        {.name = "SP 800-38A F.2.1 CBC-AES128",
         .options = 0,
         .key = "2b7e151628aed2a6abf7158809cf4f3c",
         .iv = "000102030405060708090a0b0c0d0e0f",
         .plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         .cipher = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {.name = "SP 800-38A F.2.5 CBC-AES256",
         .options = 0,
         .key = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         .iv = "000102030405060708090a0b0c0d0e0f",
         .plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         .cipher = "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    for (const AesVector& v : vectors) {
        SCOPED_TRACE(v.name);
        const Data key = hex(v.key);
        const Data iv = v.iv ? hex(v.iv) : Data();
        const Data* ivp = v.iv ? &iv : nullptr;
        CCCryptorStatus status = 1;
        auto cipher = CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES, v.options, key, ivp,
                                       hex(v.plain), &status);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(status, kCCSuccess);
        EXPECT_EQ(cipher->hexString(), v.cipher);
        auto plain = CCCryptor::crypt(kCCDecrypt, kCCAlgorithmAES, v.options, key, ivp, *cipher);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->hexString(), v.plain);
    }
}

TEST(CCCryptorTest, PKCS7PaddingAddsOneToSixteenBytesAndStripsThem) {
    const Data key(std::vector<uint8_t>(32, 7));
    for (size_t length : {0, 1, 15, 16, 17, 100}) {
        SCOPED_TRACE(length);
        const Data plain(std::vector<uint8_t>(length, 0x5a));
        for (CCOptions mode : {CCOptions(0), kCCOptionECBMode}) {
            auto cipher = CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES,
                                           kCCOptionPKCS7Padding | mode, key, nullptr, plain);
            ASSERT_TRUE(cipher);
            EXPECT_EQ(cipher->length(), (length / 16 + 1) * 16);
            auto back = CCCryptor::crypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding | mode,
                                         key, nullptr, *cipher);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, plain);
        }
    }
    // Sixteen bytes gain a whole block of sixteen 0x10 bytes.
    auto cipher = CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key, nullptr,
                                   Data(std::vector<uint8_t>(16, 1)));
    auto raw = CCCryptor::crypt(kCCDecrypt, kCCAlgorithmAES, 0, key, nullptr, *cipher);
    EXPECT_EQ(raw->subdataWithRange({16, 16}), Data(std::vector<uint8_t>(16, 0x10)));
}

TEST(CCCryptorTest, NoIVMeansSixteenZeroBytes) {
    const Data key = Data::fromString("0123456789abcdef0123456789abcdef");
    const Data zeros(std::vector<uint8_t>(16, 0));
    const Data text = Data::fromString("a card worth keeping");
    EXPECT_EQ(
        CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key, nullptr, text),
        CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key, &zeros, text));
}

struct RefusedCase {
    const char* name;
    CCOperation op;
    CCAlgorithm algorithm;
    CCOptions options;
    Data key;
    Data iv{};
    Data input;
    CCCryptorStatus status;
};

TEST(CCCryptorTest, RefusesBadArgumentsAndBadPaddingWithPlatformStatus) {
    const Data key16(std::vector<uint8_t>(16, 1));
    // Blocks whose deciphered last byte is not valid PKCS#7 padding (0 and 17).
    auto rawBlock = [&](uint8_t last) {
        Data block(std::vector<uint8_t>(16, 3));
        block.mutableBytes()[15] = last;
        return *CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES, 0, key16, nullptr, block);
    };
    const RefusedCase cases[] = {
        {.name = "AES key of 20 bytes",
         .op = kCCEncrypt,
         .algorithm = kCCAlgorithmAES,
         .options = kCCOptionPKCS7Padding,
         .key = Data(std::vector<uint8_t>(20, 1)),
         .input = Data::fromString("x"),
         .status = kCCParamError},
        {.name = "IV of 8 bytes",
         .op = kCCEncrypt,
         .algorithm = kCCAlgorithmAES,
         .options = 0,
         .key = key16,
         .iv = Data(std::vector<uint8_t>(8, 0)),
         .input = Data(std::vector<uint8_t>(16, 0)),
         .status = kCCParamError},
        {.name = "unpadded partial block",
         .op = kCCEncrypt,
         .algorithm = kCCAlgorithmAES,
         .options = 0,
         .key = key16,
         .input = Data(std::vector<uint8_t>(15, 0)),
         .status = kCCAlignmentError},
        {.name = "padded cipher text of 17 bytes",
         .op = kCCDecrypt,
         .algorithm = kCCAlgorithmAES,
         .options = kCCOptionPKCS7Padding,
         .key = key16,
         .input = Data(std::vector<uint8_t>(17, 0)),
         .status = kCCAlignmentError},
        {.name = "padding byte 0",
         .op = kCCDecrypt,
         .algorithm = kCCAlgorithmAES,
         .options = kCCOptionPKCS7Padding,
         .key = key16,
         .input = rawBlock(0),
         .status = kCCDecodeError},
        {.name = "padding byte 17",
         .op = kCCDecrypt,
         .algorithm = kCCAlgorithmAES,
         .options = kCCOptionPKCS7Padding,
         .key = key16,
         .input = rawBlock(17),
         .status = kCCDecodeError},
        {.name = "RC4 empty key",
         .op = kCCEncrypt,
         .algorithm = kCCAlgorithmRC4,
         .options = 0,
         .key = Data(),
         .input = Data::fromString("x"),
         .status = kCCParamError},
        {.name = "RC4 key of 513 bytes",
         .op = kCCEncrypt,
         .algorithm = kCCAlgorithmRC4,
         .options = 0,
         .key = Data(std::vector<uint8_t>(513, 1)),
         .input = Data::fromString("x"),
         .status = kCCParamError},
        {.name = "unknown algorithm",
         .op = kCCEncrypt,
         .algorithm = 9,
         .options = 0,
         .key = key16,
         .input = Data::fromString("x"),
         .status = kCCUnimplemented},
        {.name = "unknown operation",
         .op = 5,
         .algorithm = kCCAlgorithmAES,
         .options = 0,
         .key = key16,
         .input = Data(std::vector<uint8_t>(16, 0)),
         .status = kCCParamError},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCCryptorStatus status = kCCSuccess;
        EXPECT_FALSE(CCCryptor::crypt(c.op, c.algorithm, c.options, c.key,
                                      c.iv.empty() ? nullptr : &c.iv, c.input, &status));
        EXPECT_EQ(status, c.status);
    }
}

struct KeystreamCase {
    const char* name;
    const char* key;
    size_t offset;
    const char* keystream;
};

// RFC 6229: enciphering zeros yields the key stream itself.
TEST(CCCryptorTest, RC4MatchesRFC6229KeyStreams) {
    const KeystreamCase cases[] = {
        {.name = "40-bit at 0",
         .key = "0102030405",
         .offset = 0,
         .keystream = "b2396305f03dc027ccc3524a0a1118a8"},
        {.name = "40-bit at 16",
         .key = "0102030405",
         .offset = 16,
         .keystream = "6982944f18fc82d589c403a47a0d0919"},
        {.name = "40-bit at 4096",
         .key = "0102030405",
         .offset = 4096,
         .keystream = "ff25b58995996707e51fbdf08b34d875"},
        {.name = "128-bit at 0",
         .key = "0102030405060708090a0b0c0d0e0f10",
         .offset = 0,
         .keystream = "9ac7cc9a609d1ef7b2932899cde41b97"},
        {.name = "128-bit at 1520",
         .key = "0102030405060708090a0b0c0d0e0f10",
         .offset = 1520,
         .keystream = "b40110c4190b5622a96116b0017ed297"},
        {.name = "256-bit at 0",
         .key = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
         .offset = 0,
         .keystream = "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    };
    for (const KeystreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = CCCryptor::crypt(kCCEncrypt, kCCAlgorithmRC4, 0, hex(c.key), nullptr,
                                       Data(std::vector<uint8_t>(4112, 0)));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->subdataWithRange({c.offset, 16}).hexString(), c.keystream);
    }
}

TEST(CCCryptorTest, RC4WorksInPlaceAndIsItsOwnInverse) {
    // A 32-character text key, as the statistics reports use.
    const Data key = Data::fromString("b81f4c26d9e05a73c4e18b2f6a90d357");
    const Data plain = Data::fromString(R"([{"event":"start","ts":1700000000}])");
    // A buffer of its own: a copy of plain would share plain's bytes, and writing to it
    // would then rightly copy them first.
    Data body = Data::fromString(R"([{"event":"start","ts":1700000000}])");
    const uint8_t* buffer = body.bytes();
    auto sealed = CCCryptor::crypt(kCCEncrypt, kCCAlgorithmRC4, 0, key, nullptr, std::move(body));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->bytes(), buffer);  // the moved-in buffer, no second copy
    EXPECT_EQ(sealed->length(), plain.length());
    EXPECT_NE(*sealed, plain);
    EXPECT_EQ(CCCryptor::crypt(kCCEncrypt, kCCAlgorithmRC4, 0, key, nullptr, *sealed), plain);
    EXPECT_EQ(CCCryptor::crypt(kCCDecrypt, kCCAlgorithmRC4, 0, key, nullptr, *sealed), plain);
    EXPECT_EQ(CCCryptor::crypt(kCCEncrypt, kCCAlgorithmRC4, 0, key, nullptr, Data()), Data());
}
