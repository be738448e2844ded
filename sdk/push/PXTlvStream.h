#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

// The Tlv encoding: every field is a head (a tag 0 to 255 and a type code) and a
// payload whose layout the type code fixes. Multi-byte numbers are big-endian.
//   head   tag < 15: one byte (tag << 4) | type;  else two bytes 0xF0 | type, tag
//   Int1, Int2, Int4, Int8     1, 2, 4, 8 bytes, two's complement
//   Float, Double              4 or 8 bytes of the IEEE bit pattern
//   String1, String4           a 1- or 4-byte length, then that many UTF-8 bytes
//   Map                        count (integer field, tag 0); keys at tag 0, values at tag 1
//   List                       count (integer field, tag 0); elements at tag 0
//   StructBegin ... StructEnd  a nested record's own fields, then StructEnd at tag 0
//   Zero                       no payload: the integer 0
//   SimpleList                 an Int1 head at tag 0, a count (integer field, tag 0), bytes
// An integer field takes the smallest of Zero, Int1, Int2, Int4, Int8 that holds it.
enum class PXTlvType : int32_t {
    Int1 = 0,
    Int2 = 1,
    Int4 = 2,
    Int8 = 3,
    Float = 4,
    Double = 5,
    String1 = 6,
    String4 = 7,
    Map = 8,
    List = 9,
    StructBegin = 10,
    StructEnd = 11,
    Zero = 12,
    SimpleList = 13,
    // 14 and 15 are never written; a reader refuses them.
};

// What the writer and the reader share: a buffer, its size and a cursor.
// Sizes and the cursor are signed 32-bit, so no stream holds more than 2^31 - 1 bytes.
class PXTlvStream {
public:
    virtual ~PXTlvStream() = default;
    PXTlvStream(const PXTlvStream&) = delete;
    PXTlvStream& operator=(const PXTlvStream&) = delete;

    const uint8_t* streamBuffer() const { return streamBuffer_; }
    // The writer's capacity, or the reader's data length.
    int32_t streamSize() const { return streamSize_; }
    // The next byte to write or read.
    int32_t cursor() const { return cursor_; }
    // Moves the cursor, kept within 0 and streamSize().
    void setCursor(int32_t cursor);

    // The stream's bytes: none here; what was written (writer); all the data (reader).
    virtual std::optional<Data> data() const { return std::nullopt; }

    // For debugging: "<bytes before the cursor> ^cursor <bytes after it>" of data().
    std::string description() const;

protected:
    PXTlvStream() = default;
    const uint8_t* streamBuffer_ = nullptr;
    int32_t streamSize_ = 0;
    int32_t cursor_ = 0;
};
