// Groups: published vectors (RFC 1321 for MD5, FIPS 180 for SHA-1); incremental
// digests agree with the one-call form however the input is cut.
#include <gtest/gtest.h>

#include <string>

#include "platform/security/CCDigest.h"

struct DigestCase {
    const char* name;
    std::string input;
    const char* md5;
};

// The whole test suite of RFC 1321, appendix A.5.
TEST(CCDigestTest, MD5MatchesRFC1321Suite) {
    const DigestCase cases[] = {
        {.name = "empty", .input = "", .md5 = "d41d8cd98f00b204e9800998ecf8427e"},
        {.name = "a", .input = "a", .md5 = "0cc175b9c0f1b6a831c399e269772661"},
        {.name = "abc", .input = "abc", .md5 = "900150983cd24fb0d6963f7d28e17f72"},
        {.name = "message digest",
         .input = "message digest",
         .md5 = "f96b697d7cb7938d525a2f31aaf161d0"},
        {.name = "alphabet",
         .input = "abcdefghijklmnopqrstuvwxyz",
         .md5 = "c3fcd3d76192e4007dfb496cca67e13b"},
        {.name = "alphanumerics",
         .input = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         .md5 = "d174ab98d277d9f5a5611c2c9f419d9f"},
        {.name = "eighty digits",
         .input = std::string("1234567890123456789012345678901234567890"
                              "1234567890123456789012345678901234567890"),
         .md5 = "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CCDigest::md5(c.input).hexString(), c.md5);
    }
}

TEST(CCDigestTest, SHA1MatchesFIPS180Examples) {
    EXPECT_EQ(CCDigest::sha1(std::string_view("abc")).hexString(),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(
        CCDigest::sha1(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))
            .hexString(),
        "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million "a", fed in uneven pieces through the incremental form.
    CCDigest digest(CCDigest::Algorithm::SHA1);
    const std::string piece(997, 'a');
    size_t fed = 0;
    while (fed + piece.size() <= 1000000) {
        digest.update(piece);
        fed += piece.size();
    }
    digest.update(std::string(1000000 - fed, 'a'));
    EXPECT_EQ(digest.final().hexString(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(CCDigestTest, IncrementalMD5AgreesWithOneCallAndIsSpentAfterFinal) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (size_t cut : {size_t(0), size_t(1), size_t(20), text.size()}) {
        SCOPED_TRACE(cut);
        CCDigest digest(CCDigest::Algorithm::MD5);
        digest.update(text.substr(0, cut));
        digest.update(text.data() + cut, text.size() - cut);
        const Data result = digest.final();
        EXPECT_EQ(result, CCDigest::md5(text));
        EXPECT_EQ(result.length(), CCDigest::kMD5DigestLength);
        digest.update("more");
        EXPECT_TRUE(digest.final().empty());
    }
    EXPECT_EQ(CCDigest::md5(text).hexString(), "9e107d9d372bb6826bd81d3542a419d6");
}
