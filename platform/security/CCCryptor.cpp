/*
 * Encrypts or decrypts a whole message in one call through OpenSSL's EVP interface, using AES in
 * CBC or ECB mode, or RC4. The call checks its arguments, prepares a cipher context by the rules
 * of the algorithm, then runs one update and one final step over the input's own buffer, which is
 * resized and returned as the result. AES comes from OpenSSL's default context, while RC4 is
 * fetched once from a private context kept until the process exits.
 */
#include "platform/security/CCCryptor.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <memory>

namespace {

// RC4 lives in OpenSSL's legacy provider. It is loaded into a library context of our
// own, so the process-wide default context (used by TLS and everything else) keeps
// only the default provider.
class LegacyCiphers {
public:
    // The local static is built on the first call, once even if threads race, so the legacy
    // provider is not loaded until RC4 is asked for.
    static const LegacyCiphers& shared() {
        static const LegacyCiphers instance;
        return instance;
    }
    const EVP_CIPHER* rc4() const { return rc4_; }

private:
    // If the context, the legacy provider or the fetch fails, rc4_ stays null and crypt reports
    // kCCUnimplemented.
    LegacyCiphers() {
        context_ = OSSL_LIB_CTX_new();
        if (!context_) return;
        legacy_ = OSSL_PROVIDER_load(context_, "legacy");
        default_ = OSSL_PROVIDER_load(context_, "default");
        if (legacy_) rc4_ = EVP_CIPHER_fetch(context_, "RC4", nullptr);
    }
    // Releases run from the dependent to its base: cipher, providers, then the context that holds
    // them.
    ~LegacyCiphers() {
        EVP_CIPHER_free(rc4_);
        if (default_) OSSL_PROVIDER_unload(default_);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(context_);
    }
    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
    EVP_CIPHER* rc4_ = nullptr;
};

const EVP_CIPHER* aesCipher(size_t keyLength, bool ecb) {
    switch (keyLength) {
        case kCCKeySizeAES128:
            return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
        case kCCKeySizeAES192:
            return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
        case kCCKeySizeAES256:
            return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<Data> fail(CCCryptorStatus code, CCCryptorStatus* status) {
    if (status) *status = code;
    return std::nullopt;
}

}  // namespace

std::optional<Data> CCCryptor::crypt(CCOperation op, CCAlgorithm algorithm, CCOptions options,
                                     const Data& key, const Data* iv, Data input,
                                     CCCryptorStatus* status) {
    if (op != kCCEncrypt && op != kCCDecrypt) return fail(kCCParamError, status);
    // EVP counts in int; leave room for the padding block.
    if (input.length() > static_cast<size_t>(INT_MAX) - 2 * kCCBlockSizeAES128)
        return fail(kCCParamError, status);
    const int encrypt = op == kCCEncrypt ? 1 : 0;

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return fail(kCCMemoryFailure, status);

    if (algorithm == kCCAlgorithmAES) {
        const bool ecb = options & kCCOptionECBMode;
        const EVP_CIPHER* cipher = aesCipher(key.length(), ecb);
        if (!cipher) return fail(kCCParamError, status);
        // ECB takes no initialisation vector, so one passed with it is ignored whatever its
        // length.
        if (!ecb && iv && iv->length() != kCCBlockSizeAES128) return fail(kCCParamError, status);
        const uint8_t zeroIv[kCCBlockSizeAES128] = {};
        const uint8_t* ivBytes = ecb ? nullptr : (iv ? iv->bytes() : zeroIv);
        if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.bytes(), ivBytes, encrypt) != 1)
            return fail(kCCMemoryFailure, status);
        const bool pad = options & kCCOptionPKCS7Padding;
        // EVP pads by default, so padding has to be switched off explicitly when the option is
        // absent.
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0);
        // Only padded encryption can take a partial block: 20 bytes then become 32, while in the
        // other cases they are refused.
        if (input.length() % kCCBlockSizeAES128 != 0 && (!pad || !encrypt))
            return fail(kCCAlignmentError, status);
    } else if (algorithm == kCCAlgorithmRC4) {
        if (key.length() < kCCKeySizeMinRC4 || key.length() > kCCKeySizeMaxRC4)
            return fail(kCCParamError, status);
        const EVP_CIPHER* rc4 = LegacyCiphers::shared().rc4();
        if (!rc4) return fail(kCCUnimplemented, status);
        // The key goes in last, because EVP reads as many key bytes as the length set at that
        // moment.
        if (EVP_CipherInit_ex(ctx.get(), rc4, nullptr, nullptr, nullptr, encrypt) != 1 ||
            EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.length())) != 1 ||
            EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.bytes(), nullptr, encrypt) != 1)
            return fail(kCCMemoryFailure, status);
    } else {
        return fail(kCCUnimplemented, status);
    }

    // In place: OpenSSL allows the output to be exactly the input. A block cipher may
    // write up to one block more than it reads, so its buffer grows first; RC4 writes
    // exactly what it reads.
    const size_t inLength = input.length();
    // Empty AES input does go on, since padded encryption turns it into one full block.
    if (algorithm == kCCAlgorithmRC4 && inLength == 0) {
        if (status) *status = kCCSuccess;
        return input;
    }
    // Padding 16 bytes shows the need: update writes 16 and final another 16. The buffer pointer
    // is taken afterwards because growing can move the storage.
    if (algorithm == kCCAlgorithmAES) input.setLength(inLength + kCCBlockSizeAES128);
    uint8_t* buffer = input.mutableBytes();
    int updated = 0;
    if (EVP_CipherUpdate(ctx.get(), buffer, &updated, buffer, static_cast<int>(inLength)) != 1)
        return fail(kCCDecodeError, status);
    int finished = 0;
    // With padding on, this step writes the padded last block when encrypting, or checks and
    // strips the padding when decrypting, so a wrong key usually shows up here.
    if (EVP_CipherFinal_ex(ctx.get(), buffer + updated, &finished) != 1)
        return fail(kCCDecodeError, status);
    // Cuts the buffer to what was written: 32 encrypted bytes with 5 of padding grow to 48, then
    // shrink to 27.
    input.setLength(static_cast<size_t>(updated) + static_cast<size_t>(finished));
    if (status) *status = kCCSuccess;
    return input;
}
