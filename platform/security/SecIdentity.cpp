/*
 * Pairs a certificate with its private key after checking that they belong together. create parses
 * both only for that check and frees the parsed forms on return; the identity keeps the shared
 * certificate and the key's DER bytes.
 */
#include "platform/security/SecIdentity.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>

std::shared_ptr<SecIdentity> SecIdentity::create(std::shared_ptr<SecCertificate> certificate,
                                                 const Data& privateKeyDER) {
    if (!certificate || privateKeyDER.empty() ||
        privateKeyDER.length() > static_cast<size_t>(LONG_MAX))
        return nullptr;
    const unsigned char* keyBytes = privateKeyDER.bytes();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        d2i_AutoPrivateKey(nullptr, &keyBytes, static_cast<long>(privateKeyDER.length())),
        &EVP_PKEY_free);
    // The certificate is parsed again from its DER because its OpenSSL object is private to
    // SecCertificate.
    const Data& der = certificate->data();
    const unsigned char* certBytes = der.bytes();
    std::unique_ptr<X509, decltype(&X509_free)> x509(
        d2i_X509(nullptr, &certBytes, static_cast<long>(der.length())), &X509_free);
    // The null tests come first because the check needs both objects. It compares the
    // certificate's public key with the one in the private key.
    if (!key || !x509 || X509_check_private_key(x509.get(), key.get()) != 1) return nullptr;
    return std::shared_ptr<SecIdentity>(new SecIdentity(std::move(certificate), privateKeyDER));
}

OSStatus SecIdentity::copyCertificate(std::shared_ptr<SecCertificate>* out) const {
    if (!out) return errSecParam;
    *out = certificate_;
    return errSecSuccess;
}
