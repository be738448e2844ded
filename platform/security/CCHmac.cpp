/*
 * Computes a one-call HMAC with OpenSSL, choosing the hash from the algorithm number and answering
 * empty Data on failure.
 */
#include "platform/security/CCHmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>

Data CCHmac::hmac(CCHmacAlgorithm algorithm, const Data& key, const Data& data) {
    const EVP_MD* md = nullptr;
    if (algorithm == kCCHmacAlgSHA1)
        md = EVP_sha1();
    else if (algorithm == kCCHmacAlgMD5)
        md = EVP_md5();
    else
        return Data();

    // HMAC takes the key length as an int, so a longer key would not survive the cast below.
    if (key.length() > static_cast<size_t>(INT32_MAX)) return Data();
    static const uint8_t kNothing = 0;  // HMAC wants non-null pointers even for no bytes
    Data out;
    out.setLength(EVP_MAX_MD_SIZE);
    unsigned int written = 0;
    if (!HMAC(md, key.empty() ? &kNothing : key.bytes(), static_cast<int>(key.length()),
              data.empty() ? &kNothing : data.bytes(), data.length(), out.mutableBytes(), &written))
        return Data();
    // Trims the largest-digest buffer to 20 bytes for SHA-1 or 16 for MD5.
    out.setLength(written);
    return out;
}
