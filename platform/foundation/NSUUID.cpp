/*
 * Makes 16-byte identifiers from system randomness and converts them to and from their
 * 36-character text. Both directions use the same byte order, so text that parses is written back
 * with the same digits, its letters in upper case.
 */
#include "platform/foundation/NSUUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

void fillRandom(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        // getrandom may return fewer bytes than asked, so the loop goes on from done until the
        // buffer is full; an interrupted call is repeated.
        ssize_t n = getrandom(out + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no system randomness: nothing unique can be made
        }
        done += static_cast<size_t>(n);
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

NSUUID::NSUUID() {
    fillRandom(bytes_.data(), bytes_.size());
    // Only the top bits are overwritten: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0f) | 0x40);  // version 4: random
    bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3f) | 0x80);  // RFC 4122 variant
}

std::optional<NSUUID> NSUUID::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // The groups have even lengths, so the last pair starts at 34 and i + 1 stays within the
        // 36 characters.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return NSUUID(bytes);
}

std::string NSUUID::UUIDString() const {
    const uint8_t* b = bytes_.data();
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}
