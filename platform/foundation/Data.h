#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSRange.h"

// A run of bytes: what the platform calls NSData. A plain value: a change to one Data
// never shows in another.
//
// Copies share the bytes instead of copying them, and a large part of a Data
// (subdataWithRange) may share them too; the bytes are copied only when a Data that
// shares them is changed (mutableBytes, mutableVector, appendBytes, setLength), and
// then only that Data gets a copy of its own. So handing a picture from one part to
// another costs nothing however large it is. A pointer or reference got from the
// changing members is good until the Data is next copied, changed or goes; writing
// through it after a copy was taken is a fault, as writing past a vector's end is.
//
// Thread: a Data, like an int, is used by one thread at a time; Datas that share bytes
// may be used and changed on different threads.
class Data {
public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes);
    Data(const void* bytes, size_t length);
    Data(std::initializer_list<uint8_t> bytes) : Data(std::vector<uint8_t>(bytes)) {}

    // Takes a block made with new uint8_t[], of which the first length bytes are the
    // data: no copy, and nothing filled in beforehand (as a vector's resize would).
    static Data fromBlock(std::unique_ptr<uint8_t[]> block, size_t length);

    // The bytes of a string, without a terminating zero.
    static Data fromString(std::string_view text) { return Data(text.data(), text.size()); }

    const uint8_t* bytes() const {
        return buffer_ ? buffer_->data() + offset_ : block_ ? block_.get() + offset_ : nullptr;
    }
    uint8_t* mutableBytes() { return ownWhole().data(); }
    size_t length() const {
        return buffer_ && length_ == kToEnd ? buffer_->size() - offset_ : length_;
    }
    bool empty() const { return length() == 0; }

    std::span<const uint8_t> span() const { return {bytes(), length()}; }
    const uint8_t* begin() const { return bytes(); }
    const uint8_t* end() const { return bytes() + length(); }

    // The bytes as a vector this Data alone holds, to change in place (its length follows
    // the vector's size).
    std::vector<uint8_t>& mutableVector() { return ownWhole(); }

    // The bytes read as a string (no check that they are UTF-8).
    std::string toString() const { return std::string(view()); }
    std::string_view view() const {
        return std::string_view(reinterpret_cast<const char*>(bytes()), length());
    }

    void appendBytes(const void* bytes, size_t length);
    void appendData(const Data& other);
    void setLength(size_t length) { ownWhole().resize(length); }

    // The bytes in range, clamped to the data: a range past the end gives what is there.
    // A part of at least half the bytes this Data lies in shares them; a smaller part is
    // copied, so that a small part does not keep a large run of bytes alive.
    Data subdataWithRange(NSRange range) const;

    // Lower-case hex of the bytes.
    std::string hexString() const;

    bool operator==(const Data& other) const;

private:
    static constexpr size_t kToEnd = SIZE_MAX;

    // The bytes as a vector of this Data's own, from its start to its end: copied first
    // when they are shared or only a part of the vector.
    std::vector<uint8_t>& ownWhole();

    // The bytes lie in a vector, or in a block that is never changed (fromBlock), or there
    // are none (length_ 0).
    std::shared_ptr<std::vector<uint8_t>> buffer_;
    std::shared_ptr<const uint8_t[]> block_;
    size_t blockLength_ = 0;
    size_t offset_ = 0;
    // kToEnd: to the end of the vector (the Data holds it whole, as its length follows).
    size_t length_ = 0;
};
