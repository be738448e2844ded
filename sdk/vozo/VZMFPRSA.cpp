/*
 * Reads a public key from a certificate file and runs RSA over texts of any length, block by
 * block. encrypt() chains the steps: key from disk, cipher blocks, then Base64. The two static
 * methods hold no state and take the key from the caller, so either can be used without a
 * certificate file.
 */
#include "sdk/vozo/VZMFPRSA.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"
#include "sdk/vozo/NSData+VZSDKBase64.h"

namespace {

void rsaFail(NSError* error, OSStatus status) {
    if (error) *error = NSError(VZMFPRSA::kErrorDomain, status);
}

}  // namespace

std::shared_ptr<SecKey> VZMFPRSA::getPublicKey() const {
    std::optional<std::string> path = pubKeyFilePath;
    // The bundle is searched only when no path is set; a set path that cannot be read gives
    // nullptr, not the bundle's key.
    if (!path)
        path = NSBundle::mainBundle()->pathForResource("mfp", "cer", "VozovAVA.bundle/others");
    if (!path) return nullptr;
    const auto bytes = NSFileManager::defaultManager()->contentsAtPath(*path);
    if (!bytes) return nullptr;
    auto certificate = SecCertificate::createWithData(*bytes);
    return certificate ? certificate->copyPublicKey() : nullptr;
}

std::optional<std::string> VZMFPRSA::encrypt(std::string_view text) const {
    auto key = getPublicKey();
    if (!key) return std::nullopt;
    auto cipher = encryptUsingKey(text, *key);
    if (!cipher) return std::nullopt;
    return vzsdk_base64EncodedString(*cipher);
}

std::optional<Data> VZMFPRSA::encryptUsingKey(std::string_view plainText, const SecKey& key,
                                              NSError* error) {
    const size_t block = key.blockSize();
    // Must come before the subtraction: the sizes are unsigned, so a block of 8 would wrap to a
    // huge chunk, and one of 12 would give a chunk of 0 that never advances the loop.
    if (block <= 12) {
        rsaFail(error, errSecParam);
        return std::nullopt;
    }
    // With a 128-byte block a chunk is 116 bytes, so 300 bytes go as 116, 116 and 68 and come out
    // as three blocks.
    const size_t chunk = block - 12;
    Data out;
    for (size_t at = 0; at < plainText.size(); at += chunk) {
        const std::string_view piece = plainText.substr(at, chunk);
        Data cipher;
        const OSStatus status = key.encrypt(kSecPaddingPKCS1, piece.data(), piece.size(), cipher);
        if (status != errSecSuccess) {
            rsaFail(error, status);
            return std::nullopt;
        }
        out.appendData(cipher);
    }
    return out;
}

std::optional<Data> VZMFPRSA::decryptUsingKey(std::string_view cipherText, const SecKey& key,
                                              NSError* error) {
    const size_t block = key.blockSize();
    // Zero is tested first because a remainder by zero is undefined. With a 128-byte block, 384
    // bytes pass and 400 are refused before any decryption.
    if (block == 0 || cipherText.size() % block != 0) {
        rsaFail(error, errSecParam);
        return std::nullopt;
    }
    Data out;
    for (size_t at = 0; at < cipherText.size(); at += block) {
        Data plain;
        const OSStatus status = key.decrypt(kSecPaddingPKCS1, cipherText.data() + at, block, plain);
        if (status != errSecSuccess) {
            rsaFail(error, status);
            return std::nullopt;
        }
        out.appendData(plain);
    }
    return out;
}
