#pragma once

#include <cstddef>
#include <cstdint>

namespace vzsdkjn {

// One UTF-8 sequence read from bytes, as RFC 3629 defines them: lead bytes C2 to F4;
// after E0 the next byte is A0 to BF, after ED 80 to 9F, after F0 90 to BF, after F4
// 80 to 8F; every other continuation byte 80 to BF.
struct UTF8Sequence {
    enum Status : uint8_t {
        Valid,
        Illegal,    // length is the maximal well-formed prefix (at least 1 byte)
        Truncated,  // the bytes end inside an otherwise well-formed prefix
    };
    char32_t codePoint;
    size_t length;
    Status status;
};

// Reads the sequence that starts at bytes[0] (a byte of 0x80 or above).
inline UTF8Sequence readUTF8(const uint8_t* bytes, size_t available) {
    const uint8_t lead = bytes[0];
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0xFFFD, 1, UTF8Sequence::Illegal};
    }
    for (size_t k = 1; k < length; ++k) {
        if (k >= available) return {0xFFFD, k, UTF8Sequence::Truncated};
        const uint8_t b = bytes[k];
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return {0xFFFD, k, UTF8Sequence::Illegal};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length, UTF8Sequence::Valid};
}

// U+FDD0 to U+FDEF and every code point whose low 16 bits are FFFE or FFFF.
inline bool isNoncharacter(char32_t cp) {
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// Writes the UTF-8 form of a scalar value; returns its length (1 to 4).
inline size_t writeUTF8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace vzsdkjn
