#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

// Collects one reply packet of the push service from the bytes a connection delivers,
// however they are cut: first the 10-byte frame start, whose bytes 6 to 9 give the
// packet's total length (big-endian), then exactly the rest of that length. A length
// below 17 (a packet without its result code) or above 65,535 is refused, so the reader
// never holds more than one packet of at most 65,535 bytes.
//
//   PXTpReplyReader reader;
//   socket->readDataToLength(reader.bytesWanted(), ...);        // the frame start
//   ... on each read: switch (reader.append(data)) { case NeedMore: read
//       reader.bytesWanted() more; case Complete: use reader.reply(); case Failed: ... }
//
// Bytes that come after a complete packet fail the reader: one reader reads one reply.
// Thread: one thread at a time.
class PXTpReplyReader {
public:
    static constexpr size_t kFrameStartLength = 10;
    static constexpr size_t kMinPacketLength = 17;
    static constexpr size_t kMaxPacketLength = 65535;

    enum class State { NeedMore, Complete, Failed };

    // Takes the bytes in order and answers where the reply stands.
    State append(const Data& bytes);
    State state() const { return state_; }
    // Bytes still missing from the current stage (the frame start, then the rest); 0 once
    // complete or failed.
    size_t bytesWanted() const;
    // The whole packet, frame included, once complete; empty otherwise.
    const Data& reply() const { return packet_; }

private:
    State state_ = State::NeedMore;
    std::optional<size_t> total_;  // known once the frame start is in
    Data packet_;
};
