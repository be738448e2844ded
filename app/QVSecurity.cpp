/*
 * Turns text into MD5 hex digests, bytes to and from Base64, and puts both to work around an AES
 * cipher. Encryption runs from key string to digest to key bytes, through CCCryptor, and out as
 * Base64; decryption takes the same path backwards and ends with a UTF-8 check. Both directions
 * get their key from one helper, so they agree as long as the key string, or the salt setting that
 * stands in for it, is unchanged. Apart from compile-time tables nothing is kept between calls.
 */
#include "app/QVSecurity.h"

#include <array>
#include <cstdint>

#include "app/AppSettings.h"
#include "platform/foundation/NSString.h"
#include "platform/security/CCCryptor.h"
#include "platform/security/CCDigest.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, so neither can be taken for a 6-bit value.
constexpr uint8_t kInvalid = 0x7F;
constexpr uint8_t kSkip = 0x7E;  // white space and "=", passed over wherever they stand

// Character to 6-bit value; made at compile time, so it is whole before anyone reads it.
constexpr std::array<uint8_t, 256> makeDecodeTable() {
    std::array<uint8_t, 256> table{};
    // The fill has to come first; the two loops after it overwrite the entries that mean
    // something.
    for (auto& entry : table) entry = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r', '='}) table[static_cast<uint8_t>(c)] = kSkip;
    return table;
}
constexpr std::array<uint8_t, 256> kDecodeTable = makeDecodeTable();

std::string md5Hex(std::string_view text) {
    // The digest covers the text up to its first zero byte, as a C string would.
    if (size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    return CCDigest::md5(text).hexString();
}

Data aesKey(std::optional<std::string_view> key) {
    // Only a missing key falls back to the salt; an empty key string counts as given and is
    // digested as it is.
    const std::string keyString = key ? std::string(*key) : AppSettings::securitySalt();
    // The 32 hex digits themselves serve as the key bytes, 32 * 8 = 256 bits; decoded to 16 bytes
    // they would make a 128-bit key.
    return Data::fromString(QVSecurity::md5OfStringWithSalt(keyString, 0));
}

}  // namespace

std::string QVSecurity::md5OfStringWithSalt(std::string_view text, int withSalt) {
    if (withSalt & 1) return md5Hex(std::string(text) + AppSettings::securitySalt());
    return md5Hex(text);
}

std::optional<std::string> QVSecurity::md5OfStringWithSaltStr(
    std::optional<std::string_view> text, std::optional<std::string_view> salt) {
    if (!text || !salt) return std::nullopt;
    std::string whole;
    whole.reserve(text->size() + 2 * salt->size());
    whole.append(*salt).append(*text).append(*salt);
    return md5Hex(whole);
}

std::string QVSecurity::newStringInBase64FromData(const Data& data) {
    const uint8_t* bytes = data.bytes();
    const size_t length = data.length();
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // "Man" is 77, 97, 110, so group is 0x4D616E, which splits into 19, 22, 5, 46 and gives
        // "TWFu".
        const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    // Left-over bits are filled up with zeros on the right: "M" gives "TQ" and "Ma" gives "TWE".
    if (length - i == 1) {
        out += kAlphabet[bytes[i] >> 2];
        out += kAlphabet[(bytes[i] & 3) << 4];
    } else if (length - i == 2) {
        out += kAlphabet[bytes[i] >> 2];
        out += kAlphabet[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)];
        out += kAlphabet[(bytes[i + 1] & 15) << 2];
    }
    return out;
}

std::optional<Data> QVSecurity::dataFromBase64String(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve((text->size() + 3) / 4 * 3);
    uint32_t group = 0;
    int pending = 0;
    for (char c : *text) {
        const uint8_t value = kDecodeTable[static_cast<uint8_t>(c)];
        // Skipped characters leave group and pending alone, so a line break inside a group of four
        // does no harm.
        if (value == kSkip) continue;
        if (value == kInvalid) return std::nullopt;
        group = (group << 6) | value;
        if (++pending == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            pending = 0;
        }
    }
    switch (pending) {
        // One character carries 6 bits, too few for a byte.
        case 1:
            return std::nullopt;
        case 2:
            // Two characters hold 12 bits, of which the low 4 are filler: "TQ" is 19 * 64 + 16 =
            // 1232, and 1232 >> 4 is 77, "M".
            out.push_back(static_cast<uint8_t>(group >> 4));
            break;
        case 3:
            // Three characters hold 18 bits, the low 2 being filler; the casts keep the lowest
            // eight bits of each shifted value.
            out.push_back(static_cast<uint8_t>(group >> 10));
            out.push_back(static_cast<uint8_t>(group >> 2));
            break;
        default:
            break;
    }
    return Data(std::move(out));
}

std::optional<std::string> QVSecurity::AES256EncryptString(std::string_view text,
                                                           std::optional<std::string_view> key) {
    // Algorithm, padding option, key and null IV must match those in AES256DecryptString, or the
    // result cannot be read back.
    auto cipher = CCCryptor::crypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, aesKey(key),
                                   nullptr, Data::fromString(text));
    if (!cipher) return std::nullopt;
    return newStringInBase64FromData(*cipher);
}

std::optional<std::string> QVSecurity::AES256DecryptString(std::string_view base64,
                                                           std::optional<std::string_view> key) {
    auto input = dataFromBase64String(base64);
    if (!input) return std::nullopt;
    auto plain = CCCryptor::crypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, aesKey(key),
                                  nullptr, std::move(*input));
    if (!plain) return std::nullopt;
    std::string text = plain->toString();
    // A wrong key can by chance leave bytes whose padding passes, so a finished decryption alone
    // does not prove that the result is text.
    if (!NSString::isValidUTF8(text)) return std::nullopt;
    return text;
}
