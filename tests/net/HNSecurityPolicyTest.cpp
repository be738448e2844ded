// Groups: settings (defaults, the pinning mode turning host validation on, pinned keys
// following pinned certificates, the bundle's certificates); the default policy
// (system roots and host names); certificate pinning; public-key pinning.
// Chains are made by the tests: one the process trusts as a system root
// (NetTestSupport.h) and others it does not.
#include <gtest/gtest.h>

#include <fstream>

#include "net/HNSecurityPolicy.h"
#include "platform/foundation/NSBundle.h"
#include "platform/urlloading/SecPolicy.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// The chain as a server shows it (leaf and intermediate), as the connection hands it
// over: under the SSL server policy for the host it was reached at.
std::shared_ptr<SecTrust> serverTrust(const TestCertificateChain& chain) {
    // The root is left out, so it has to come from the system or from the pins. The host in this
    // trust is fixed; tests of other hosts change the argument to evaluateServerTrust instead.
    return SecTrust::create({SecCertificate::createWithData(chain.leafDER()),
                             SecCertificate::createWithData(chain.intermediateDER())},
                            SecPolicy::createSSL(true, "127.0.0.1"));
}

// With chain validation on, every certificate of the chain up to the root has to be pinned,
// including the root that serverTrust leaves out. This list is what satisfies that.
std::vector<Data> allOf(const TestCertificateChain& chain) {
    return {chain.leafDER(), chain.intermediateDER(), chain.rootDER()};
}

// Both chains are held by const reference, so the tests share them and cannot change them. They
// differ in whether the process trusts the root.
class HNSecurityPolicyTest : public VirtualTimeTest {
protected:
    const TestCertificateChain& trusted_ = systemTrustedChain();
    const TestCertificateChain& untrusted_ = untrustedChain();
};

}  // namespace

// A policy made directly and one from defaultPolicy() must start out the same. The pins start as
// nullopt, which is distinct from an empty list.
TEST_F(HNSecurityPolicyTest, StartsValidatingChainAndHost) {
    for (const auto& policy :
         {std::make_shared<HNSecurityPolicy>(), HNSecurityPolicy::defaultPolicy()}) {
        EXPECT_EQ(policy->SSLPinningMode(), HNSSLPinningModeNone);
        EXPECT_TRUE(policy->validatesCertificateChain());
        EXPECT_FALSE(policy->allowInvalidCertificates());
        EXPECT_TRUE(policy->validatesDomainName());
        EXPECT_EQ(policy->pinnedCertificates(), std::nullopt);
        EXPECT_EQ(policy->pinnedPublicKeys(), std::nullopt);
    }
}

// The mode setter also switches host validation on, whatever the mode, including 0. The number is
// stored as given: 7 reads back as 7.
TEST_F(HNSecurityPolicyTest, ChoosingAModeTurnsHostValidationBackOn) {
    for (uint64_t mode : {0, 1, 2, 7}) {
        SCOPED_TRACE(mode);
        HNSecurityPolicy policy;
        policy.setValidatesDomainName(false);
        policy.setSSLPinningMode(static_cast<HNSSLPinningMode>(mode));
        EXPECT_TRUE(policy.validatesDomainName());
        EXPECT_EQ(policy.SSLPinningMode(), mode);
    }
}

// Setting the certificates rebuilds the list of keys. Three pieces of data go in and two keys come
// out, because the text in the middle is skipped, so positions in the two lists need not match.
TEST_F(HNSecurityPolicyTest, PinnedKeysFollowPinnedCertificates) {
    HNSecurityPolicy policy;
    policy.setPinnedCertificates(std::vector<Data>{
        trusted_.leafDER(), Data::fromString("not a certificate"), untrusted_.rootDER()});
    ASSERT_TRUE(policy.pinnedPublicKeys());
    ASSERT_EQ(policy.pinnedPublicKeys()->size(), 2u) << "data that is no certificate has no key";
    EXPECT_EQ(policy.pinnedPublicKeys()->at(0)->copyExternalRepresentation(),
              trusted_.leafPublicKeyDER());
    // Clearing the certificates clears the keys with them, and both return to nullopt instead of
    // an empty list.
    policy.setPinnedCertificates(std::nullopt);
    EXPECT_EQ(policy.pinnedPublicKeys(), std::nullopt);
    EXPECT_EQ(policy.pinnedCertificates(), std::nullopt);
}

// The bundle's certificates are read once per process: this is the only test that
// asks for them.
TEST_F(HNSecurityPolicyTest, PinningModePoliciesPinTheBundlesCertificates) {
    TemporaryDirectory bundle;
    // The stream is a temporary, so the file is flushed and closed when the statement ends and is
    // complete before the policy reads the directory.
    auto write = [&](const std::string& name, const Data& bytes) {
        std::ofstream(bundle.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.bytes()),
                   static_cast<std::streamsize>(bytes.length()));
    };
    // Written out of alphabetical order on purpose for the comparison below: the policy must
    // return a.cer (the root) before b.cer (the leaf).
    write("b.cer", trusted_.leafDER());
    write("a.cer", trusted_.rootDER());
    write("c.der", trusted_.intermediateDER());  // another extension: left out
    // The main bundle is swapped only while the policy is made and put back before any check, so a
    // failing expectation cannot leave later tests with the temporary path.
    const std::string saved = NSBundle::setMainBundlePath(bundle.path());
    auto policy = HNSecurityPolicy::policyWithPinningMode(HNSSLPinningModeCertificate);
    NSBundle::setMainBundlePath(saved);
    // Needed because the intermediate is not among the pins: with chain validation on, this chain
    // would be refused.
    policy->setValidatesCertificateChain(false);
    EXPECT_EQ(policy->pinnedCertificates(),
              (std::vector<Data>{trusted_.rootDER(), trusted_.leafDER()}));
    EXPECT_EQ(policy->SSLPinningMode(), HNSSLPinningModeCertificate);
    EXPECT_TRUE(policy->validatesDomainName());
    EXPECT_TRUE(policy->evaluateServerTrust(serverTrust(trusted_), "127.0.0.1"))
        << "leaf and root pinned; the intermediate is not, but without chain validation";
}

// Without pinning, a chain must lead to a system root and match the host, and each check can be
// turned off by its own setting. Each row passes or fails on one of them.
TEST_F(HNSecurityPolicyTest, DefaultPolicyNeedsASystemRootAndTheHost) {
    struct Case {
        const char* name;
        bool trustedChain;
        std::optional<std::string> host;
        // A field left out of a row takes the default given here, so the rows name only the
        // settings in which they differ.
        bool validatesDomainName = true;
        bool allowInvalidCertificates = false;
        bool accepted;
    };
    // The address and "localhost" are both accepted, so the test certificate covers both names. A
    // missing host is refused like a wrong one, since host validation is on and there is nothing
    // to compare.
    const Case cases[] = {
        {.name = "system chain for its address",
         .trustedChain = true,
         .host = "127.0.0.1",
         .accepted = true},
        {.name = "system chain for its name",
         .trustedChain = true,
         .host = "localhost",
         .accepted = true},
        {.name = "system chain for another host",
         .trustedChain = true,
         .host = "www.example.com",
         .accepted = false},
        {.name = "no host to check", .trustedChain = true, .host = std::nullopt, .accepted = false},
        {.name = "another host, host check turned off",
         .trustedChain = true,
         .host = "www.example.com",
         .validatesDomainName = false,
         .accepted = true},
        {.name = "unknown root", .trustedChain = false, .host = "127.0.0.1", .accepted = false},
        {.name = "unknown root, invalid allowed",
         .trustedChain = false,
         .host = "127.0.0.1",
         .allowInvalidCertificates = true,
         .accepted = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto policy = HNSecurityPolicy::defaultPolicy();
        policy->setValidatesDomainName(c.validatesDomainName);
        policy->setAllowInvalidCertificates(c.allowInvalidCertificates);
        auto trust = serverTrust(c.trustedChain ? trusted_ : untrusted_);
        EXPECT_EQ(policy->evaluateServerTrust(trust, c.host), c.accepted);
    }
    // Leaving out the host argument gives the same refusal as passing none explicitly.
    EXPECT_FALSE(HNSecurityPolicy().evaluateServerTrust(serverTrust(trusted_)));
    // A null trust is refused even though a proper host is given.
    EXPECT_FALSE(HNSecurityPolicy().evaluateServerTrust(nullptr, "127.0.0.1"));
}

// Pins come on top of the system's judgement and do not replace it: an unknown root is refused
// even with its whole chain pinned, unless invalid certificates are allowed.
TEST_F(HNSecurityPolicyTest, CertificatePinningTrustsOnlyThePinnedCertificates) {
    struct Case {
        const char* name;
        bool trustedChain = true;
        std::vector<Data> pinned;
        bool validatesCertificateChain = true;
        bool allowInvalidCertificates = false;
        std::string host = "127.0.0.1";
        bool validatesDomainName = true;
        bool accepted;
    };
    // The first two rows differ only in chain validation. With the root alone pinned, one match is
    // enough when the chain is not checked; when it is, the unpinned leaf and intermediate cause a
    // refusal. An empty list of pins matches nothing, so even the system-trusted chain is refused.
    const Case cases[] = {
        {.name = "root pinned, chain not checked",
         .pinned = {trusted_.rootDER()},
         .validatesCertificateChain = false,
         .accepted = true},
        {.name = "root pinned, leaf not", .pinned = {trusted_.rootDER()}, .accepted = false},
        {.name = "whole chain pinned", .pinned = allOf(trusted_), .accepted = true},
        {.name = "another root pinned",
         .pinned = {untrusted_.rootDER()},
         .validatesCertificateChain = false,
         .accepted = false},
        {.name = "nothing pinned",
         .pinned = {},
         .validatesCertificateChain = false,
         .accepted = false},
        {.name = "another host",
         .pinned = allOf(trusted_),
         .host = "www.example.com",
         .accepted = false},
        {.name = "another host, host check turned off",
         .pinned = allOf(trusted_),
         .host = "www.example.com",
         .validatesDomainName = false,
         .accepted = true},
        {.name = "unknown root pinned",
         .trustedChain = false,
         .pinned = allOf(untrusted_),
         .accepted = false},
        {.name = "unknown root pinned, invalid allowed",
         .trustedChain = false,
         .pinned = allOf(untrusted_),
         .allowInvalidCertificates = true,
         .accepted = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HNSecurityPolicy policy;
        // The mode has to be set before setValidatesDomainName below, because choosing a mode
        // turns host validation back on and would undo the row that switches it off.
        policy.setSSLPinningMode(HNSSLPinningModeCertificate);
        policy.setPinnedCertificates(c.pinned);
        policy.setValidatesCertificateChain(c.validatesCertificateChain);
        policy.setAllowInvalidCertificates(c.allowInvalidCertificates);
        policy.setValidatesDomainName(c.validatesDomainName);
        auto trust = serverTrust(c.trustedChain ? trusted_ : untrusted_);
        EXPECT_EQ(policy.evaluateServerTrust(trust, c.host), c.accepted);
    }
}

// Only keys are compared in this mode, but the rules on chain and host stay the same as for
// certificates. All rows use the system-trusted chain, so a refusal comes from the pins or the
// host.
TEST_F(HNSecurityPolicyTest, PublicKeyPinningMatchesTheChainsKeys) {
    struct Case {
        const char* name;
        // Holds certificates, not keys: the policy derives the keys from them when they are set.
        std::vector<Data> pinned;
        bool validatesCertificateChain = true;
        std::string host = "127.0.0.1";
        bool accepted;
    };
    // The leaf key alone passes when the chain is not checked. With the check on it covers only
    // one of the three keys, and the row is refused; pinning all three makes it pass.
    const Case cases[] = {
        {.name = "leaf key, only the leaf checked",
         .pinned = {trusted_.leafDER()},
         .validatesCertificateChain = false,
         .accepted = true},
        {.name = "leaf key, every key checked", .pinned = {trusted_.leafDER()}, .accepted = false},
        {.name = "all three keys", .pinned = allOf(trusted_), .accepted = true},
        {.name = "another server's key",
         .pinned = {untrusted_.leafDER()},
         .validatesCertificateChain = false,
         .accepted = false},
        {.name = "nothing pinned",
         .pinned = {},
         .validatesCertificateChain = false,
         .accepted = false},
        {.name = "right key, another host",
         .pinned = {trusted_.leafDER()},
         .validatesCertificateChain = false,
         .host = "www.example.com",
         .accepted = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HNSecurityPolicy policy;
        policy.setSSLPinningMode(HNSSLPinningModePublicKey);
        // Setting the certificates is what fills the list of keys used by this mode, so there is
        // no separate step for the keys.
        policy.setPinnedCertificates(c.pinned);
        policy.setValidatesCertificateChain(c.validatesCertificateChain);
        EXPECT_EQ(policy.evaluateServerTrust(serverTrust(trusted_), c.host), c.accepted);
    }
}
