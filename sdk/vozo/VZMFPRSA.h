#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"

class SecKey;

// RSA encryption of the device fingerprint with the public key of a DER certificate:
// the one at pubKeyFilePath, else the library's "VozovAVA.bundle/others/mfp.cer".
//
// Long texts go in chunks of the key's block size minus 12 bytes (the service reads
// them block by block), each a PKCS#1 v1.5 block; the blocks are joined in order.
// Errors: domain "errorDomain", the platform's status as the code.
// Thread: any.
class VZMFPRSA {
public:
    static constexpr const char* kErrorDomain = "errorDomain";

    explicit VZMFPRSA(std::optional<std::string> keyFilePath = std::nullopt)
        : pubKeyFilePath(std::move(keyFilePath)) {}

    std::optional<std::string> pubKeyFilePath;

    // The certificate's public key; nullptr when the file is missing or holds no
    // certificate with a key.
    std::shared_ptr<SecKey> getPublicKey() const;
    // The Base64 text (vzsdk_base64EncodedString) of the text's UTF-8 bytes encrypted;
    // none without a key or when a block fails.
    std::optional<std::string> encrypt(std::string_view text) const;

    // The cipher blocks of the bytes; empty for empty bytes; none (and the error) when a
    // block fails.
    static std::optional<Data> encryptUsingKey(std::string_view plainText, const SecKey& key,
                                               NSError* error = nullptr);
    // The plain texts of cipher bytes in whole blocks, joined; none (and the error) when
    // a block fails or the key cannot decrypt.
    static std::optional<Data> decryptUsingKey(std::string_view cipherText, const SecKey& key,
                                               NSError* error = nullptr);
};
