#pragma once

#include <memory>

#include "platform/foundation/Data.h"
#include "platform/security/SecBase.h"
#include "platform/security/SecCertificate.h"

// A certificate with the private key that belongs to it: the platform's SecIdentityRef,
// what a TLS server (or a client that proves who it is) presents. Immutable; safe to
// share between threads.
class SecIdentity {
public:
    // An identity of the certificate and the private key in DER (PKCS#8, or the
    // algorithm's own form). nullptr when the key does not parse or does not belong to
    // the certificate.
    static std::shared_ptr<SecIdentity> create(std::shared_ptr<SecCertificate> certificate,
                                               const Data& privateKeyDER);

    // errSecParam when out is null.
    OSStatus copyCertificate(std::shared_ptr<SecCertificate>* out) const;
    const std::shared_ptr<SecCertificate>& certificate() const { return certificate_; }
    // The private key's DER as given, for the TLS engine. Never log or store it.
    const Data& privateKeyDER() const { return privateKeyDER_; }

private:
    SecIdentity(std::shared_ptr<SecCertificate> certificate, Data privateKeyDER)
        : certificate_(std::move(certificate)), privateKeyDER_(std::move(privateKeyDER)) {}
    std::shared_ptr<SecCertificate> certificate_;
    Data privateKeyDER_;
};
