/*
 * Parses X.509 certificates and RSA or other keys with OpenSSL and wraps them in shared objects
 * that own the parsed form. A SecKey comes either from a certificate's public key or from private
 * key bytes, and the isPrivate flag set at that point later decides whether decrypt is allowed.
 * Encryption and decryption offer RSA with PKCS#1 padding only, and both clear the output first,
 * so a failed call leaves it empty.
 */
#include "platform/security/SecCertificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <string_view>

struct SecCertificate::Impl {
    std::unique_ptr<X509, decltype(&X509_free)> x509{nullptr, &X509_free};
};

struct SecKey::Impl {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    bool isPrivate = false;
};

std::shared_ptr<SecCertificate> SecCertificate::createWithData(const Data& der) {
    // d2i_X509 takes the length as a long, so the bound keeps the cast below exact.
    if (der.empty() || der.length() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.bytes();
    auto impl = std::make_unique<Impl>();
    impl->x509.reset(d2i_X509(nullptr, &p, static_cast<long>(der.length())));
    // d2i_X509 moves p past what it parsed. A 900-byte certificate in a 901-byte buffer leaves p
    // one short of the end and is refused.
    if (!impl->x509 || p != der.bytes() + der.length()) return nullptr;
    return std::shared_ptr<SecCertificate>(new SecCertificate(der, std::move(impl)));
}

SecCertificate::SecCertificate(Data der, std::unique_ptr<Impl> impl)
    : der_(std::move(der)), impl_(std::move(impl)) {}

SecCertificate::~SecCertificate() = default;

std::shared_ptr<SecKey> SecCertificate::copyPublicKey() const {
    auto impl = std::make_unique<SecKey::Impl>();
    // The reference is counted by OpenSSL, so the key stays valid after the certificate is
    // destroyed.
    impl->key.reset(X509_get_pubkey(impl_->x509.get()));  // a new reference
    if (!impl->key) return nullptr;
    return std::shared_ptr<SecKey>(new SecKey(std::move(impl)));
}

std::shared_ptr<SecKey> SecKey::createPrivateKeyWithData(const Data& derOrPem) {
    // The bound is INT_MAX because BIO_new_mem_buf takes an int; it also covers the long used for
    // DER.
    if (derOrPem.empty() || derOrPem.length() > static_cast<size_t>(INT_MAX)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->isPrivate = true;
    static constexpr std::string_view kPEM = "-----BEGIN ";
    // The marker is searched for anywhere, not just at the start, since PEM text may carry other
    // lines before its first block.
    if (derOrPem.view().find(kPEM) != std::string_view::npos) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(derOrPem.bytes(), static_cast<int>(derOrPem.length())), &BIO_free);
        if (bio) impl->key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    } else {
        const unsigned char* p = derOrPem.bytes();
        impl->key.reset(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(derOrPem.length())));
        // As with certificates, DER must fill the input exactly: even one newline after the key
        // makes it refused.
        if (p != derOrPem.bytes() + derOrPem.length()) impl->key.reset();
    }
    // Failed parsing leaves entries in the thread's OpenSSL error queue, where a later, unrelated
    // call that inspects the queue could mistake them for its own.
    ERR_clear_error();
    if (!impl->key) return nullptr;
    return std::shared_ptr<SecKey>(new SecKey(std::move(impl)));
}

SecKey::SecKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

bool SecKey::isPrivate() const { return impl_->isPrivate; }

OSStatus SecKey::decrypt(SecPadding padding, const void* cipherText, size_t cipherTextLength,
                         Data& plainText) const {
    plainText = Data();
    if (padding != kSecPaddingPKCS1 || !impl_->isPrivate ||
        EVP_PKEY_get_base_id(impl_->key.get()) != EVP_PKEY_RSA)
        return errSecUnimplemented;
    const size_t block = blockSize();
    // RSA ciphertext is exactly as long as the modulus: 256 bytes for a 2048-bit key. This takes
    // one block per call, so longer data must be split by the caller.
    if (!cipherText || cipherTextLength != block) return errSecParam;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(impl_->key.get(), nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return errSecAllocate;
    Data out;
    out.setLength(block);
    // On input this is the room in out; on success OpenSSL replaces it with the length of the
    // message without its padding.
    size_t written = block;
    const int done =
        EVP_PKEY_decrypt(ctx.get(), out.mutableBytes(), &written,
                         static_cast<const unsigned char*>(cipherText), cipherTextLength);
    ERR_clear_error();
    if (done != 1) return errSecParam;
    out.setLength(written);
    plainText = std::move(out);
    return errSecSuccess;
}

SecKey::~SecKey() = default;

size_t SecKey::blockSize() const {
    // For RSA this is the modulus size in bytes. An OpenSSL error becomes 0, which encrypt then
    // refuses as too small.
    const int size = EVP_PKEY_get_size(impl_->key.get());
    return size > 0 ? static_cast<size_t>(size) : 0;
}

OSStatus SecKey::encrypt(SecPadding padding, const void* plainText, size_t plainTextLength,
                         Data& cipherText) const {
    cipherText = Data();
    if (padding != kSecPaddingPKCS1 || EVP_PKEY_get_base_id(impl_->key.get()) != EVP_PKEY_RSA)
        return errSecUnimplemented;
    const size_t block = blockSize();
    // PKCS#1 v1.5 padding takes at least 11 bytes, so a 256-byte block carries at most 245 bytes
    // of text. Testing block < 11 first keeps the unsigned subtraction from wrapping to a huge
    // limit.
    if (block < 11 || plainTextLength > block - 11 || (!plainText && plainTextLength))
        return errSecParam;

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(impl_->key.get(), nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return errSecAllocate;
    static const unsigned char kNothing = 0;
    // An empty message is allowed and may come with a null pointer, so OpenSSL is given a valid
    // address instead.
    const auto* in = plainTextLength ? static_cast<const unsigned char*>(plainText) : &kNothing;
    Data out;
    out.setLength(block);
    size_t written = block;
    if (EVP_PKEY_encrypt(ctx.get(), out.mutableBytes(), &written, in, plainTextLength) != 1)
        return errSecParam;
    out.setLength(written);
    cipherText = std::move(out);
    return errSecSuccess;
}

Data SecKey::copyExternalRepresentation() const {
    unsigned char* buffer = nullptr;
    // With a null buffer, i2d_PUBKEY allocates the output itself, hence the OPENSSL_free below
    // once the bytes are copied. It writes the public half only, even for a private key.
    const int length = i2d_PUBKEY(impl_->key.get(), &buffer);
    if (length <= 0) return Data();
    Data der(buffer, static_cast<size_t>(length));
    OPENSSL_free(buffer);
    return der;
}

bool SecKey::operator==(const SecKey& other) const {
    // EVP_PKEY_eq compares public parts, so a private key equals its own public key. It answers 0
    // or a negative number for different or incomparable keys, so only 1 counts as equal.
    return EVP_PKEY_eq(impl_->key.get(), other.impl_->key.get()) == 1;
}
