/*
 * Keeps bytes in a shared vector or a shared read-only block, with an offset and a length marking
 * the part one Data sees. Reading goes through bytes() and length(), which hide where the bytes
 * lie. Appending and the other in-place changes first go through ownWhole(), which leaves this
 * Data alone with a vector that starts at its own first byte.
 */
#include "platform/foundation/Data.h"

#include <algorithm>
#include <atomic>
#include <cstring>

Data::Data(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return;
    buffer_ = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    // kToEnd rather than a number, so that length() follows the vector when mutableVector's caller
    // resizes it.
    length_ = kToEnd;
}

Data::Data(const void* bytes, size_t length) {
    if (bytes && length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        buffer_ = std::make_shared<std::vector<uint8_t>>(p, p + length);
        length_ = kToEnd;
    }
}

Data Data::fromBlock(std::unique_ptr<uint8_t[]> block, size_t length) {
    Data data;
    if (!block || !length) return data;
    data.block_ = std::shared_ptr<const uint8_t[]>(std::move(block));
    data.blockLength_ = data.length_ = length;
    return data;
}

std::vector<uint8_t>& Data::ownWhole() {
    if (!buffer_ || buffer_.use_count() > 1 || offset_ != 0 || length_ != kToEnd) {
        // Both are read before buffer_ is replaced, since they are worked out from it; the old
        // bytes stay alive until the copy is made.
        const uint8_t* from = bytes();
        const size_t length = this->length();
        buffer_ = from ? std::make_shared<std::vector<uint8_t>>(from, from + length)
                       : std::make_shared<std::vector<uint8_t>>();
        block_.reset();
        blockLength_ = 0;
    } else {
        // Alone with the bytes: whatever other Datas read in them before they let them
        // go happened before the changes that follow.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    offset_ = 0;
    length_ = kToEnd;
    return *buffer_;
}

void Data::appendBytes(const void* bytes, size_t length) {
    if (!bytes || !length) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Bytes that lie in this Data's own buffer are copied out first: making the buffer
    // its own, or growing it, may let them go.
    const uint8_t* start = buffer_ ? buffer_->data() : block_.get();
    const size_t size = buffer_ ? buffer_->size() : blockLength_;
    if (start && p >= start && p < start + size) {
        const std::vector<uint8_t> copy(p, p + length);
        std::vector<uint8_t>& own = ownWhole();
        own.insert(own.end(), copy.begin(), copy.end());
        return;
    }
    std::vector<uint8_t>& own = ownWhole();
    own.insert(own.end(), p, p + length);
}

void Data::appendData(const Data& other) { appendBytes(other.bytes(), other.length()); }

Data Data::subdataWithRange(NSRange range) const {
    const size_t total = this->length();
    // Tested before the subtraction below, which would otherwise wrap round for a location past
    // the end.
    if (range.location >= total) return Data();
    const size_t length = std::min<size_t>(range.length, total - range.location);
    if (length == 0) return Data();
    // Measured against the whole storage, not this part: of 100 stored bytes, a range of 50 is
    // shared and one of 49 copied, even when this Data itself sees only 60.
    if (length * 2 < (buffer_ ? buffer_->size() : blockLength_))
        return Data(bytes() + range.location, length);
    Data part;
    part.buffer_ = buffer_;
    part.block_ = block_;
    part.blockLength_ = blockLength_;
    part.offset_ = offset_ + range.location;
    // A fixed length, even when the part reaches the end, so ownWhole() copies it before any
    // change.
    part.length_ = length;
    return part;
}

std::string Data::hexString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length() * 2);
    for (uint8_t b : span()) {
        // High half first: 0xAF gives "af".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool Data::operator==(const Data& other) const {
    const size_t n = length();
    if (n != other.length()) return false;
    // Equal lengths from the same address are the same bytes, and memcmp never gets the null
    // pointer of an empty Data.
    if (n == 0 || bytes() == other.bytes()) return true;
    return std::memcmp(bytes(), other.bytes(), n) == 0;
}
