/*
 * Encodes bytes to line-broken Base64 through the platform's encoder and decodes text by hand, so
 * that foreign characters are skipped instead of failing the whole text.
 */
#include "platform/security/Base64.h"
#include "sdk/vozo/NSData+VZSDKBase64.h"

std::string vzsdk_base64EncodedString(const Data& data) {
    return Base64::encode(data, NSDataBase64Encoding64CharacterLineLength |
                                    NSDataBase64EncodingEndLineWithCarriageReturn |
                                    NSDataBase64EncodingEndLineWithLineFeed);
}

namespace {

int vzBase64Digit(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Data vzsdk_dataFromBase64String(std::string_view text) {
    std::vector<uint8_t> bytes;
    // Enough for the largest result: ten characters reserve 8 bytes and give 7 at most.
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int digit = vzBase64Digit(c);
        if (digit < 0) continue;
        // Four digits of 6 bits fill the low 24 bits, cut into three bytes from the top: "TWFu"
        // gives "Man".
        group = (group << 6) | static_cast<uint32_t>(digit);
        if (++count < 4) continue;
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        bytes.push_back(static_cast<uint8_t>(group >> 8));
        bytes.push_back(static_cast<uint8_t>(group));
        group = 0;
        count = 0;
    }
    // A short group is shifted to where a full one would have its bits, so the same byte cuts
    // apply: "TWE" holds 18 bits, moves up 6 and gives "Ma".
    if (count == 3) {
        group <<= 6;
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        bytes.push_back(static_cast<uint8_t>(group >> 8));
    } else if (count == 2) {
        group <<= 12;
        bytes.push_back(static_cast<uint8_t>(group >> 16));
    }
    return Data(std::move(bytes));
}
