/*
 * Moves two offsets through one heap area, keeping read position <= write position <= size. A
 * writer makes room first, fills writeBuffer(), then calls didWrite().
 */
#include "sdk/push/PXAsyncSocketPreBuffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

PXAsyncSocketPreBuffer::PXAsyncSocketPreBuffer(size_t capacity)
    : area_(new uint8_t[std::max<size_t>(capacity, 1)]), size_(capacity) {}

void PXAsyncSocketPreBuffer::ensureCapacityForWrite(size_t numBytes) {
    const size_t space = availableSpace();
    if (numBytes <= space) return;
    // With size 100, write position 90 and 30 bytes wanted, 10 are free, so the area grows to 120.
    const size_t grown = size_ + (numBytes - space);
    std::unique_ptr<uint8_t[]> area(new uint8_t[grown]);
    // The unread bytes keep their offset, so both positions stay valid.
    std::memcpy(area.get() + readPointer_, area_.get() + readPointer_, availableBytes());
    // Frees the old area, so pointers obtained before the growth must be fetched again.
    area_ = std::move(area);
    size_ = grown;
}

void PXAsyncSocketPreBuffer::getReadBuffer(const uint8_t** buffer, size_t* available) const {
    if (buffer) *buffer = readBuffer();
    if (available) *available = availableBytes();
}

void PXAsyncSocketPreBuffer::getWriteBuffer(uint8_t** buffer, size_t* space) {
    if (buffer) *buffer = writeBuffer();
    if (space) *space = availableSpace();
}

void PXAsyncSocketPreBuffer::didRead(size_t bytesRead) {
    assert(bytesRead <= availableBytes());
    // The clamp keeps the offsets in order even where assert is compiled out.
    readPointer_ += std::min(bytesRead, availableBytes());
    if (readPointer_ == writePointer_) reset();
}

void PXAsyncSocketPreBuffer::didWrite(size_t bytesWritten) {
    assert(bytesWritten <= availableSpace());
    writePointer_ += std::min(bytesWritten, availableSpace());
}
