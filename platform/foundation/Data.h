#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSRange.h"

// A run of bytes: what the platform calls NSData. A plain value; copies copy the
// bytes, so hold it in a Value or a shared_ptr where it must be shared cheaply.
class Data {
public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Data(const void* bytes, size_t length);
    Data(std::initializer_list<uint8_t> bytes) : bytes_(bytes) {}

    // The bytes of a string, without a terminating zero.
    static Data fromString(std::string_view text) { return Data(text.data(), text.size()); }

    const uint8_t* bytes() const { return bytes_.data(); }
    uint8_t* mutableBytes() { return bytes_.data(); }
    size_t length() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    const std::vector<uint8_t>& vector() const { return bytes_; }
    std::vector<uint8_t>& mutableVector() { return bytes_; }

    // The bytes read as a string (no check that they are UTF-8).
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }
    std::string_view view() const {
        return std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    }

    void appendBytes(const void* bytes, size_t length);
    void appendData(const Data& other) { appendBytes(other.bytes(), other.length()); }
    void setLength(size_t length) { bytes_.resize(length); }

    // The bytes in range, clamped to the data: a range past the end gives what is there.
    Data subdataWithRange(NSRange range) const;

    // Lower-case hex of the bytes.
    std::string hexString() const;

    bool operator==(const Data& other) const = default;

private:
    std::vector<uint8_t> bytes_;
};
