#include "app/QVNumberKit.h"

#include "platform/security/SecRandom.h"

int32_t QVNumberKit::getRandomNumber(int32_t from, int32_t to) {
    uint32_t random = 0;
    if (SecRandom::copyBytes(sizeof random, &random) != errSecSuccess)
        random = 0;  // the generator failed: the lowest value is still in range
    const uint32_t span = static_cast<uint32_t>(to) - static_cast<uint32_t>(from) + 1u;
    const uint32_t offset = span == 0 ? random : random % span;
    return static_cast<int32_t>(static_cast<uint32_t>(from) + offset);
}
