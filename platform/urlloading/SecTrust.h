#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/security/SecBase.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"
#include "platform/urlloading/SecPolicy.h"

// The verdict of an evaluation, numbered as the platform numbers it.
enum SecTrustResultType : uint32_t {
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,              // trusted: the chain leads to a trusted anchor
    kSecTrustResultRecoverableTrustFailure = 5,  // not trusted (unknown root, wrong host, expired)
    kSecTrustResultFatalTrustFailure = 6,        // broken (bad signature, malformed)
    kSecTrustResultOtherError = 7,
};

typedef struct x509_store_st X509_STORE;
// The store of the system's roots that evaluations without anchors use (OpenSSL's
// default paths, read once). For the loader, which checks TLS peers against it.
X509_STORE* SecTrustSystemRoots();

// Domain of the errors evaluateWithError() gives; the code is OpenSSL's verify
// error (X509_V_ERR_*).
inline constexpr const char* kSecTrustErrorDomain = "SecTrustErrorDomain";

// A chain of certificates to judge: the server trust of a TLS handshake, or any
// chain a caller puts together. The first certificate is the leaf; the rest help to
// build the path. Evaluation builds the path to an anchor with OpenSSL: the
// system's roots, or the anchors set on the trust (only those unless
// setAnchorCertificatesOnly(false)), and checks what the policies ask (host name,
// TLS server purpose). Validity dates are checked at the verify date, which is the
// kit's clock unless set.
//
// After a successful evaluation the certificates are the built path, leaf first and
// anchor last, as the platform's are.
// Shared as shared_ptr<SecTrust>. Thread: any; calls are serialised by a lock.
class SecTrust {
public:
    // A trust for the certificates (leaf first) under one policy or several.
    // errSecParam when there is no certificate.
    static OSStatus createWithCertificates(
        std::vector<std::shared_ptr<SecCertificate>> certificates,
        std::vector<std::shared_ptr<const SecPolicy>> policies, std::shared_ptr<SecTrust>* trust);
    // The same in one step; nullptr when there is no certificate.
    static std::shared_ptr<SecTrust> create(
        std::vector<std::shared_ptr<SecCertificate>> certificates,
        std::shared_ptr<const SecPolicy> policy);

    OSStatus setPolicies(std::vector<std::shared_ptr<const SecPolicy>> policies);
    std::vector<std::shared_ptr<const SecPolicy>> copyPolicies() const;
    // The anchors to trust (DER certificates); makes them the only anchors until
    // setAnchorCertificatesOnly(false). An empty list trusts nothing.
    OSStatus setAnchorCertificates(std::vector<std::shared_ptr<SecCertificate>> anchors);
    OSStatus setAnchorCertificatesOnly(bool anchorCertificatesOnly);
    OSStatus setVerifyDate(const NSDate& date);

    // Evaluates. errSecSuccess means the evaluation ran; *result tells the verdict
    // (trusted is kSecTrustResultUnspecified or kSecTrustResultProceed).
    OSStatus evaluate(SecTrustResultType* result);
    // Evaluates: true when trusted; else the error names OpenSSL's reason.
    bool evaluateWithError(NSError* error);
    // The last evaluation's OpenSSL verify error (0 when trusted or not evaluated).
    long lastVerifyError() const;

    int64_t getCertificateCount() const;
    // The certificate at index, or nullptr out of range.
    std::shared_ptr<SecCertificate> getCertificateAtIndex(int64_t index) const;
    // The leaf's public key; nullptr when it cannot be read.
    std::shared_ptr<SecKey> copyPublicKey() const;

private:
    SecTrust() = default;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SecCertificate>> presented_;  // as given
    std::vector<std::shared_ptr<SecCertificate>> chain_;      // built path after success
    std::vector<std::shared_ptr<const SecPolicy>> policies_;
    std::optional<std::vector<std::shared_ptr<SecCertificate>>> anchors_;
    bool anchorsOnly_ = true;
    std::optional<NSDate> verifyDate_;
    long verifyError_ = 0;
};
