#include "platform/foundation/Data.h"

#include <algorithm>
#include <atomic>
#include <cstring>

Data::Data(std::vector<uint8_t> bytes) {
    if (!bytes.empty()) buffer_ = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

Data::Data(const void* bytes, size_t length) {
    if (bytes && length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        buffer_ = std::make_shared<std::vector<uint8_t>>(p, p + length);
    }
}

std::vector<uint8_t>& Data::ownWhole() {
    if (!buffer_) {
        buffer_ = std::make_shared<std::vector<uint8_t>>();
    } else if (buffer_.use_count() > 1 || offset_ != 0 || length_ != kToEnd) {
        const uint8_t* from = bytes();
        buffer_ = std::make_shared<std::vector<uint8_t>>(from, from + length());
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
    if (buffer_ && p >= buffer_->data() && p < buffer_->data() + buffer_->size()) {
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
    if (range.location >= total) return Data();
    const size_t length = std::min<size_t>(range.length, total - range.location);
    if (length == 0) return Data();
    if (length * 2 < buffer_->size())
        return Data(bytes() + range.location, length);
    Data part;
    part.buffer_ = buffer_;
    part.offset_ = offset_ + range.location;
    part.length_ = length;
    return part;
}

std::string Data::hexString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length() * 2);
    for (uint8_t b : span()) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool Data::operator==(const Data& other) const {
    const size_t n = length();
    if (n != other.length()) return false;
    if (n == 0 || bytes() == other.bytes()) return true;
    return std::memcmp(bytes(), other.bytes(), n) == 0;
}
