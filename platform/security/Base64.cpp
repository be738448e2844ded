/*
 * Converts bytes to Base64 text and back, working in groups of 24 bits: three bytes against four
 * characters of six bits each. Encoding picks characters from the alphabet and sends them through
 * one helper that also inserts line separators. Decoding looks its input up in a table built from
 * that same alphabet at compile time, so the two directions cannot disagree. It collects
 * characters until four complete a group, then judges the leftover ones together with the number
 * of "=" seen.
 */
#include "platform/security/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers lie above 63, so neither can be mistaken for a six-bit value.
constexpr uint8_t kNotInAlphabet = 0xFF;
constexpr uint8_t kPad = 0xFE;

constexpr std::array<uint8_t, 256> makeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = kNotInAlphabet;
    // Stopping at 64 keeps the string's terminating NUL out of the table.
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
    table['='] = kPad;
    return table;
}
constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::string Base64::encode(const Data& data, NSDataBase64EncodingOptions options) {
    return encode(data.view(), options);
}

std::string Base64::encode(std::string_view bytes, NSDataBase64EncodingOptions options) {
    size_t lineLength = 0;
    if (options & NSDataBase64Encoding64CharacterLineLength)
        lineLength = 64;
    else if (options & NSDataBase64Encoding76CharacterLineLength)
        lineLength = 76;
    const bool cr = options & NSDataBase64EncodingEndLineWithCarriageReturn;
    const bool lf = options & NSDataBase64EncodingEndLineWithLineFeed;
    const std::string_view separator = cr == lf ? "\r\n" : (cr ? "\r" : "\n");

    std::string out;
    const size_t encodedLength = (bytes.size() + 2) / 3 * 4;
    out.reserve(encodedLength + (lineLength ? encodedLength / lineLength * 2 : 0));
    size_t column = 0;
    auto put = [&](char c) {
        // The separator waits until another character follows a full line, so 48 bytes at length
        // 64 give one line with nothing after it.
        if (lineLength && column == lineLength) {
            out.append(separator);
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        put(kAlphabet[(group >> 18) & 63]);
        put(kAlphabet[(group >> 12) & 63]);
        put(kAlphabet[(group >> 6) & 63]);
        put(kAlphabet[group & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest) {
        // Missing bytes count as zero bits: the single byte 0x4D makes the group 0x4D0000, whose
        // first two sextets are 19 and 16, hence "TQ==".
        const uint32_t group = (uint32_t(p[i]) << 16) | (rest == 2 ? uint32_t(p[i + 1]) << 8 : 0);
        put(kAlphabet[(group >> 18) & 63]);
        put(kAlphabet[(group >> 12) & 63]);
        put(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::optional<Data> Base64::decode(std::string_view text, NSDataBase64DecodingOptions options) {
    const bool ignoreUnknown = options & NSDataBase64DecodingIgnoreUnknownCharacters;
    Data out;
    out.mutableVector().reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int pending = 0;  // alphabet characters in group
    int pads = 0;
    for (unsigned char c : text) {
        const uint8_t v = kDecode[c];
        if (v == kNotInAlphabet) {
            if (ignoreUnknown) continue;
            return std::nullopt;
        }
        if (v == kPad) {
            if (++pads > 2) return std::nullopt;
            continue;
        }
        if (pads) return std::nullopt;  // data after padding
        group = (group << 6) | v;
        if (++pending == 4) {
            const uint8_t bytes[3] = {uint8_t(group >> 16), uint8_t(group >> 8), uint8_t(group)};
            out.appendBytes(bytes, 3);
            group = 0;
            pending = 0;
        }
    }
    switch (pending) {
        case 0:
            if (pads) return std::nullopt;  // "=" with nothing to pad
            break;
        // One character carries six bits, too few for a byte.
        case 1:
            return std::nullopt;
        // Two characters hold 12 bits, the byte on top: "TQ" gives 0x4D0, shifted down to 0x4D.
        case 2: {
            if (pads && pads != 2) return std::nullopt;
            const uint8_t b = uint8_t(group >> 4);
            out.appendBytes(&b, 1);
            break;
        }
        // Three characters hold 18 bits: two bytes above two spare bits.
        case 3: {
            if (pads && pads != 1) return std::nullopt;
            const uint8_t bytes[2] = {uint8_t(group >> 10), uint8_t(group >> 2)};
            out.appendBytes(bytes, 2);
            break;
        }
    }
    return out;
}
