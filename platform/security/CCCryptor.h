#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

// Symmetric ciphers: the platform's one-call CCCrypt, for AES (CBC or ECB, with or
// without PKCS#7 padding) and RC4.
//
// Constants keep the platform's names and values. AES takes a 16-, 24- or 32-byte
// key (AES-128/192/256, all under kCCAlgorithmAES); RC4 a key of 1 to 512 bytes.
using CCCryptorStatus = int32_t;
inline constexpr CCCryptorStatus kCCSuccess = 0;
inline constexpr CCCryptorStatus kCCParamError = -4300;      // bad key size, IV or option
inline constexpr CCCryptorStatus kCCBufferTooSmall = -4301;  // (not produced: output grows)
inline constexpr CCCryptorStatus kCCMemoryFailure = -4302;   // the cipher could not be set up
inline constexpr CCCryptorStatus kCCAlignmentError = -4303;  // input not whole blocks
inline constexpr CCCryptorStatus kCCDecodeError = -4304;     // bad padding on decryption
inline constexpr CCCryptorStatus kCCUnimplemented = -4305;   // algorithm not offered

using CCOperation = uint32_t;
inline constexpr CCOperation kCCEncrypt = 0;
inline constexpr CCOperation kCCDecrypt = 1;

using CCAlgorithm = uint32_t;
inline constexpr CCAlgorithm kCCAlgorithmAES128 = 0;  // AES with any of the three key sizes
inline constexpr CCAlgorithm kCCAlgorithmAES = 0;
inline constexpr CCAlgorithm kCCAlgorithmRC4 = 4;

using CCOptions = uint32_t;
inline constexpr CCOptions kCCOptionPKCS7Padding = 0x0001;
inline constexpr CCOptions kCCOptionECBMode = 0x0002;

inline constexpr size_t kCCKeySizeAES128 = 16;
inline constexpr size_t kCCKeySizeAES192 = 24;
inline constexpr size_t kCCKeySizeAES256 = 32;
inline constexpr size_t kCCKeySizeMinRC4 = 1;
inline constexpr size_t kCCKeySizeMaxRC4 = 512;
inline constexpr size_t kCCBlockSizeAES128 = 16;

class CCCryptor {
public:
    // Enciphers or deciphers input in one call and answers the result, or nullopt
    // with the reason in status (when given).
    //
    // AES: CBC unless kCCOptionECBMode; iv is 16 bytes, or nullptr for 16 zero bytes,
    // and is ignored in ECB mode. With kCCOptionPKCS7Padding encryption always adds
    // 1 to 16 bytes and decryption checks and strips them (kCCDecodeError when they
    // are wrong); without it the input must be whole blocks (kCCAlignmentError).
    // RC4: options and iv are ignored; a fresh key schedule is made for every call,
    // so enciphering and deciphering are the same call.
    //
    // The input is taken by value and worked on in place: a caller that moves its
    // buffer in gets it back as the result with no second copy.
    static std::optional<Data> crypt(CCOperation op, CCAlgorithm algorithm, CCOptions options,
                                     const Data& key, const Data* iv, Data input,
                                     CCCryptorStatus* status = nullptr);
};
