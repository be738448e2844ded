#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "sdk/push/PXAsyncSocketTLSSettings.h"

class PXAsyncSocketPreBuffer;

// An entry of a socket's read or write queue, with what reads and writes share: the
// caller's tag, the time-out (negative for none; grows with each extension) and the
// bytes done so far.
class PXAsyncPacket {
public:
    enum class Kind { Read, Write, Special };
    PXAsyncPacket(Kind packetKind, NSTimeInterval packetTimeout, int64_t packetTag)
        : kind(packetKind), timeout(packetTimeout), tag(packetTag) {}
    virtual ~PXAsyncPacket() = default;
    const Kind kind;
    NSTimeInterval timeout;
    int64_t tag;
    size_t bytesDone = 0;
};

// One queued read. Its kind follows from its fields: a fixed-length read has readLength
// above 0, a terminator read has a terminator, an available-data read has neither.
// The bytes go to buffer from startOffset on: the caller's buffer (bufferOwner false,
// originalBufferLength its length when queued) or one the socket made (empty, or
// readLength bytes for a fixed-length read).
// Thread: the socket's queue, once queued.
class PXAsyncReadPacket : public PXAsyncPacket {
public:
    PXAsyncReadPacket(std::shared_ptr<Data> buffer, size_t startOffset, size_t readLength,
                      NSTimeInterval timeout, size_t maxLength, std::optional<Data> term,
                      int64_t tag);

    bool isTermRead() const { return term.has_value(); }
    // Grows the buffer so that length more bytes fit after the bytes done.
    void ensureCapacityForAdditionalDataOfLength(size_t length);
    // Where the next byte goes.
    uint8_t* writePosition() { return buffer->mutableBytes() + startOffset + bytesDone; }

    // How many bytes to take for a read without terminator, at most hint: what the read
    // still wants (to its length, or to its maximum), else hint.
    size_t readLengthForNonTermWithHint(size_t hint) const;
    // How many bytes a terminator read may take from the socket, at most hint and the
    // room left before its maximum; *shouldPreBuffer tells whether they must go through
    // the pre-buffer because the packet's buffer lacks that much room.
    size_t readLengthForTermWithHint(size_t hint, bool* shouldPreBuffer) const;
    // How many of the pre-buffer's bytes a terminator read takes: up to and including the
    // terminator when it is there (*found), else as many as its maximum allows. The search
    // also looks at the last bytes already read, for a terminator split across the two.
    size_t readLengthForTermWithPreBuffer(const PXAsyncSocketPreBuffer& preBuffer,
                                          bool* found) const;
    // After numBytes new bytes were read into the buffer (not yet counted in bytesDone):
    // how many of them follow the first terminator (0 when it ends exactly at the end),
    // or -1 when there is no terminator.
    int64_t searchForTermAfterPreBuffering(size_t numBytes) const;
    // How many bytes a read through TLS asks the engine for, at most defaultValue: what a
    // fixed-length read still wants (never through the pre-buffer), else up to the
    // maximum; *shouldPreBuffer when the packet's buffer lacks that much room.
    size_t optimalReadLengthWithDefault(size_t defaultValue, bool* shouldPreBuffer) const;

    std::shared_ptr<Data> buffer;
    size_t startOffset;
    size_t maxLength;
    size_t readLength;
    std::optional<Data> term;
    bool bufferOwner;
    size_t originalBufferLength;
};

// One queued write: the caller's bytes, referenced.
class PXAsyncWritePacket : public PXAsyncPacket {
public:
    PXAsyncWritePacket(std::shared_ptr<const Data> bytes, NSTimeInterval writeTimeout,
                       int64_t writeTag)
        : PXAsyncPacket(Kind::Write, writeTimeout, writeTag), buffer(std::move(bytes)) {}

    std::shared_ptr<const Data> buffer;
};

// The point in both queues at which TLS starts: the reads and writes queued before it
// run in the clear, those after it through TLS.
class PXAsyncSpecialPacket : public PXAsyncPacket {
public:
    explicit PXAsyncSpecialPacket(PXAsyncSocketTLSSettings settings)
        : PXAsyncPacket(Kind::Special, -1, 0), tlsSettings(std::move(settings)) {}

    const PXAsyncSocketTLSSettings tlsSettings;
};
