#pragma once

#include <cstdint>

#include "platform/foundation/Data.h"

using CCHmacAlgorithm = uint32_t;
inline constexpr CCHmacAlgorithm kCCHmacAlgSHA1 = 0;
inline constexpr CCHmacAlgorithm kCCHmacAlgMD5 = 1;

// Keyed-hash message authentication (RFC 2104): the platform's one-call CCHmac.
class CCHmac {
public:
    // The MAC of data under key (any key length, empty included); empty for an
    // algorithm that is not offered.
    static Data hmac(CCHmacAlgorithm algorithm, const Data& key, const Data& data);
    static Data sha1(const Data& key, const Data& data) { return hmac(kCCHmacAlgSHA1, key, data); }
};
