#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"
#include "platform/security/SecBase.h"

using SecPadding = uint32_t;
inline constexpr SecPadding kSecPaddingNone = 0;
inline constexpr SecPadding kSecPaddingPKCS1 = 1;

// An RSA key: a public key taken from a certificate (SecCertificate::copyPublicKey), or
// a private key read from its DER or PEM bytes. The platform's SecKeyRef. Immutable; safe
// to share between threads.
class SecKey {
public:
    // A private key from its bytes: DER (PKCS#1 RSAPrivateKey or PKCS#8
    // PrivateKeyInfo, unencrypted) or the PEM text of either. nullptr when they hold none
    // (trailing bytes after a DER key are refused too).
    static std::shared_ptr<SecKey> createPrivateKeyWithData(const Data& derOrPem);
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

    // Decrypts one block with a private key, the platform's SecKeyDecrypt. With
    // kSecPaddingPKCS1 the cipher text must be exactly blockSize() bytes; plainText gets
    // what it held. errSecParam for another length or padding that does not check;
    // errSecUnimplemented for other paddings, a public key or a key that is not RSA.
    // The plain text is left empty on failure.
    OSStatus decrypt(SecPadding padding, const void* cipherText, size_t cipherTextLength,
                     Data& plainText) const;
    OSStatus decrypt(SecPadding padding, const Data& cipherText, Data& plainText) const {
        return decrypt(padding, cipherText.bytes(), cipherText.length(), plainText);
    }
    bool isPrivate() const;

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
