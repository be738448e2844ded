#include "sdk/push/PXTlvUtf8.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

bool PXTlvUtf8::isValid(const char* bytes, size_t length) {
    static const bool wide = hasWideCheck();
    if (wide && length >= kWideFrom) return isValidWide(bytes, length);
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

#if defined(__x86_64__)

// The wide check classifies every pair of neighbouring bytes by three table lookups
// (the high and low nibble of the first byte, the high nibble of the second) whose
// results are bit sets of the errors the pair could be part of; a pair is wrong when
// the three sets share a bit. Third and fourth bytes of a sequence, which look like a
// continuation after a continuation, are matched against the leads two and three bytes
// back. Each block carries its last three bytes into the next, so a sequence may cross
// blocks; the text's end must not fall inside a sequence.
namespace {

// The error bits a pair of bytes can show.
constexpr uint8_t kTooShort = 1 << 0;  // a lead not followed by a continuation
constexpr uint8_t kTooLong = 1 << 1;   // a continuation after an ASCII byte
constexpr uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF with 90..BF
constexpr uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F (shares its bit with kOverlong4)
constexpr uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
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

// What one block leaves for the next.
struct PXTlvUtf8Blocks {
    __m256i error;
    __m256i previous;

    // The block's bytes shifted N places later, the previous block's last N in front.
    template <int N>
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i before(__m256i input, __m256i previous) {
        return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
    }

    // The table's entry for each byte's index (0 to 15), in both halves of the block.
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i lookup(const uint8_t (&table)[16], __m256i index) {
        return _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table))), index);
    }

    [[gnu::target("avx2"), gnu::always_inline]] static __m256i highNibbles(__m256i v) {
        return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    }

    [[gnu::target("avx2"), gnu::always_inline]] void check(__m256i input) {
        const __m256i previous1 = before<1>(input, previous);
        const __m256i byte1High = lookup(kFirstHigh, highNibbles(previous1));
        const __m256i byte1Low = lookup(kFirstLow, _mm256_and_si256(previous1, _mm256_set1_epi8(0x0F)));
        const __m256i byte2High = lookup(kSecondHigh, highNibbles(input));
        const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
        // 0x80 where the byte must be a third or fourth byte: E0..FF two back, F0..FF three back.
        const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(mustContinue, special));
        previous = input;
    }
};

}  // namespace

[[gnu::target("avx2")]] bool PXTlvUtf8::isValidWide(const char* bytes, size_t length) {
    PXTlvUtf8Blocks blocks{_mm256_setzero_si256(), _mm256_setzero_si256()};
    size_t i = 0;
    for (; i + 32 <= length; i += 32)
        blocks.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
    if (i < length) {
        // The rest, padded with NULs: a sequence the end cuts short then meets an ASCII
        // byte and shows as too short.
        alignas(32) char tail[32] = {};
        std::memcpy(tail, bytes + i, length - i);
        blocks.check(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    }
    // Nonzero where a lead in the last three bytes opens a sequence the text does not finish
    // (after a padded tail those bytes are NULs, and the tail's own check has seen it).
    const __m256i lastLeads = _mm256_setr_epi8(
        char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
        char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
        char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
        char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
    const __m256i error = _mm256_or_si256(blocks.error, _mm256_subs_epu8(blocks.previous, lastLeads));
    return _mm256_testz_si256(error, error);
}

#else

bool PXTlvUtf8::isValidWide(const char* bytes, size_t length) { return isValidBytewise(bytes, length); }

#endif
