// How a server trust is judged. A trust is "valid" when its evaluation runs and ends
// in kSecTrustResultProceed or kSecTrustResultUnspecified; any other verdict, or an
// evaluation that does not run, is not valid. The steps, in order:
//  (1) The trust's only policy becomes the SSL server policy for the host (host
//      validation on) or the basic X.509 policy.
//  (2) Mode none: valid, or allowInvalidCertificates.
//  (3) Pinning modes: refused when not valid, unless allowInvalidCertificates; then the
//      chain (DER of every certificate, leaf first) is read as the evaluation left it.
//  (4) Certificate mode: the pinned certificates become the only anchors and the trust
//      must be valid against them; with validatesCertificateChain every chain
//      certificate must also be one of the pinned ones, byte for byte.
//  (5) Public-key mode: the keys of the chain's certificates (only the leaf's without
//      validatesCertificateChain) are matched against the pinned keys; some must
//      match, and with validatesCertificateChain the matches must number the chain's
//      certificates.
#include "net/HNSecurityPolicy.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/urlloading/SecPolicy.h"

namespace {

bool isValid(SecTrust& trust) {
    SecTrustResultType result = kSecTrustResultInvalid;
    if (trust.evaluate(&result) != errSecSuccess) return false;
    return result == kSecTrustResultProceed || result == kSecTrustResultUnspecified;
}

// The public key of one certificate, read through a trust under the basic X.509 policy
// whose verdict is not looked at: a self-signed or expired certificate still has its key.
std::shared_ptr<SecKey> publicKeyForCertificate(const std::shared_ptr<SecCertificate>& certificate,
                                                const std::shared_ptr<const SecPolicy>& policy) {
    if (!certificate) return nullptr;
    std::shared_ptr<SecTrust> trust;
    if (SecTrust::createWithCertificates({certificate}, {policy}, &trust) != errSecSuccess)
        return nullptr;
    SecTrustResultType result = kSecTrustResultInvalid;
    if (trust->evaluate(&result) != errSecSuccess) return nullptr;
    return trust->copyPublicKey();
}

std::shared_ptr<SecKey> publicKeyForCertificateData(const Data& der) {
    return publicKeyForCertificate(SecCertificate::createWithData(der),
                                   SecPolicy::createBasicX509());
}

std::vector<Data> readBundleCertificates() {
    std::vector<Data> certificates;
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return certificates;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(bundle->resourcePath(), ec)) {
        if (entry.path().extension() == ".cer") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (in.bad()) continue;
        certificates.emplace_back(std::move(bytes));
    }
    return certificates;
}

}  // namespace

const std::vector<Data>& HNSecurityPolicy::defaultPinnedCertificates() {
    static const auto* certificates = new std::vector<Data>(readBundleCertificates());
    return *certificates;
}

std::shared_ptr<HNSecurityPolicy> HNSecurityPolicy::defaultPolicy() {
    return std::make_shared<HNSecurityPolicy>();
}

std::shared_ptr<HNSecurityPolicy> HNSecurityPolicy::policyWithPinningMode(HNSSLPinningMode mode) {
    auto policy = std::make_shared<HNSecurityPolicy>();
    policy->setSSLPinningMode(mode);
    policy->setPinnedCertificates(defaultPinnedCertificates());
    return policy;
}

HNSecurityPolicy::Settings HNSecurityPolicy::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

HNSSLPinningMode HNSecurityPolicy::SSLPinningMode() const {
    std::lock_guard lock(mutex_);
    return settings_.mode;
}

void HNSecurityPolicy::setSSLPinningMode(HNSSLPinningMode mode) {
    std::lock_guard lock(mutex_);
    settings_.mode = mode;
    settings_.validatesDomainName = true;
}

bool HNSecurityPolicy::validatesCertificateChain() const {
    std::lock_guard lock(mutex_);
    return settings_.validatesCertificateChain;
}

void HNSecurityPolicy::setValidatesCertificateChain(bool validates) {
    std::lock_guard lock(mutex_);
    settings_.validatesCertificateChain = validates;
}

bool HNSecurityPolicy::allowInvalidCertificates() const {
    std::lock_guard lock(mutex_);
    return settings_.allowInvalidCertificates;
}

void HNSecurityPolicy::setAllowInvalidCertificates(bool allow) {
    std::lock_guard lock(mutex_);
    settings_.allowInvalidCertificates = allow;
}

bool HNSecurityPolicy::validatesDomainName() const {
    std::lock_guard lock(mutex_);
    return settings_.validatesDomainName;
}

void HNSecurityPolicy::setValidatesDomainName(bool validates) {
    std::lock_guard lock(mutex_);
    settings_.validatesDomainName = validates;
}

std::optional<std::vector<Data>> HNSecurityPolicy::pinnedCertificates() const {
    std::lock_guard lock(mutex_);
    return settings_.pinnedCertificates;
}

void HNSecurityPolicy::setPinnedCertificates(std::optional<std::vector<Data>> certificates) {
    std::optional<std::vector<std::shared_ptr<SecKey>>> keys;
    if (certificates) {
        keys.emplace();
        for (const Data& der : *certificates)
            if (auto key = publicKeyForCertificateData(der)) keys->push_back(std::move(key));
    }
    std::lock_guard lock(mutex_);
    settings_.pinnedCertificates = std::move(certificates);
    settings_.pinnedPublicKeys = std::move(keys);
}

std::optional<std::vector<std::shared_ptr<SecKey>>> HNSecurityPolicy::pinnedPublicKeys() const {
    std::lock_guard lock(mutex_);
    return settings_.pinnedPublicKeys;
}

bool HNSecurityPolicy::evaluateServerTrust(const std::shared_ptr<SecTrust>& serverTrust,
                                           const std::optional<std::string>& domain) const {
    if (!serverTrust) return false;
    const Settings s = settings();
    if (s.validatesDomainName && (!domain || domain->empty())) {
        NSLog(
            "HNSecurityPolicy: refusing a server trust: host validation is on and no host "
            "was given");
        return false;
    }

    // (1)
    auto policy =
        s.validatesDomainName ? SecPolicy::createSSL(true, domain) : SecPolicy::createBasicX509();
    if (serverTrust->setPolicies({policy}) != errSecSuccess) return false;

    // (2)
    if (s.mode == HNSSLPinningModeNone) return s.allowInvalidCertificates || isValid(*serverTrust);

    // (3)
    if (s.mode != HNSSLPinningModePublicKey && s.mode != HNSSLPinningModeCertificate) return false;
    if (!isValid(*serverTrust) && !s.allowInvalidCertificates) return false;
    std::vector<Data> chain;
    const int64_t count = serverTrust->getCertificateCount();
    for (int64_t i = 0; i < count; ++i)
        if (auto certificate = serverTrust->getCertificateAtIndex(i))
            chain.push_back(certificate->data());
    const std::vector<Data> pinned = s.pinnedCertificates.value_or(std::vector<Data>());

    // (4)
    if (s.mode == HNSSLPinningModeCertificate) {
        std::vector<std::shared_ptr<SecCertificate>> anchors;
        for (const Data& der : pinned)
            if (auto certificate = SecCertificate::createWithData(der))
                anchors.push_back(std::move(certificate));
        if (serverTrust->setAnchorCertificates(std::move(anchors)) != errSecSuccess) return false;
        if (!isValid(*serverTrust)) return false;
        if (!s.validatesCertificateChain) return true;
        const auto matches = std::count_if(chain.begin(), chain.end(), [&](const Data& der) {
            return std::find(pinned.begin(), pinned.end(), der) != pinned.end();
        });
        return static_cast<size_t>(matches) == chain.size();
    }

    // (5)
    const auto basic = SecPolicy::createBasicX509();
    std::vector<std::shared_ptr<SecKey>> keys;
    for (const Data& der : chain)
        if (auto key = publicKeyForCertificate(SecCertificate::createWithData(der), basic))
            keys.push_back(std::move(key));
    if (!s.validatesCertificateChain && !keys.empty()) keys.resize(1);
    const auto pinnedKeys = s.pinnedPublicKeys.value_or(std::vector<std::shared_ptr<SecKey>>());
    size_t matches = 0;
    for (const auto& key : keys)
        for (const auto& pinnedKey : pinnedKeys)
            if (*key == *pinnedKey) ++matches;
    if (matches == 0) return false;
    return !s.validatesCertificateChain || matches == chain.size();
}
