/*
 * Joins the body parts into one stream: open() marks the boundaries and returns to the first part,
 * then each read() drains the current part into the caller's buffer and moves on when it has no
 * bytes left. currentPart_ carries the position from one read to the next, and a read starts only
 * while the status is open.
 */
#include "net/HNMultipartBodyStream.h"

#include <algorithm>
#include <cassert>

#include "platform/foundation/NSThread.h"

HNMultipartBodyStream::HNMultipartBodyStream(NSStringEncoding encoding)
    : stringEncoding_(encoding) {}

void HNMultipartBodyStream::appendHTTPBodyPart(std::shared_ptr<HNHTTPBodyPart> part) {
    if (part) parts_.push_back(std::move(part));
}

void HNMultipartBodyStream::setInitialAndFinalBoundaries() {
    if (parts_.empty()) return;
    // All marks are cleared first, because a part appended after an earlier marking leaves the
    // final mark on one that is no longer last.
    for (const auto& part : parts_) {
        part->hasInitialBoundary = false;
        part->hasFinalBoundary = false;
    }
    parts_.front()->hasInitialBoundary = true;
    parts_.back()->hasFinalBoundary = true;
}

uint64_t HNMultipartBodyStream::contentLength() const {
    uint64_t length = 0;
    for (const auto& part : parts_) length += part->contentLength();
    return length;
}

void HNMultipartBodyStream::open() {
    const NSStreamStatus status = streamStatus();
    if (status == NSStreamStatusOpen || status == NSStreamStatusError) return;
    setStatus(NSStreamStatusOpen);
    setInitialAndFinalBoundaries();
    currentPart_ = 0;
}

void HNMultipartBodyStream::close() {
    if (!hasFailed()) setStatus(NSStreamStatusClosed);
}

bool HNMultipartBodyStream::hasBytesAvailable() const {
    return streamStatus() == NSStreamStatusOpen;
}

NSInteger HNMultipartBodyStream::read(uint8_t* buffer, uint64_t maxLength) {
    if (hasFailed()) return -1;
    if (streamStatus() != NSStreamStatusOpen) return 0;
    uint64_t total = 0;
    // With a packet of 10 and maxLength 100, a part read of 8 bytes lets the loop go on; the next
    // is offered 92, and if it gives 30 the read ends with 38.
    while (total < std::min(numberOfBytesInPacket_, maxLength)) {
        if (currentPart_ >= parts_.size()) break;
        HNHTTPBodyPart& part = *parts_[currentPart_];
        if (!part.hasBytesAvailable()) {
            ++currentPart_;
            continue;
        }
        const NSInteger n = part.read(buffer + total, maxLength - total);
        // Bytes gathered earlier in this call are given up: the caller sees only -1.
        if (n < 0) {
            failWithError(part.error().value_or(NSError()));
            return -1;
        }
        total += static_cast<uint64_t>(n);
        // A part that gave 0 bytes yet claimed to have more would keep this loop on it without
        // end.
        assert(n > 0 || !part.hasBytesAvailable());  // HNHTTPBodyPart.cpp (3)
        if (delay_ > 0) NSThread::sleepForTimeInterval(delay_);
    }
    return static_cast<NSInteger>(total);
}

std::shared_ptr<NSInputStream> HNMultipartBodyStream::copy() const {
    auto stream = std::make_shared<HNMultipartBodyStream>(stringEncoding_);
    for (const auto& part : parts_) stream->appendHTTPBodyPart(part->copy());
    stream->setInitialAndFinalBoundaries();
    return stream;
}
