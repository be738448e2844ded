#pragma once

#include <cstddef>

#include "platform/foundation/Data.h"
#include "platform/security/SecBase.h"

// Cryptographically secure random bytes: the platform's SecRandomCopyBytes, from
// OpenSSL's generator. Safe from any thread.
class SecRandom {
public:
    // Fills count bytes; errSecSuccess, or errSecAllocate when the generator fails
    // (the bytes are then unspecified and must not be used).
    static OSStatus copyBytes(size_t count, void* bytes);
    // count fresh bytes; throws std::bad_alloc when the generator fails, since no
    // caller can carry on without them.
    static Data bytes(size_t count);
};
