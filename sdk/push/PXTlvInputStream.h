#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTlvPair.h"
#include "sdk/push/PXTlvStream.h"
#include "sdk/push/PXTlvUtf8.h"
#include "sdk/push/PXTlvValue.h"

// Reads the Tlv encoding (PXTlvStream.h) in place, without copying its input; only
// the payloads it returns are copied. The bytes must outlive the reader.
//
// Fields are looked up by tag and must be read in the order they were written: a
// lookup looks only at the next head, and a field whose tag is not the one asked for
// counts as absent (the cursor stays on it). Fields read with a required flag give
// nothing when absent and not required.
//
// Counts (of list elements, map entries and bytes) are signed 32-bit: an integer field
// of any width, of which a wider one gives its low 32 bits. A count of zero or less is
// an empty list or map, and fails as a byte count.
// Outside input: every length, count and skip is checked against the bytes left, a
// count the remaining bytes cannot hold fails at once, and no container is reserved
// by a count beyond what the bytes left can hold (a list of records: one pointer for
// every two bytes, the least a record takes); nesting of records, lists and maps stops
// at kMaxNesting. Failures
// raise NSException "TlvSerializableException" (see PXTlvException.h); drop a reader
// that has raised. Text that is not valid UTF-8 reads as "".
// Thread: one thread at a time.
class PXTlvInputStream : public PXTlvStream {
public:
    static constexpr int kMaxNesting = 64;

    // A reader over the bytes (at most 2^31 - 1 of them are read).
    PXTlvInputStream(const uint8_t* bytes, size_t length);
    explicit PXTlvInputStream(const Data& data) : PXTlvInputStream(data.bytes(), data.length()) {}
    // A reader over the data, or none without data.
    static std::unique_ptr<PXTlvInputStream> streamWithData(const Data* data);

    // A copy of all the stream's bytes.
    std::optional<Data> data() const override;

    // The last head peeked or read: type 14 and tag 0 before the first.
    int32_t headType() const { return headType_; }
    int32_t headTag() const { return headTag_; }

    // Reads the head at the cursor into headType and headTag; false, changing nothing,
    // at the end of the data. A two-byte head cut after its first byte fails
    // ("_cursor + 1 < _streamSize"). peakHead leaves the cursor where it was, readHead
    // moves it past the head.
    [[gnu::always_inline]] bool peakHead() {
        if (cursor_ >= streamSize_) return false;
        const uint8_t head = streamBuffer_[cursor_];
        int32_t tag = head >> 4;
        if (tag == 15) {
            // A two-byte head cut after its first byte is damage, not the end of the data,
            // at the top level as inside a nested record.
            PXTlvCheck(cursor_ + 1 < streamSize_, "-[PXTlvInputStream peakHead]",
                       "_cursor + 1 < _streamSize");
            tag = streamBuffer_[cursor_ + 1];
        }
        headType_ = head & 0x0F;
        headTag_ = tag;
        return true;
    }
    bool readHead() {
        if (!peakHead()) return false;
        cursor_ += headLengthAtCursor();
        return true;
    }

    // Raw reads: no head; each moves the cursor on and fails past the end of the data.
    [[gnu::always_inline]] int8_t readInt1() {
        need(1, "-[PXTlvInputStream readInt1]");
        return static_cast<int8_t>(streamBuffer_[cursor_++]);
    }
    [[gnu::always_inline]] int16_t readInt2() {
        need(2, "-[PXTlvInputStream readInt2]");
        return static_cast<int16_t>(loadBigEndian<uint16_t>());
    }
    [[gnu::always_inline]] int32_t readInt4() {
        need(4, "-[PXTlvInputStream readInt4]");
        return static_cast<int32_t>(loadBigEndian<uint32_t>());
    }
    [[gnu::always_inline]] int64_t readInt8() {
        need(8, "-[PXTlvInputStream readInt8]");
        return static_cast<int64_t>(loadBigEndian<uint64_t>());
    }
    float readFloat() { return std::bit_cast<float>(readInt4()); }
    double readDouble() { return std::bit_cast<double>(readInt8()); }
    // length bytes; fails with "_cursor + length <= _streamSize" past the end.
    Data readBytes(int32_t length);
    Data readDataWithSize(int32_t length) { return readBytes(length); }
    // Moves the cursor on, never past the end.
    void skip(int32_t length);

    // The next field, insisting on its tag: "_headTag == tag" otherwise.
    int64_t readInt(int32_t tag);    // Int1 to Int8 or Zero, else "0"
    float readFloat(int32_t tag);    // Float only: "_headType == (4)"
    double readDouble(int32_t tag);  // Double only: "_headType == (5)"

    // Fields looked up by tag; nothing when absent and not required, a failure
    // ("required == __objc_no") when absent and required.
    // Keeps the sent width. Inline, so that a record's scalar field reads its number
    // straight into the member.
    [[gnu::always_inline]] std::optional<PXTlvNumber> readNumber(int32_t tag, bool required) {
        constexpr const char* kWhere = "-[PXTlvInputStream readNumber:required:]";
        if (!lookUp(tag, required, kWhere)) return std::nullopt;
        switch (static_cast<PXTlvType>(headType_)) {
            case PXTlvType::Int1:
                return PXTlvNumber::numberWithChar(readInt1());
            case PXTlvType::Int2:
                return PXTlvNumber::numberWithShort(readInt2());
            case PXTlvType::Int4:
                return PXTlvNumber::numberWithInt(readInt4());
            case PXTlvType::Int8:
                return PXTlvNumber::numberWithLongLong(readInt8());
            case PXTlvType::Float:
                return PXTlvNumber::numberWithFloat(readFloat());
            case PXTlvType::Double:
                return PXTlvNumber::numberWithDouble(readDouble());
            case PXTlvType::Zero:
                return PXTlvNumber::numberWithChar(0);
            default:
                PXTlvRaise(kWhere, "0");
        }
    }
    // As readNumber, for a field stored into an integer member: an integer head's value
    // goes to integer (Integer), a float or double head's number to other (Other), so
    // that no number is made for the common case. Absent when absent and not required.
    enum class NumberRead { Absent, Integer, Other };
    [[gnu::always_inline]] NumberRead readIntegerNumber(int32_t tag, bool required,
                                                        int64_t& integer,
                                                        std::optional<PXTlvNumber>& other) {
        constexpr const char* kWhere = "-[PXTlvInputStream readNumber:required:]";
        if (!lookUp(tag, required, kWhere)) return NumberRead::Absent;
        switch (static_cast<PXTlvType>(headType_)) {
            case PXTlvType::Int1:
                integer = readInt1();
                return NumberRead::Integer;
            case PXTlvType::Int2:
                integer = readInt2();
                return NumberRead::Integer;
            case PXTlvType::Int4:
                integer = readInt4();
                return NumberRead::Integer;
            case PXTlvType::Int8:
                integer = readInt8();
                return NumberRead::Integer;
            case PXTlvType::Zero:
                integer = 0;
                return NumberRead::Integer;
            case PXTlvType::Float:
                other = PXTlvNumber::numberWithFloat(readFloat());
                return NumberRead::Other;
            case PXTlvType::Double:
                other = PXTlvNumber::numberWithDouble(readDouble());
                return NumberRead::Other;
            default:
                PXTlvRaise(kWhere, "0");
        }
    }
    // The common field of a record, read without a lookup's general case: a one-byte head
    // of the tag (below 15), an integer (or Zero) at least eight bytes before the end,
    // read in one load. True with the field read as readIntegerNumber reads it; false,
    // changing nothing, for any other field, which readIntegerNumber then reads.
    [[gnu::always_inline]] bool readSmallInteger(int32_t tag, int64_t& integer) {
        if (tag >= 15 || int64_t{cursor_} + 9 > streamSize_) return false;
        const uint8_t head = streamBuffer_[cursor_];
        if ((head >> 4) != tag) return false;
        const int32_t type = head & 0x0F;
        if (type <= static_cast<int32_t>(PXTlvType::Int8)) {
            // Int1 to Int8 take 1 << type bytes: the eight bytes after the head, big-endian,
            // shifted down to those, sign and all.
            uint64_t word;
            std::memcpy(&word, streamBuffer_ + cursor_ + 1, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            integer = static_cast<int64_t>(word) >> (64 - (8 << type));
            cursor_ += 1 + (1 << type);
        } else if (type == static_cast<int32_t>(PXTlvType::Zero)) {
            integer = 0;
            cursor_ += 1;
        } else {
            return false;
        }
        headType_ = type;
        headTag_ = tag;
        return true;
    }
    // The same for a text: a one-byte head of the tag and a String1; the text as
    // readStringView gives it ("" for one that is not UTF-8), failing as it fails when
    // the text's bytes are not all there.
    [[gnu::always_inline]] bool readSmallText(int32_t tag, std::string_view& text) {
        if (tag >= 15 || int64_t{cursor_} + 2 > streamSize_) return false;
        const uint8_t head = streamBuffer_[cursor_];
        if (head != ((tag << 4) | static_cast<int32_t>(PXTlvType::String1))) return false;
        const uint32_t length = streamBuffer_[cursor_ + 1];
        headType_ = static_cast<int32_t>(PXTlvType::String1);
        headTag_ = tag;
        cursor_ += 2;
        text = readText(length);
        return true;
    }
    std::optional<std::string> readString(int32_t tag, bool required);
    // readString's text in place, within the stream's bytes: "" for one that is not UTF-8.
    // Inline, so that a record's text field reads its text in the record's own loop.
    [[gnu::always_inline]] std::optional<std::string_view> readStringView(int32_t tag,
                                                                          bool required) {
        constexpr const char* kWhere = "-[PXTlvInputStream readString:required:]";
        if (!lookUp(tag, required, kWhere)) return std::nullopt;
        switch (static_cast<PXTlvType>(headType_)) {
            case PXTlvType::String1:
                return readText(static_cast<uint8_t>(readInt1()));
            case PXTlvType::String4:
                return readText(static_cast<uint32_t>(readInt4()));
            default:
                PXTlvRaise(kWhere, "0");
        }
    }
    std::optional<Data> readData(int32_t tag, bool required);
    // A new record of the class with its defaults, filled from the nested fields;
    // fields it does not declare at the end of the nested record are skipped.
    std::shared_ptr<PXTlvObject> readObject(int32_t tag, bool required,
                                            const PXTlvClass* recordClass);
    std::optional<PXTlvList> readArray(int32_t tag, bool required, const PXTlvDescription& element);
    // readArray with elements of a record class, the records as they are rather than each
    // in a value: the same bytes read, the same failures.
    std::optional<std::vector<std::shared_ptr<PXTlvObject>>> readRecords(
        int32_t tag, bool required, const PXTlvClass* recordClass);
    // readRecords without the list: reserve(n) once with the room readRecords reserves,
    // then add(record) for each record as it is read. False when absent.
    template <class Reserve, class Add>
    bool readRecordsInto(int32_t tag, bool required, const PXTlvClass* recordClass,
                         Reserve&& reserve, Add&& add);
    std::optional<PXTlvMap> readDictionary(int32_t tag, bool required, const PXTlvPair& pair);
    // As the description says: a pair without key a list, with a key a map; a class
    // of number, string, record or bytes that kind; any other class fails with "0".
    std::optional<PXTlvValue> readAnything(int32_t tag, bool required,
                                           const PXTlvDescription& description);

private:
    // The head of the field when it is the one asked for; false when it is absent
    // and not required.
    [[gnu::always_inline]] bool lookUp(int32_t tag, bool required, const char* where) {
        if (peakHead() && headTag_ == tag) {
            cursor_ += headLengthAtCursor();  // the head just peeked
            return true;
        }
        PXTlvCheck(!required, where, "required == __objc_no");
        return false;
    }
    // 1 or 2: the length of the head at the cursor, which must be there.
    int32_t headLengthAtCursor() const { return (streamBuffer_[cursor_] >> 4) == 15 ? 2 : 1; }
    // Reads the next head, which must be there and carry the tag.
    void readHeadOfTag(int32_t tag, const char* where);
    // Fails unless length more bytes are left.
    void need(int64_t length, const char* where) {
        PXTlvCheck(length >= 0 && length <= int64_t{streamSize_} - cursor_, where,
                   "_cursor + length <= _streamSize");
    }
    // The big-endian number at the cursor, whose bytes need() has checked; moves past it.
    template <class T>
    [[gnu::always_inline]] T loadBigEndian() {
        T value;
        std::memcpy(&value, streamBuffer_ + cursor_, sizeof(T));
        cursor_ += static_cast<int32_t>(sizeof(T));
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof(T) == 2) value = __builtin_bswap16(value);
            if constexpr (sizeof(T) == 4) value = __builtin_bswap32(value);
            if constexpr (sizeof(T) == 8) value = __builtin_bswap64(value);
        }
        return value;
    }
    // The count at the cursor: an integer field at tag 0, as a signed 32-bit number.
    int32_t readCount() { return static_cast<int32_t>(readInt(0)); }
    // Fails unless count entries of minimum bytes each can still follow.
    void needCount(int64_t count, int64_t minimumBytes, const char* where);
    void skipToStructEnd();
    // The text of length bytes at the cursor, moved past: "" for one that is not UTF-8.
    [[gnu::always_inline]] std::string_view readText(uint32_t length) {
        need(length, "-[PXTlvInputStream readString:required:]");
        const char* at = reinterpret_cast<const char*>(streamBuffer_ + cursor_);
        cursor_ += static_cast<int32_t>(length);
        if (!PXTlvUtf8::isValid(at, length)) return std::string_view();
        return std::string_view(at, length);
    }

    // readObject, the record made in the slabs when there are any (an element of a list).
    std::shared_ptr<PXTlvObject> readObject(int32_t tag, bool required,
                                            const PXTlvClass* recordClass, PXTlvRecordSlabs* slabs);

    // Counts one level of records, lists and maps for as long as it lives.
    class Nesting {
    public:
        Nesting(PXTlvInputStream& stream, const char* where) : stream_(stream) {
            PXTlvCheck(stream.nesting_ < kMaxNesting, where, "_nesting < kMaxNesting");
            ++stream_.nesting_;
        }
        ~Nesting() { --stream_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        PXTlvInputStream& stream_;
    };
    int32_t headType_ = 14;
    int32_t headTag_ = 0;
    int nesting_ = 0;
};

template <class Reserve, class Add>
bool PXTlvInputStream::readRecordsInto(int32_t tag, bool required, const PXTlvClass* recordClass,
                                       Reserve&& reserve, Add&& add) {
    constexpr const char* kWhere = "-[PXTlvInputStream readArray:required:description:]";
    if (!lookUp(tag, required, kWhere)) return false;
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::List), kWhere, "_headType == (9)");
    Nesting nesting(*this, kWhere);
    const int32_t count = readCount();
    if (count <= 0) return true;
    needCount(count, 1, kWhere);  // each element takes at least its head
    // Each record takes two bytes at the least (its begin and end), so the room reserved
    // stays within a few times the bytes left, whatever the count says.
    const auto room =
        static_cast<size_t>(std::min<int64_t>(count, (int64_t{streamSize_} - cursor_) / 2));
    reserve(room);
    // A null class fails at the first element, as readAnything fails there.
    PXTlvCheck(recordClass != nullptr, "-[PXTlvInputStream readAnything:required:description:]",
               "0");
    // The records are made a slab at a time, sized by the same bound.
    PXTlvRecordSlabs slabs(room);
    for (int32_t i = 0; i < count; ++i) add(readObject(0, true, recordClass, &slabs));
    return true;
}
