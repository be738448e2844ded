#pragma once

#include <openssl/x509.h>

#include <memory>

#include "platform/security/SecCertificate.h"

// Certificates between the kit's SecCertificate (DER bytes) and OpenSSL's X509, for the
// trust evaluation and the TLS engine.
namespace detail {

struct X509Deleter {
    void operator()(X509* x509) const { X509_free(x509); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// The parsed certificate; null when its bytes are not a DER certificate.
X509Ptr x509FromCertificate(const SecCertificate& certificate);
// The certificate's DER bytes as a SecCertificate; null when OpenSSL cannot write them.
std::shared_ptr<SecCertificate> certificateFromX509(X509* x509);

}  // namespace detail
