/*
 * Converts certificates by having OpenSSL parse or write their DER bytes.
 */
#include "platform/urlloading/detail/X509Certificate.h"

#include <openssl/crypto.h>

namespace detail {

X509Ptr x509FromCertificate(const SecCertificate& certificate) {
    const Data& der = certificate.data();
    // d2i_X509 advances the pointer it is given, hence this local one.
    const unsigned char* p = der.bytes();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.length())));
}

std::shared_ptr<SecCertificate> certificateFromX509(X509* x509) {
    // Starting from null makes i2d_X509 allocate the buffer, which is freed after copying.
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(x509, &buffer);
    if (length <= 0) return nullptr;
    Data der(buffer, static_cast<size_t>(length));
    OPENSSL_free(buffer);
    return SecCertificate::createWithData(der);
}

}  // namespace detail
