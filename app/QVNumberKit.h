#pragma once

#include <cstdint>

// Random numbers. Class operations only; safe from any thread.
class QVNumberKit {
public:
    // from + (a uniformly random 32-bit number modulo (to - from + 1)), worked out in
    // unsigned 32-bit arithmetic; when to - from + 1 wraps to 0 (the whole 32-bit range) the
    // random number itself is added. With from <= to the result lies in [from, to].
    static int32_t getRandomNumber(int32_t from, int32_t to);
};
