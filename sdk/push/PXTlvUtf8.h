#pragma once

#include <cstddef>

// Whether bytes are well-formed UTF-8 as RFC 3629 defines it: no overlong forms (C0,
// C1, E0 80..9F, F0 80..8F), no surrogates (ED A0..BF), nothing past U+10FFFF (F4
// 90..BF, F5..FF), no stray continuation byte and no sequence cut short by the end.
// NUL is a character like any other.
//
// The Tlv reader checks every text it reads, so the check runs over every byte of a
// reply. Texts go through 64 bytes at a time with AVX-512 where the processor has it
// (a short text, or a text's last bytes, in one block loaded under a mask); else texts
// of 64 bytes and more go 32 at a time with AVX2. Neither branches on whether a block is
// ASCII (push texts mix CJK and ASCII in runs shorter than a block, where such a branch
// is a coin toss). Shorter texts without AVX-512, and other processors, take the
// byte-wise check, which skips ASCII 8 bytes at a time.
class PXTlvUtf8 {
public:
    static bool isValid(const char* bytes, size_t length);

    // The two checks on their own, for tests that hold them to each other.
    static bool isValidBytewise(const char* bytes, size_t length);
    static bool hasWideCheck();  // whether isValidWide (AVX2) may be called here
    static bool isValidWide(const char* bytes, size_t length);
    static bool hasWide64Check();  // whether isValidWide64 (AVX-512) may be called here
    static bool isValidWide64(const char* bytes, size_t length);

    // Without AVX-512, texts shorter than this take the byte-wise check.
    static constexpr size_t kWideFrom = 64;
};
