// Groups: published vectors of RFC 2202 (HMAC-SHA1 and HMAC-MD5), keys longer than a
// block, and an algorithm that is not offered.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/CCHmac.h"

struct HmacCase {
    const char* name;
    CCHmacAlgorithm algorithm;
    Data key;
    std::string data;
    const char* mac;
};

TEST(CCHmacTest, MatchesRFC2202Vectors) {
    const HmacCase cases[] = {
        {.name = "sha1 case 1",
         .algorithm = kCCHmacAlgSHA1,
         .key = Data(std::vector<uint8_t>(20, 0x0b)),
         .data = "Hi There",
         .mac = "b617318655057264e28bc0b6fb378c8ef146be00"},
        {.name = "sha1 case 2",
         .algorithm = kCCHmacAlgSHA1,
         .key = Data::fromString("Jefe"),
         .data = "what do ya want for nothing?",
         .mac = "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {.name = "sha1 key longer than a block",
         .algorithm = kCCHmacAlgSHA1,
         .key = Data(std::vector<uint8_t>(80, 0xaa)),
         .data = "Test Using Larger Than Block-Size Key - Hash Key First",
         .mac = "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {.name = "md5 case 2",
         .algorithm = kCCHmacAlgMD5,
         .key = Data::fromString("Jefe"),
         .data = "what do ya want for nothing?",
         .mac = "750c783e6ab0b503eaa86e310a5db738"},
    };
    for (const HmacCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CCHmac::hmac(c.algorithm, c.key, Data::fromString(c.data)).hexString(), c.mac);
    }
    EXPECT_EQ(
        CCHmac::sha1(Data::fromString("Jefe"), Data::fromString("what do ya want for nothing?"))
            .hexString(),
        "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(CCHmacTest, EmptyKeyWorksAndUnknownAlgorithmGivesNothing) {
    EXPECT_EQ(CCHmac::sha1(Data(), Data()).hexString(), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    EXPECT_TRUE(CCHmac::hmac(77, Data::fromString("k"), Data::fromString("d")).empty());
}
