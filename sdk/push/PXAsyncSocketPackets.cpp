/*
 * Works out how much a queued read may take next and where its terminator ends. The methods
 * compute from startOffset, bytesDone and the two length limits, and none of them advances
 * bytesDone, so the caller must count the bytes once they are in the buffer. A terminator is
 * searched for either before bytes leave the pre-buffer or after they have landed in the packet's
 * buffer, and both searches reach back into bytes already held.
 */
#include "sdk/push/PXAsyncSocketPackets.h"

#include <algorithm>
#include <cstring>

#include "sdk/push/PXAsyncSocketPreBuffer.h"

PXAsyncReadPacket::PXAsyncReadPacket(std::shared_ptr<Data> callerBuffer, size_t offset,
                                     size_t length, NSTimeInterval readTimeout, size_t most,
                                     std::optional<Data> terminator, int64_t readTag)
    : PXAsyncPacket(Kind::Read, readTimeout, readTag),
      maxLength(most),
      readLength(length),
      term(std::move(terminator)) {
    if (callerBuffer) {
        buffer = std::move(callerBuffer);
        startOffset = offset;
        bufferOwner = false;
        originalBufferLength = buffer->length();
    } else {
        buffer = std::make_shared<Data>();
        buffer->setLength(readLength);
        startOffset = 0;
        bufferOwner = true;
        originalBufferLength = 0;
    }
}

void PXAsyncReadPacket::ensureCapacityForAdditionalDataOfLength(size_t length) {
    // With startOffset 4, bytesDone 6 and length 10, the buffer must hold 20 bytes; a longer one
    // is left alone.
    const size_t needed = startOffset + bytesDone + length;
    if (buffer->length() < needed) buffer->setLength(needed);
}

size_t PXAsyncReadPacket::readLengthForNonTermWithHint(size_t hint) const {
    // A fixed length takes precedence over a maximum. bytesDone must not exceed the limit used, or
    // the unsigned subtraction wraps.
    if (readLength > 0) return std::min(hint, readLength - bytesDone);
    if (maxLength > 0) return std::min(hint, maxLength - bytesDone);
    return hint;
}

size_t PXAsyncReadPacket::readLengthForTermWithHint(size_t hint, bool* shouldPreBuffer) const {
    size_t result = hint;
    if (maxLength > 0) result = std::min(result, maxLength - bytesDone);
    const size_t room = buffer->length() - startOffset - bytesDone;
    *shouldPreBuffer = room < result;
    return result;
}

size_t PXAsyncReadPacket::optimalReadLengthWithDefault(size_t defaultValue,
                                                       bool* shouldPreBuffer) const {
    if (readLength > 0) {
        *shouldPreBuffer = false;
        return std::min(defaultValue, readLength - bytesDone);
    }
    size_t result = defaultValue;
    if (maxLength > 0) result = std::min(result, maxLength - bytesDone);
    const size_t end = startOffset + bytesDone;
    // A buffer that ends before the next write position counts as no room, which keeps the
    // subtraction from wrapping.
    const size_t room = buffer->length() > end ? buffer->length() - end : 0;
    *shouldPreBuffer = room < result;
    return result;
}

size_t PXAsyncReadPacket::readLengthForTermWithPreBuffer(const PXAsyncSocketPreBuffer& preBuffer,
                                                         bool* found) const {
    *found = false;
    const size_t termLength = term->length();
    const size_t preBufferLength = preBuffer.availableBytes();
    // Even together the bytes are too few to hold the terminator, so all are taken and *found
    // stays false.
    if (bytesDone + preBufferLength < termLength) return preBufferLength;

    size_t candidate = preBufferLength;
    if (maxLength > 0) candidate = std::min(candidate, maxLength - bytesDone);

    // Search the last bytes of the packet (at most termLength - 1) joined to the first
    // candidate bytes of the pre-buffer, one start position at a time.
    const size_t tailLength = std::min(bytesDone, termLength - 1);
    const uint8_t* tail = buffer->bytes() + startOffset + bytesDone - tailLength;
    const uint8_t* pre = preBuffer.readBuffer();
    const uint8_t* t = term->bytes();
    const size_t joined = tailLength + candidate;
    for (size_t start = 0; start + termLength <= joined; ++start) {
        size_t i = 0;
        for (; i < termLength; ++i) {
            const size_t k = start + i;
            const uint8_t byte = k < tailLength ? tail[k] : pre[k - tailLength];
            if (byte != t[i]) break;
        }
        if (i == termLength) {
            *found = true;
            // Only pre-buffer bytes count. For a 4-byte terminator with 3 bytes in the tail and
            // the last one first in the pre-buffer, start is 0 and the result is 0 + 4 - 3 = 1.
            return start + termLength - tailLength;
        }
    }
    // A terminator begun in these bytes is not lost: the next call sees its start in the tail.
    return candidate;
}

int64_t PXAsyncReadPacket::searchForTermAfterPreBuffering(size_t numBytes) const {
    const size_t termLength = term->length();
    const uint8_t* bytes = buffer->bytes() + startOffset;
    const size_t end = bytesDone + numBytes;
    // Earliest start whose match would include a new byte. With bytesDone 10, 5 new bytes and a
    // 4-byte terminator, the search begins at 7; a match at 8 ends at 12 and leaves 15 - 12 = 3.
    // Adding 1 before comparing avoids unsigned wrap when few bytes are done.
    size_t start = bytesDone + 1 >= termLength ? bytesDone + 1 - termLength : 0;
    for (; start + termLength <= end; ++start) {
        if (std::memcmp(bytes + start, term->bytes(), termLength) == 0) {
            return static_cast<int64_t>(end - (start + termLength));
        }
    }
    return -1;
}
