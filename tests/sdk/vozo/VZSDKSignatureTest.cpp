// Groups: the added parameters (aid, timestamp on the kit clock); which credential signs;
// when no sign is made; the sign itself, checked against its construction.
#include <gtest/gtest.h>

#include <cctype>

#include "sdk/vozo/VZSDKSignature.h"
#include "sdk/vozo/VZSDKUtil.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

// Runs the signing on virtual time, so the timestamps that enter the signed text are known in
// advance.
class VZSDKSignatureTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        quietVozoAid();
    }
    void TearDown() override {
        // The hooks are global. An aid left behind by one test would otherwise change the
        // parameters and the signed text of the next.
        VozovAVA::hooks() = {};
        VirtualTimeTest::TearDown();
    }
    static void holdAid(std::optional<std::string> aid) {
        VozovAVA::hooks().vozoAid = [aid] { return aid; };
    }
    TemporaryDevice device_;
};

// The construction written out once, independently of the library's code path.
std::string expectedSign(const std::string& text) {
    // An MD5 in hex has 32 digits, so position 26 starts the last six. The seventh character is
    // the last digit of a second MD5, taken over those six followed by their first four: "abcdef"
    // would be hashed again as "abcdefabcd".
    const std::string l6 = VZSDKUtil::md5(text).substr(26, 6);
    return l6 + VZSDKUtil::md5(l6 + l6.substr(0, 4)).substr(31, 1);
}

}  // namespace

TEST_F(VZSDKSignatureTest, AddsAidAndTimestampFromTheKitClock) {
    // 1420070400 plus 12.75 is 1420070412.75, which is written as 1420070412.
    clock_.advanceBy(12.75);  // the fraction is cut off
    // The caller's timestamp must be replaced in any case, but the caller's aid only once the
    // library holds one.
    VZHttpParams params{{"oauth_timestamp", "1"}, {"aid", "caller"}, {"q", "x"}};
    const VZHttpParams without = VZSDKSignature::signedParams(params);
    EXPECT_EQ(without.text("aid"), "caller");  // kept while the library holds none
    EXPECT_EQ(without.text("oauth_timestamp"), "1420070412");
    EXPECT_FALSE(without.contains("oauth_sign"));    // no credential
    EXPECT_EQ(params.text("oauth_timestamp"), "1");  // the input is left alone

    holdAid("01A2B3");
    const VZHttpParams with = VZSDKSignature::signedParams(params);
    EXPECT_EQ(with.text("aid"), "01A2B3");
    EXPECT_EQ(with.text("q"), "x");
}

TEST_F(VZSDKSignatureTest, SignsWithTheFirstCredentialInOrder) {
    // Without a registered app key no sign is made at all, as the last test shows.
    ASSERT_TRUE(VozovAVA::registerApp("4719305862"));
    struct Case {
        const char* name;
        VZHttpParams params;
        std::string credential;
    };
    // The order is refresh token, then phone, then access token. A credential that is present but
    // empty still counts: its signed text simply has nothing between the aid and the app key.
    const Case cases[] = {
        {.name = "refresh beats access",
         .params = {{"access_token", "AT"}, {"refresh_token", "RT"}},
         .credential = "RT"},
        {.name = "phone beats access",
         .params = {{"access_token", "AT"}, {"phone", "138"}},
         .credential = "138"},
        {.name = "access alone", .params = {{"access_token", "AT"}}, .credential = "AT"},
        {.name = "empty access token still signs",
         .params = {{"access_token", ""}},
         .credential = ""},
    };
    // The round without an aid has to come first, because holdAid() stays in force until TearDown.
    for (bool withAid : {false, true}) {
        if (withAid) holdAid("AID9");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withAid ? ", with aid" : ""));
            const VZHttpParams signedParams = VZSDKSignature::signedParams(c.params);
            // The parts are joined without separators in this order: aid if held, credential, app
            // key, a fixed string, timestamp. The clock has not moved, so the timestamp is the
            // start time.
            const std::string text = std::string(withAid ? "AID9" : "") + c.credential +
                                     "4719305862" + "rgkc5190ws2b7m4y" + "1420070400";
            const auto sign = signedParams.text("oauth_sign");
            ASSERT_TRUE(sign);
            EXPECT_EQ(*sign, expectedSign(text));
            ASSERT_EQ(sign->size(), 7u);
            for (char ch : *sign) EXPECT_TRUE(std::isxdigit(ch) && !std::isupper(ch)) << *sign;
        }
    }
}

TEST_F(VZSDKSignatureTest, NoSignBeforeRegistration) {
    // A credential alone is not enough without a registered app, yet the timestamp is still added.
    const VZHttpParams signedParams = VZSDKSignature::signedParams({{"access_token", "AT"}});
    EXPECT_FALSE(signedParams.contains("oauth_sign"));
    EXPECT_TRUE(signedParams.contains("oauth_timestamp"));
}
