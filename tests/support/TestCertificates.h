#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// Certificates made by a test with OpenSSL (P-256 keys, SHA-256 signatures): a root
// CA, an intermediate CA signed by it, and a server leaf signed by the intermediate.
// Nothing touches the system's trust store, so a client trusts the chain only when
// it is given the root (or another of these certificates) as an anchor.
//
// The leaf is valid from a day before the kit clock's wall time to ten years after it
// (the two CAs from thirty days before),
// unless the options say otherwise.
class TestCertificateChain {
public:
    struct Options {
        // Names of the leaf (DNS names, or IP addresses written as text).
        std::vector<std::string> names = {"127.0.0.1", "localhost"};
        std::string commonName = "Vesk Test Server";
        // Validity of the leaf, in seconds relative to the kit clock's wall time.
        double leafValidFrom = -86400;
        double leafValidUntil = 86400.0 * 3650;
    };

    TestCertificateChain() : TestCertificateChain(Options{}) {}
    explicit TestCertificateChain(const Options& options);
    ~TestCertificateChain();
    TestCertificateChain(const TestCertificateChain&) = delete;
    TestCertificateChain& operator=(const TestCertificateChain&) = delete;

    // DER bytes of each certificate.
    Data rootDER() const;
    Data intermediateDER() const;
    Data leafDER() const;
    // DER SubjectPublicKeyInfo of the leaf's key (what a public-key pin holds).
    Data leafPublicKeyDER() const;

    // OpenSSL objects for a TLS server; the chain keeps ownership.
    X509* leaf() const { return leaf_.cert; }
    X509* intermediate() const { return intermediate_.cert; }
    X509* root() const { return root_.cert; }
    EVP_PKEY* leafKey() const { return leaf_.key; }

private:
    struct Identity {
        X509* cert = nullptr;
        EVP_PKEY* key = nullptr;
    };
    Identity root_, intermediate_, leaf_;
};
