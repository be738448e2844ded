/*
 * Assembles one length-prefixed reply in two stages, the frame start and then the rest, with
 * total_ telling which stage is current.
 */
#include "sdk/push/PXTpReplyReader.h"

#include <algorithm>

// packet_ never outgrows the current target, because append takes at most this many bytes, so the
// subtraction cannot wrap below zero.
size_t PXTpReplyReader::bytesWanted() const {
    if (state_ != State::NeedMore) return 0;
    return (total_ ? *total_ : kFrameStartLength) - packet_.length();
}

PXTpReplyReader::State PXTpReplyReader::append(const Data& bytes) {
    size_t at = 0;
    while (state_ == State::NeedMore && at < bytes.length()) {
        const size_t take = std::min(bytesWanted(), bytes.length() - at);
        packet_.appendBytes(bytes.bytes() + at, take);
        at += take;
        if (bytesWanted() > 0) break;
        if (!total_) {
            const uint8_t* p = packet_.bytes();
            // The casts widen each byte before the shift. Bytes 0, 0, 0, 42 give 42, so 32 more
            // bytes are wanted after the first 10.
            const size_t total =
                (size_t(p[6]) << 24) | (size_t(p[7]) << 16) | (size_t(p[8]) << 8) | p[9];
            if (total < kMinPacketLength || total > kMaxPacketLength) {
                state_ = State::Failed;
                packet_ = Data();
                return state_;
            }
            total_ = total;
        } else {
            state_ = State::Complete;
        }
    }
    // Also reached when bytes arrive after completion or failure, since the loop is then skipped.
    if (at < bytes.length()) {  // bytes past the end of the reply
        state_ = State::Failed;
        packet_ = Data();
    }
    return state_;
}
