#include "sdk/push/PXTlvUtf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

bool PXTlvUtf8::isValid(const char* bytes, size_t length) {
    // Short ASCII texts (names, dates, ids) in two overlapping eight-byte loads.
    if (length >= 8 && length <= 16) {
        uint64_t first, last;
        std::memcpy(&first, bytes, 8);
        std::memcpy(&last, bytes + length - 8, 8);
        if (((first | last) & 0x8080808080808080u) == 0) return true;
    }
    enum class Check { Bytewise, Wide, Wide64 };
    static const Check wide = hasWide64Check() ? Check::Wide64
                              : hasWideCheck() ? Check::Wide
                                               : Check::Bytewise;
    // The 64-byte check takes a short text in one masked block, in about the time the
    // byte-wise check takes over ten ASCII bytes.
    if (wide == Check::Wide64) return isValidWide64(bytes, length);
    if (wide == Check::Wide && length >= kWideFrom) return isValidWide(bytes, length);
    return isValidBytewise(bytes, length);
}

bool PXTlvUtf8::isValidBytewise(const char* bytes, size_t length) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    size_t i = 0;
    while (i < length) {
        // ASCII runs go by eight bytes at a time.
        while (i + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        if (i == length) break;
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The bytes after the lead, and the range of the first of them: narrower than
        // 80..BF where the lead alone would allow an overlong form, a surrogate or a
        // code point past U+10FFFF.
        size_t more;
        uint8_t low = 0x80, high = 0xBF;
        if (lead < 0xC2) {
            return false;  // a stray continuation byte, or C0 and C1 (always overlong)
        } else if (lead < 0xE0) {
            more = 1;
        } else if (lead < 0xF0) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead < 0xF5) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (length - i <= more) return false;  // cut short by the end
        if (s[i + 1] < low || s[i + 1] > high) return false;
        for (size_t k = 2; k <= more; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

bool PXTlvUtf8::hasWideCheck() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool PXTlvUtf8::hasWide64Check() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

#if defined(__x86_64__)

#include <immintrin.h>

// The wide check classifies every pair of neighbouring bytes by three table lookups
// (the high and low nibble of the first byte, the high nibble of the second) whose
// results are bit sets of the errors the pair could be part of; a pair is wrong when
// the three sets share a bit. Third and fourth bytes of a sequence, which look like a
// continuation after a continuation, are matched against the leads two and three bytes
// back. Each byte is paired with the three before it whichever block they are in, so a
// sequence may cross blocks; the text's end must not fall inside a sequence.
namespace {

// The error bits a pair of bytes can show.
constexpr uint8_t kTooShort = 1 << 0;          // a lead not followed by a continuation
constexpr uint8_t kTooLong = 1 << 1;           // a continuation after an ASCII byte
constexpr uint8_t kOverlong3 = 1 << 2;         // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;          // F4 90..BF, F5..FF with 90..BF
constexpr uint8_t kSurrogate = 1 << 4;         // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;         // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;      // F5..FF 80..8F (shares its bit with kOverlong4)
constexpr uint8_t kOverlong4 = 1 << 6;         // F0 80..8F
constexpr uint8_t kTwoContinuations = 1 << 7;  // right only as the third or fourth byte
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;  // any first byte's low nibble

// By the first byte's high nibble.
alignas(16) constexpr uint8_t kFirstHigh[16] = {
    // 0_______ ASCII first
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    // 10______ a continuation first
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
    // 1100____ 1101____ a two-byte lead
    kTooShort | kOverlong2, kTooShort,
    // 1110____ a three-byte lead
    kTooShort | kOverlong3 | kSurrogate,
    // 1111____ a four-byte lead, or no lead at all
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By the first byte's low nibble.
alignas(16) constexpr uint8_t kFirstLow[16] = {
    // ____0000, ____0001
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2,
    // ____001_
    kCarry, kCarry,
    // ____0100
    kCarry | kTooLarge,
    // ____0101 to ____1100
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    // ____1101
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    // ____1110, ____1111
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000};
// By the second byte's high nibble.
alignas(16) constexpr uint8_t kSecondHigh[16] = {
    // 0_______ ASCII second
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    // 1000____
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
    // 1001____
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
    // 101_____
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    // 11______ a lead second
    kTooShort, kTooShort, kTooShort, kTooShort};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load32(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The table's entry for each byte's index (0 to 15), in both halves of the register.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lookup(const uint8_t (&table)[16],
                                                                  __m256i index) {
    return _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table))),
        index);
}

// The error bits of the 32 bytes at block, each paired with the byte before it; the
// three bytes before block must be readable (the text's own, or NULs before its start).
// The bytes before each byte are loaded again from memory rather than shifted in from
// the previous block: a shift across the halves of a 32-byte register costs more than
// the loads.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i blockErrors(const char* block) {
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i input = load32(block);
    const __m256i previous1 = load32(block - 1);
    const __m256i byte1High =
        lookup(kFirstHigh, _mm256_and_si256(_mm256_srli_epi16(previous1, 4), lowNibble));
    const __m256i byte1Low = lookup(kFirstLow, _mm256_and_si256(previous1, lowNibble));
    const __m256i byte2High =
        lookup(kSecondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), lowNibble));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
    // 0x80 where the byte must be a third or fourth byte: E0..FF two back, F0..FF three back.
    const __m256i third = _mm256_subs_epu8(load32(block - 2), _mm256_set1_epi8(char(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(load32(block - 3), _mm256_set1_epi8(char(0xF0 - 0x80)));
    const __m256i mustContinue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(mustContinue, special);
}

// The same classification 64 bytes at a time, from registers: the bytes before each
// byte come from this block and the one before it (zeros before the text's start)
// rather than from loads at one, two and three bytes back, which would each cross a
// cache line and leave the check waiting on loads. The byte shuffle looks up within
// each 128-bit lane, so the 16-entry tables are repeated in all four.
[[gnu::target("avx512bw"), gnu::always_inline]] inline __m512i lookup64(const uint8_t (&table)[16],
                                                                        __m512i index) {
    return _mm512_shuffle_epi8(
        _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(table))), index);
}

[[gnu::target("avx512bw"), gnu::always_inline]] inline __m512i blockErrors64(__m512i input,
                                                                             __m512i previous) {
    const __m512i lowNibble = _mm512_set1_epi8(0x0F);
    // Each 16-byte lane's lane before it (the previous block's last for the first), then
    // each byte's one, two and three bytes back, joined within lanes.
    const __m512i lanesBack = _mm512_alignr_epi64(input, previous, 6);
    const __m512i back1 = _mm512_alignr_epi8(input, lanesBack, 15);
    const __m512i back2 = _mm512_alignr_epi8(input, lanesBack, 14);
    const __m512i back3 = _mm512_alignr_epi8(input, lanesBack, 13);
    const __m512i byte1High =
        lookup64(kFirstHigh, _mm512_and_si512(_mm512_srli_epi16(back1, 4), lowNibble));
    const __m512i byte1Low = lookup64(kFirstLow, _mm512_and_si512(back1, lowNibble));
    const __m512i byte2High =
        lookup64(kSecondHigh, _mm512_and_si512(_mm512_srli_epi16(input, 4), lowNibble));
    const __m512i special = _mm512_and_si512(_mm512_and_si512(byte1High, byte1Low), byte2High);
    const __m512i third = _mm512_subs_epu8(back2, _mm512_set1_epi8(char(0xE0 - 0x80)));
    const __m512i fourth = _mm512_subs_epu8(back3, _mm512_set1_epi8(char(0xF0 - 0x80)));
    const __m512i mustContinue =
        _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(char(0x80)));
    return _mm512_xor_si512(mustContinue, special);
}

// Whether a text that fills its last block exactly ends inside a sequence it does not finish.
bool endsCutShort(const char* bytes, size_t length) {
    const auto* end = reinterpret_cast<const uint8_t*>(bytes + length);
    return end[-1] >= 0xC0 || (length >= 2 && end[-2] >= 0xE0) || (length >= 3 && end[-3] >= 0xF0);
}

}  // namespace

[[gnu::target("avx2")]] bool PXTlvUtf8::isValidWide(const char* bytes, size_t length) {
    if (length == 0) return true;
    // The first block and the last, short one go through a copy with three NULs in front
    // and NULs after: a sequence the end cuts short then meets an ASCII byte and shows
    // as too short. Blocks in between are read in place.
    constexpr size_t kBlock = 32, kBefore = 3;
    alignas(32) char padded[kBefore + kBlock + 29] = {};  // the copy starts at padded + 3
    std::memcpy(padded + kBefore, bytes, std::min(length, kBlock));
    __m256i error = blockErrors(padded + kBefore);
    size_t i = kBlock;
    for (; i + kBlock <= length; i += kBlock)
        error = _mm256_or_si256(error, blockErrors(bytes + i));
    if (i < length) {
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, bytes + i - kBefore, length - i + kBefore);
        error = _mm256_or_si256(error, blockErrors(padded + kBefore));
    }
    // A text that fills its last block exactly ends unpadded: its last three bytes must
    // not open a sequence they do not finish.
    return !endsCutShort(bytes, length) && _mm256_testz_si256(error, error);
}

[[gnu::target("avx512bw")]] bool PXTlvUtf8::isValidWide64(const char* bytes, size_t length) {
    // As isValidWide, with blocks of 64 carried from one to the next in registers. The
    // last, short block is loaded under a mask, the bytes past the end reading as NULs
    // without being touched, so no text needs a padded copy.
    if (length == 0) return true;
    constexpr size_t kBlock = 64;
    __m512i previous = _mm512_setzero_si512();
    __m512i error = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + kBlock <= length; i += kBlock) {
        const __m512i input = _mm512_loadu_si512(bytes + i);
        error = _mm512_or_si512(error, blockErrors64(input, previous));
        previous = input;
    }
    if (i < length) {
        const __m512i input = _mm512_maskz_loadu_epi8((uint64_t{1} << (length - i)) - 1, bytes + i);
        error = _mm512_or_si512(error, blockErrors64(input, previous));
        return _mm512_test_epi8_mask(error, error) == 0;
    }
    return !endsCutShort(bytes, length) && _mm512_test_epi8_mask(error, error) == 0;
}

#else

bool PXTlvUtf8::isValidWide(const char* bytes, size_t length) {
    return isValidBytewise(bytes, length);
}

bool PXTlvUtf8::isValidWide64(const char* bytes, size_t length) {
    return isValidBytewise(bytes, length);
}

#endif
