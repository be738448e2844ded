#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"
#include "platform/security/SecBase.h"

using SecPadding = uint32_t;
inline constexpr SecPadding kSecPaddingNone = 0;
inline constexpr SecPadding kSecPaddingPKCS1 = 1;

// A public key taken from a certificate (SecCertificate::copyPublicKey): the
// platform's SecKeyRef for encryption. Immutable; safe to share between threads.
class SecKey {
public:
    ~SecKey();
    SecKey(const SecKey&) = delete;
    SecKey& operator=(const SecKey&) = delete;

    // Bytes of one cipher block: the RSA modulus length (128 for a 1024-bit key).
    size_t blockSize() const;

    // Encrypts one block, the platform's SecKeyEncrypt. With kSecPaddingPKCS1 the
    // plain text may be up to blockSize() - 11 bytes and the cipher text is exactly
    // blockSize() bytes (random padding, so it differs from call to call).
    // errSecParam for a longer plain text; errSecUnimplemented for other paddings or
    // a key that is not RSA. The cipher text is left empty on failure.
    OSStatus encrypt(SecPadding padding, const void* plainText, size_t plainTextLength,
                     Data& cipherText) const;
    OSStatus encrypt(SecPadding padding, const Data& plainText, Data& cipherText) const {
        return encrypt(padding, plainText.bytes(), plainText.length(), cipherText);
    }

    // The key as DER SubjectPublicKeyInfo (algorithm and key bits): what a
    // public-key pin holds. Empty when OpenSSL cannot write it.
    Data copyExternalRepresentation() const;
    // Same algorithm and key material: the platform's key equality.
    bool operator==(const SecKey& other) const;

private:
    friend class SecCertificate;
    struct Impl;
    explicit SecKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
