/*
 * Fills memory from OpenSSL's generator, reporting failure as a status from one function and as an
 * exception from the other.
 */
#include "platform/security/SecRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <new>

OSStatus SecRandom::copyBytes(size_t count, void* bytes) {
    auto* p = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        // RAND_bytes takes its count as an int, so a larger request is filled in several chunks.
        const size_t chunk = std::min<size_t>(count, INT_MAX);
        if (RAND_bytes(p, static_cast<int>(chunk)) != 1) return errSecAllocate;
        p += chunk;
        count -= chunk;
    }
    return errSecSuccess;
}

Data SecRandom::bytes(size_t count) {
    Data out;
    out.setLength(count);
    if (count && copyBytes(count, out.mutableBytes()) != errSecSuccess) throw std::bad_alloc();
    return out;
}
