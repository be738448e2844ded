#include "platform/foundation/Data.h"

#include <malloc.h>

#include <algorithm>

namespace {

// How the process's allocator treats large blocks (pictures, pasteboard contents, replies
// of several megabytes, made and dropped again and again). The platform's allocator keeps
// freed large blocks for the next allocation; glibc's by default gives each one back to the
// system (a mapping of its own, or the heap's top trimmed), so the next buffer of that size
// faults every page in afresh, which costs many times the copying of its bytes. Blocks up to
// 32 MB therefore come from the heap, and up to 128 MB of freed heap stays with the process.
// Set once when the program starts, for every program built on the kit.
[[maybe_unused]] const bool kLargeBlocksReused = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
}();

}  // namespace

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
