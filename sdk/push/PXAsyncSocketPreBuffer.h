#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A growable byte area with a read position and a write position: the bytes a socket
// has read from its descriptor but no read has consumed yet.
//
// Bytes are written at writeBuffer() and published with didWrite(); they are taken from
// readBuffer() and consumed with didRead(). When the read position catches up with the
// write position both go back to the start, so a steady stream reuses the same space.
// The area grows only when a write needs more room than is free, and then by exactly
// the shortfall; it never shrinks.
// Thread: not thread-safe; the socket uses it on its queue.
class PXAsyncSocketPreBuffer {
public:
    explicit PXAsyncSocketPreBuffer(size_t capacity);

    // Grows the area when the free space is smaller than numBytes.
    void ensureCapacityForWrite(size_t numBytes);

    size_t availableBytes() const { return writePointer_ - readPointer_; }
    const uint8_t* readBuffer() const { return area_.get() + readPointer_; }
    // Either out-pointer may be null.
    void getReadBuffer(const uint8_t** buffer, size_t* availableBytes) const;

    size_t availableSpace() const { return size_ - writePointer_; }
    uint8_t* writeBuffer() { return area_.get() + writePointer_; }
    void getWriteBuffer(uint8_t** buffer, size_t* availableSpace);

    void didRead(size_t bytesRead);
    void didWrite(size_t bytesWritten);
    void reset() { readPointer_ = writePointer_ = 0; }

    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> area_;
    size_t size_;
    size_t readPointer_ = 0;  // offsets into area_
    size_t writePointer_ = 0;
};
