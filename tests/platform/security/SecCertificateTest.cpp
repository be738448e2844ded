// Groups: certificates (DER accepted, junk refused); RSA encryption with a
// certificate's public key, checked by deciphering with the private key the test made;
// private keys read from DER and PEM, decrypting.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecRandom.h"

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// An RSA key and a self-signed certificate for it, made with OpenSSL.
struct TestIdentity {
    PKey key{nullptr, &EVP_PKEY_free};
    Data der;

    explicit TestIdentity(unsigned bits) {
        key.reset(EVP_RSA_gen(bits));
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("mfp"), -1, -1, 0);
        X509_set_issuer_name(cert.get(), name);
        X509_set_pubkey(cert.get(), key.get());
        X509_sign(cert.get(), key.get(), EVP_sha256());
        unsigned char* out = nullptr;
        const int length = i2d_X509(cert.get(), &out);
        der = Data(out, static_cast<size_t>(length));
        OPENSSL_free(out);
    }

    Data decrypt(const Data& cipher) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY_decrypt_init(ctx.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
        size_t length = 0;
        EVP_PKEY_decrypt(ctx.get(), nullptr, &length, cipher.bytes(), cipher.length());
        Data plain;
        plain.setLength(length);
        if (EVP_PKEY_decrypt(ctx.get(), plain.mutableBytes(), &length, cipher.bytes(),
                             cipher.length()) != 1)
            return Data();
        plain.setLength(length);
        return plain;
    }
};

const TestIdentity& identity1024() {
    static const TestIdentity identity(1024);
    return identity;
}

}  // namespace

TEST(SecCertificateTest, ReadsDERAndRefusesAnythingElse) {
    const Data& der = identity1024().der;
    auto cert = SecCertificate::createWithData(der);
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->data(), der);

    Data trailing = der;
    trailing.appendBytes("x", 1);
    const Data truncated = der.subdataWithRange({0, der.length() - 1});
    for (const Data& junk :
         {Data(), Data::fromString("-----BEGIN CERTIFICATE-----"), truncated, trailing}) {
        EXPECT_FALSE(SecCertificate::createWithData(junk));
    }
}

TEST(SecCertificateTest, PublicKeyEncryptsWhatThePrivateKeyDecrypts) {
    auto key = SecCertificate::createWithData(identity1024().der)->copyPublicKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->blockSize(), 128u);

    // Up to block size - 11 bytes fit one block; the padding is random.
    for (size_t length : {size_t(0), size_t(58), size_t(116), size_t(117)}) {
        SCOPED_TRACE(length);
        const Data plain = SecRandom::bytes(length);
        Data cipher;
        ASSERT_EQ(key->encrypt(kSecPaddingPKCS1, plain, cipher), errSecSuccess);
        EXPECT_EQ(cipher.length(), 128u);
        EXPECT_EQ(identity1024().decrypt(cipher), plain);
        Data again;
        key->encrypt(kSecPaddingPKCS1, plain, again);
        EXPECT_NE(again, cipher);
    }
}

TEST(SecCertificateTest, EncryptRefusesOverlongTextAndOtherPaddings) {
    auto key = SecCertificate::createWithData(identity1024().der)->copyPublicKey();
    Data cipher = Data::fromString("stale");
    EXPECT_EQ(key->encrypt(kSecPaddingPKCS1, Data(std::vector<uint8_t>(118, 1)), cipher),
              errSecParam);
    EXPECT_TRUE(cipher.empty());
    EXPECT_EQ(key->encrypt(kSecPaddingNone, Data(std::vector<uint8_t>(128, 1)), cipher),
              errSecUnimplemented);
}

TEST(SecCertificateTest, BlockSizeFollowsTheKey) {
    const TestIdentity identity(2048);
    auto key = SecCertificate::createWithData(identity.der)->copyPublicKey();
    EXPECT_EQ(key->blockSize(), 256u);
    Data cipher;
    ASSERT_EQ(key->encrypt(kSecPaddingPKCS1, Data::fromString("{\"1\":\"iPhone OS,8.1\"}"), cipher),
              errSecSuccess);
    EXPECT_EQ(identity.decrypt(cipher).toString(), "{\"1\":\"iPhone OS,8.1\"}");
}

// The private key read back from the forms a key file takes decrypts what the
// certificate's public key encrypted; junk, a public key and a wrong length are refused.
TEST(SecCertificateTest, PrivateKeyFromDERAndPEMDecrypts) {
    const TestIdentity& identity = identity1024();
    auto write = [&](int (*der)(const EVP_PKEY*, unsigned char**)) {
        unsigned char* out = nullptr;
        const int length = der(identity.key.get(), &out);
        Data bytes(out, static_cast<size_t>(length));
        OPENSSL_free(out);
        return bytes;
    };
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* pemBytes = nullptr;
    const long pemLength = BIO_get_mem_data(bio.get(), &pemBytes);
    const Data pem(pemBytes, static_cast<size_t>(pemLength));
    const Data pkcs1 = write(&i2d_PrivateKey);  // RSAPrivateKey for an RSA key
    Data pkcs8Info;
    {
        std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
            EVP_PKEY2PKCS8(identity.key.get()), &PKCS8_PRIV_KEY_INFO_free);
        unsigned char* out = nullptr;
        const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out);
        pkcs8Info = Data(out, static_cast<size_t>(length));
        OPENSSL_free(out);
    }

    auto publicKey = SecCertificate::createWithData(identity.der)->copyPublicKey();
    const Data plain = Data::fromString("{\"14\":\"iPhone\"}");
    Data cipher;
    ASSERT_EQ(publicKey->encrypt(kSecPaddingPKCS1, plain, cipher), errSecSuccess);
    for (const Data& form : {pkcs1, pkcs8Info, pem}) {
        auto key = SecKey::createPrivateKeyWithData(form);
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->isPrivate());
        Data back;
        EXPECT_EQ(key->decrypt(kSecPaddingPKCS1, cipher, back), errSecSuccess);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(key->decrypt(kSecPaddingPKCS1, cipher.subdataWithRange({0, 127}), back),
                  errSecParam);
        EXPECT_TRUE(back.empty());
    }
    Data trailing = pkcs1;
    trailing.appendBytes("x", 1);
    for (const Data& junk :
         {Data(), Data::fromString("-----BEGIN PRIVATE KEY-----\nAA\n"), trailing, identity.der})
        EXPECT_FALSE(SecKey::createPrivateKeyWithData(junk));
    Data back;
    EXPECT_FALSE(publicKey->isPrivate());
    EXPECT_EQ(publicKey->decrypt(kSecPaddingPKCS1, cipher, back), errSecUnimplemented);
}
