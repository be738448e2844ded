/*
 * Builds a three-level certificate chain in memory and exports its parts as DER. Each level gets a
 * fresh P-256 key; the root signs itself, then the intermediate, whose key signs the leaf, so the
 * levels must be made in that order. The chain object owns the certificates and keys until it is
 * destroyed.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "platform/foundation/Clock.h"

namespace {

EVP_PKEY* makeKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The value strings are resolved through this context: "hash" digests the key of cert, and
    // "keyid" copies the key identifier of issuer.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad certificate extension " + value);
    // X509_add_ext stores a copy (-1 appends it), so ext is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

bool isIPAddressText(const std::string& name) {
    return name.find_first_not_of("0123456789.") == std::string::npos ||
           name.find(':') != std::string::npos;
}

// Makes a certificate for key, signed by issuerKey (itself when issuer is null).
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                      EVP_PKEY* issuerKey, bool isCA, const std::vector<std::string>& names,
                      double validFrom, double validUntil, long serial) {
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, the version that carries extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Validity is given in seconds relative to the Clock's wall time, so negative values lie in
    // the past.
    time_t now = static_cast<time_t>(Clock::wallTime());
    X509_time_adj_ex(X509_getm_notBefore(cert), 0, static_cast<long>(validFrom), &now);
    X509_time_adj_ex(X509_getm_notAfter(cert), 0, static_cast<long>(validUntil), &now);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Vesk Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert;
    // Needs the public key set above, and goes before the authority identifier: a self-signed root
    // is its own issuer, so "keyid:always" looks for this extension on the same certificate.
    addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    addExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
    if (isCA) {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
        std::string alt;
        for (const std::string& n : names)
            alt += (alt.empty() ? "" : ",") + std::string(isIPAddressText(n) ? "IP:" : "DNS:") + n;
        if (!alt.empty()) addExtension(cert, issuerCert, NID_subject_alt_name, alt);
    }
    // Signing comes last because the signature covers every field and extension set before it.
    if (X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) <= 0) {
        X509_free(cert);
        throw std::runtime_error("certificate signing failed");
    }
    return cert;
}

Data derOf(X509* cert) {
    // Given a null pointer, i2d_X509 allocates the output itself, hence OPENSSL_free.
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(cert, &buffer);
    Data der(buffer, static_cast<size_t>(length));
    OPENSSL_free(buffer);
    return der;
}

}  // namespace

TestCertificateChain::TestCertificateChain(const Options& options) {
    // Shared by all chains in the process and incremented before use: the first chain gets 1001,
    // 1002 and 1003.
    static std::atomic<long> serial{1000};
    root_.key = makeKey();
    // Valid from 30 days ago until 7300 days (about 20 years) ahead.
    root_.cert = makeCertificate(root_.key, "Vesk Test Root CA", nullptr, nullptr, true, {},
                                 -86400 * 30, 86400.0 * 7300, ++serial);
    intermediate_.key = makeKey();
    intermediate_.cert =
        makeCertificate(intermediate_.key, "Vesk Test Intermediate CA", root_.cert, root_.key, true,
                        {}, -86400 * 30, 86400.0 * 7300, ++serial);
    leaf_.key = makeKey();
    leaf_.cert =
        makeCertificate(leaf_.key, options.commonName, intermediate_.cert, intermediate_.key, false,
                        options.names, options.leafValidFrom, options.leafValidUntil, ++serial);
}

TestCertificateChain::~TestCertificateChain() {
    for (Identity* id : {&root_, &intermediate_, &leaf_}) {
        X509_free(id->cert);
        EVP_PKEY_free(id->key);
    }
}

Data TestCertificateChain::rootDER() const { return derOf(root_.cert); }
Data TestCertificateChain::intermediateDER() const { return derOf(intermediate_.cert); }
Data TestCertificateChain::leafDER() const { return derOf(leaf_.cert); }

Data TestCertificateChain::leafPublicKeyDER() const {
    unsigned char* buffer = nullptr;
    // Encodes the SubjectPublicKeyInfo, the algorithm identifier together with the key, rather
    // than the bare EC point.
    const int length = i2d_PUBKEY(leaf_.key, &buffer);
    Data der(buffer, static_cast<size_t>(length));
    OPENSSL_free(buffer);
    return der;
}
