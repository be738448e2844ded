/*
 * Frames a Tlv body as a push packet and takes the body back out of a reply. toFullTlvData checks
 * the size, then fills the header byte by byte and copies the body behind it. fromFullTlvData
 * checks the reply's length before it reads the result code, and copies the body out when that
 * code is 0.
 */
#include "sdk/push/PXTlv.h"

#include <cstring>

#include "platform/security/SecRandom.h"
#include "sdk/push/PXDebugLog.h"

std::optional<Data> PXTlv::toFullTlvData(const std::optional<Data>& body, int32_t cmd) {
    return body ? toFullTlvData(*body, cmd) : toFullTlvData(Data(), cmd);
}

std::optional<Data> PXTlv::toFullTlvData(const Data& body, int32_t cmd) {
    // A 300-byte body gives 317, or 0x013D, so bytes 8 and 9 become 0x01 and 0x3D.
    const size_t total = kHeaderLength + body.length();
    if (total > kMaxPacketLength) {
        PXDebugLog("[pxpush error]tlvData is too long! package Size is %zu", total);
        return std::nullopt;
    }
    uint32_t random = 0;
    SecRandom::copyBytes(sizeof random, &random);
    random %= 5;

    std::vector<uint8_t> packet(total);
    packet[0] = 0x50;
    packet[1] = 0x0A;
    for (int i = 0; i < 4; ++i) packet[2 + i] = static_cast<uint8_t>(random >> (8 * i));
    packet[6] = 0;
    packet[7] = 0;
    packet[8] = static_cast<uint8_t>(total >> 8);
    packet[9] = static_cast<uint8_t>(total);
    // 10 to 13 stay 0
    packet[14] = 0x01;
    packet[15] = static_cast<uint8_t>(cmd & 0x7F);
    packet[16] = 0x00;
    if (!body.empty()) std::memcpy(packet.data() + kHeaderLength, body.bytes(), body.length());
    PXDebugLog("package Size is %d", static_cast<int>(total));
    return Data(std::move(packet));
}

std::optional<Data> PXTlv::fromFullTlvData(const Data* reply, uint8_t* rspCode) {
    // Set first, so the early returns for a missing or short reply leave 255 behind.
    if (rspCode) *rspCode = 0xFF;
    if (!reply) return std::nullopt;
    // Signed, so that a 5-byte reply gives -5 below instead of wrapping to a huge size.
    const auto length = static_cast<long>(reply->length());
    PXDebugLog("[pxpush info]msgLen's length is %ld", length - 10);
    if (length - 10 <= 0) {
        PXDebugLog("[pxpush error]tlvData is wrong! msgLen<=0");
        return std::nullopt;
    }
    // Guards the read of byte 16: 11 to 16 bytes fail here, while exactly 17 pass and give an
    // empty body.
    if (length - static_cast<long>(kHeaderLength) < 0) {
        PXDebugLog("[pxpush error]tlvData is wrong! tlvLen<=0");
        return std::nullopt;
    }
    const uint8_t code = reply->bytes()[16];
    if (rspCode) *rspCode = code;
    if (code != 0) {
        PXDebugLog("[pxpush warning!]rspCode is %d", code);
        return std::nullopt;
    }
    PXDebugLog("[pxpush success]rspCode is 0");
    return Data(reply->bytes() + kHeaderLength, reply->length() - kHeaderLength);
}
