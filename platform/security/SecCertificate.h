#pragma once

#include <memory>

#include "platform/foundation/Data.h"
#include "platform/security/SecKey.h"

// An X.509 certificate: the platform's SecCertificateRef. Immutable; safe to share
// between threads.
class SecCertificate {
public:
    // A certificate from its DER bytes, or nullptr when they are not one (trailing
    // bytes after the certificate are refused too).
    static std::shared_ptr<SecCertificate> createWithData(const Data& der);

    ~SecCertificate();
    SecCertificate(const SecCertificate&) = delete;
    SecCertificate& operator=(const SecCertificate&) = delete;

    // The DER bytes the certificate was made from.
    const Data& data() const { return der_; }
    // The subject's public key, or nullptr when OpenSSL cannot read it.
    std::shared_ptr<SecKey> copyPublicKey() const;

private:
    struct Impl;
    SecCertificate(Data der, std::unique_ptr<Impl> impl);
    Data der_;
    std::unique_ptr<Impl> impl_;
};
