#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

// The push service's packets: one request or reply each.
//
//   offset  size  content
//   0       1     0x50
//   1       1     0x0A
//   2       4     r, 0 to 4, drawn at random per packet, little-endian
//   6       4     the packet's total length (17 + body), big-endian
//   10      4     0x00 0x00 0x00 0x00
//   14      1     0x01
//   15      1     the command, low 7 bits
//   16      1     result code: 0 in requests; in replies 0 is success
//   17      n     the Tlv body
//
// Commands: 4 register, 5 unregister, 6 reconnect, 15 tags, 16 click report.
// Stateless; safe from any thread.
class PXTlv {
public:
    static constexpr size_t kHeaderLength = 17;
    static constexpr size_t kMaxPacketLength = 65535;  // what the length field can say

    // The packet of the body (no body: an empty one) and command. None, logged, for a
    // body whose packet would pass 65,535 bytes: its length field could not say so,
    // and callers treat that as a failed send.
    static std::optional<Data> toFullTlvData(const Data& body, int32_t cmd);
    static std::optional<Data> toFullTlvData(const std::optional<Data>& body, int32_t cmd);

    // The body of a reply whose result code (byte 16) is 0, else none. The code is
    // stored through rspCode when given: 255 for a reply too short to carry one.
    // Nothing else of the reply is checked. Logs each outcome to the debug log.
    static std::optional<Data> fromFullTlvData(const Data* reply, uint8_t* rspCode);
    static std::optional<Data> fromFullTlvData(const Data& reply, uint8_t* rspCode) {
        return fromFullTlvData(&reply, rspCode);
    }
};
