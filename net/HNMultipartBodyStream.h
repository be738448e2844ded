#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/HNHTTPBodyPart.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/urlloading/NSInputStream.h"

// The body stream of a multipart request: produces the bytes of its parts on demand,
// one part after another, straight into the reader's buffer, so files and streams are
// never loaded whole. The bytes are exactly the parts' layout (HNHTTPBodyPart.h), and
// their number is contentLength(), which the request announces as its Content-Length.
//
// Status: not open, then open from open() on (also after the last byte: only a read
// that returns 0 marks the end) until close(). Reading a stream that is not open, or
// closed, returns 0. A part that fails (its source ends early, holds more than it
// declared, or cannot be read) fails the stream: the read answers -1, streamError()
// holds the part's error, and every later read answers -1 too, so the request fails
// instead of sending a body that does not match its length.
//
// Polled only: the stream raises no events; schedules and the delegate are kept but
// never used.
// Throttling: a read stops taking parts once it holds numberOfBytesInPacket bytes (a
// single part read may go past it), and sleeps delay seconds after every part read,
// on the reading thread and the kit's clock.
// Thread: any thread reads, one reader at a time; every phase change of a part runs on
// the reading thread. Append parts before the stream is read.
class HNMultipartBodyStream : public NSInputStream {
public:
    static constexpr uint64_t kUnlimitedPacketSize = 0x7FFFFFFFFFFFFFFFull;

    explicit HNMultipartBodyStream(NSStringEncoding encoding);

    NSStringEncoding stringEncoding() const { return stringEncoding_; }
    const std::vector<std::shared_ptr<HNHTTPBodyPart>>& HTTPBodyParts() const { return parts_; }
    void appendHTTPBodyPart(std::shared_ptr<HNHTTPBodyPart> part);
    bool isEmpty() const { return parts_.empty(); }
    // Marks the first part as having the initial boundary and the last as having the
    // final one (both on a single part); clears the marks of the others.
    void setInitialAndFinalBoundaries();
    // The sum of the parts' lengths; 0 without parts.
    uint64_t contentLength() const;

    uint64_t numberOfBytesInPacket() const { return numberOfBytesInPacket_; }
    void setNumberOfBytesInPacket(uint64_t bytes) { numberOfBytesInPacket_ = bytes; }
    NSTimeInterval delay() const { return delay_; }
    void setDelay(NSTimeInterval seconds) { delay_ = seconds; }

    // Opens the stream and starts reading before the first part (parts already read
    // stay read). Nothing when it is open already or has failed.
    void open() override;
    void close() override;
    NSInteger read(uint8_t* buffer, uint64_t maxLength) override;
    // True exactly while the stream is open.
    bool hasBytesAvailable() const override;

    // A new, unthrottled stream of the same encoding holding a copy of every part
    // (HNHTTPBodyPart::copy), boundaries marked. Parts whose body is data or a file give
    // their bytes again; a part whose body is a stream shares it, so once that stream
    // was read the copy fails at that part.
    std::shared_ptr<NSInputStream> copy() const override;

private:
    NSStringEncoding stringEncoding_;
    std::vector<std::shared_ptr<HNHTTPBodyPart>> parts_;
    size_t currentPart_ = 0;
    uint64_t numberOfBytesInPacket_ = kUnlimitedPacketSize;
    NSTimeInterval delay_ = 0;
};
