// Groups: anchors (trusted only through a given anchor, pinned leaf as anchor);
// host names (SSL policy with the right and the wrong host, IP addresses); dates
// (expired leaf, verify date); chain and keys (built path, public-key data).
#include <gtest/gtest.h>

#include "platform/urlloading/SecTrust.h"
#include "tests/support/TestCertificates.h"

namespace {

// Evaluates chains from TestCertificateChain under basic and SSL policies, and changes one
// condition at a time: the anchors, the host, the date. The suite shares one chain through the
// static chain_, and tests that need another root or an expired leaf build their own. serverTrust
// supplies leaf and intermediate but leaves the root out, so the verdict hangs on the anchors a
// test sets before it evaluates. trusted reduces the result to yes or no.
std::shared_ptr<SecCertificate> cert(const Data& der) {
    return SecCertificate::createWithData(der);
}

bool trusted(SecTrust& trust) {
    SecTrustResultType result = kSecTrustResultInvalid;
    // Success here means only that the evaluation ran; a refused chain also returns errSecSuccess,
    // and the verdict is in result.
    EXPECT_EQ(trust.evaluate(&result), errSecSuccess);
    return result == kSecTrustResultUnspecified || result == kSecTrustResultProceed;
}

class SecTrustTest : public ::testing::Test {
protected:
    // Made once for the whole suite, so tests must leave the chain unchanged for those that
    // follow.
    static void SetUpTestSuite() { chain_ = new TestCertificateChain(); }
    static void TearDownTestSuite() { delete chain_; }

    std::shared_ptr<SecTrust> serverTrust(std::shared_ptr<const SecPolicy> policy) const {
        return SecTrust::create({cert(chain_->leafDER()), cert(chain_->intermediateDER())},
                                std::move(policy));
    }
    static TestCertificateChain* chain_;
};
TestCertificateChain* SecTrustTest::chain_ = nullptr;

}  // namespace

TEST_F(SecTrustTest, TrustsTheChainOnlyThroughItsAnchor) {
    auto system = serverTrust(SecPolicy::createBasicX509());
    EXPECT_FALSE(trusted(*system)) << "a test root is not among the system's";

    auto anchored = serverTrust(SecPolicy::createBasicX509());
    anchored->setAnchorCertificates({cert(chain_->rootDER())});
    EXPECT_TRUE(trusted(*anchored));

    TestCertificateChain other;
    auto wrongAnchor = serverTrust(SecPolicy::createBasicX509());
    wrongAnchor->setAnchorCertificates({cert(other.rootDER())});
    EXPECT_FALSE(trusted(*wrongAnchor));

    // An anchor list that is set but empty must not let the chain through.
    auto noAnchors = serverTrust(SecPolicy::createBasicX509());
    noAnchors->setAnchorCertificates({});
    EXPECT_FALSE(trusted(*noAnchors));
}

TEST_F(SecTrustTest, PinnedLeafServesAsItsOwnAnchor) {
    auto trust =
        SecTrust::create({cert(chain_->leafDER())}, SecPolicy::createSSL(true, "127.0.0.1"));
    trust->setAnchorCertificates({cert(chain_->leafDER())});
    EXPECT_TRUE(trusted(*trust));
}

TEST_F(SecTrustTest, SSLPolicyChecksTheHostName) {
    struct Case {
        const char* name;
        std::optional<std::string> host;
        bool trusted;
    };
    const Case cases[] = {
        {.name = "IP address in the certificate", .host = "127.0.0.1", .trusted = true},
        {.name = "DNS name in the certificate", .host = "localhost", .trusted = true},
        {.name = "name not in the certificate", .host = "example.com", .trusted = false},
        {.name = "other IP address", .host = "127.0.0.2", .trusted = false},
        {.name = "no host: purpose only", .host = std::nullopt, .trusted = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new trust for each case keeps the anchors and verdict of one host away from the next.
        auto trust = serverTrust(SecPolicy::createSSL(true, c.host));
        trust->setAnchorCertificates({cert(chain_->rootDER())});
        EXPECT_EQ(trusted(*trust), c.trusted);
    }
}

TEST_F(SecTrustTest, RefusesExpiredLeafAndHonoursVerifyDate) {
    TestCertificateChain::Options options;
    // Offsets in seconds from now: the leaf is valid from ten days ago until one day ago, so it
    // has expired today.
    options.leafValidFrom = -86400 * 10;
    options.leafValidUntil = -86400;
    TestCertificateChain expired(options);
    auto trust = SecTrust::create({cert(expired.leafDER()), cert(expired.intermediateDER())},
                                  SecPolicy::createBasicX509());
    trust->setAnchorCertificates({cert(expired.rootDER())});
    SecTrustResultType result;
    ASSERT_EQ(trust->evaluate(&result), errSecSuccess);
    EXPECT_EQ(result, kSecTrustResultRecoverableTrustFailure);
    NSError error;
    EXPECT_FALSE(trust->evaluateWithError(&error));
    EXPECT_EQ(error.domain, kSecTrustErrorDomain);

    // Two days ago (-172800) lies between -864000 and -86400, so the same trust object must now
    // pass; its earlier refusal must not stick.
    trust->setVerifyDate(NSDate::dateWithTimeIntervalSinceNow(-86400 * 2));
    EXPECT_TRUE(trusted(*trust));
}

TEST_F(SecTrustTest, EvaluationBuildsThePathToTheAnchor) {
    auto trust = serverTrust(SecPolicy::createSSL(true, "127.0.0.1"));
    // Before evaluation the count covers only the two certificates supplied. Afterwards it covers
    // the built path: leaf at 0, intermediate at 1 and the anchor at 2.
    EXPECT_EQ(trust->getCertificateCount(), 2);
    trust->setAnchorCertificates({cert(chain_->rootDER())});
    ASSERT_TRUE(trusted(*trust));
    ASSERT_EQ(trust->getCertificateCount(), 3);
    EXPECT_EQ(trust->getCertificateAtIndex(0)->data(), chain_->leafDER());
    EXPECT_EQ(trust->getCertificateAtIndex(2)->data(), chain_->rootDER());
    // 3 is one past the last index; it and a negative index give null.
    EXPECT_EQ(trust->getCertificateAtIndex(3), nullptr);
    EXPECT_EQ(trust->getCertificateAtIndex(-1), nullptr);
}

TEST_F(SecTrustTest, PublicKeyIsTheLeafsAndComparesByKey) {
    auto trust = serverTrust(SecPolicy::createBasicX509());
    auto key = trust->copyPublicKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->copyExternalRepresentation(), chain_->leafPublicKeyDER());
    // This key comes from a separately created certificate, so equality has to rest on the key's
    // content and not on object identity.
    auto sameKey = cert(chain_->leafDER())->copyPublicKey();
    auto otherKey = cert(chain_->rootDER())->copyPublicKey();
    EXPECT_TRUE(*key == *sameKey);
    EXPECT_FALSE(*key == *otherKey);
}

TEST_F(SecTrustTest, RefusesAnEmptyChain) {
    std::shared_ptr<SecTrust> trust;
    EXPECT_EQ(SecTrust::createWithCertificates({}, {SecPolicy::createBasicX509()}, &trust),
              errSecParam);
    // The refusal leaves the out parameter null, so a caller gets no half-made trust.
    EXPECT_EQ(trust, nullptr);
    EXPECT_EQ(SecCertificate::createWithData(Data::fromString("not DER")), nullptr);
}
