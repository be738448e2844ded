#include "platform/foundation/Data.h"

#include <algorithm>

Data::Data(const void* bytes, size_t length) {
    if (bytes && length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        bytes_.assign(p, p + length);
    }
}

void Data::appendBytes(const void* bytes, size_t length) {
    if (!bytes || !length) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

Data Data::subdataWithRange(NSRange range) const {
    if (range.location >= bytes_.size()) return Data();
    const size_t length = std::min<size_t>(range.length, bytes_.size() - range.location);
    return Data(bytes_.data() + range.location, length);
}

std::string Data::hexString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes_.size() * 2);
    for (uint8_t b : bytes_) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}
