/*
 * Decodes Tlv bytes through one shared cursor: a reader takes a head (a type and a tag), checks it
 * against what it expects, then takes the payload. Heads land in headType_ and headTag_, so a
 * reader must use them before the next head overwrites them. readAnything picks the reader from a
 * description, and readArray and readDictionary call it again for their contents, so decoding
 * recurses as the data nests. A head of the wrong type raises TlvSerializableException, while an
 * optional field that is not there gives none.
 */
#include "sdk/push/PXTlvInputStream.h"

#include <algorithm>
#include <limits>

#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTlvObject.h"
#include "sdk/push/PXTlvUtf8.h"

namespace {

constexpr const char* kReadObject = "-[PXTlvInputStream readObject:required:description:]";

}  // namespace

PXTlvInputStream::PXTlvInputStream(const uint8_t* bytes, size_t length) {
    // The bytes are borrowed, not copied, so they must outlive the stream. The size is capped
    // because sizes and positions are kept in 32 bits.
    streamBuffer_ = bytes;
    streamSize_ =
        static_cast<int32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max()));
}

std::unique_ptr<PXTlvInputStream> PXTlvInputStream::streamWithData(const Data* data) {
    return data ? std::make_unique<PXTlvInputStream>(*data) : nullptr;
}

// Copies the whole input from its first byte, however far the cursor has moved.
std::optional<Data> PXTlvInputStream::data() const {
    return Data(streamBuffer_, static_cast<size_t>(streamSize_));
}

// Refuses a count that the remaining bytes cannot hold, before a caller loops over it. Dividing
// the bytes left, rather than multiplying the count, cannot overflow: with 9 bytes left and at
// least 2 per entry, 4 entries pass and 5 raise.
void PXTlvInputStream::needCount(int64_t count, int64_t minimumBytes, const char* where) {
    PXTlvCheck(count <= (int64_t{streamSize_} - cursor_) / minimumBytes, where,
               "count <= _streamSize - _cursor");
}

Data PXTlvInputStream::readBytes(int32_t length) {
    need(length, "-[PXTlvInputStream readBytes:]");
    Data bytes(streamBuffer_ + cursor_, static_cast<size_t>(length));
    cursor_ += length;
    return bytes;
}

// Stops at the end of the data instead of raising: at position 8 of 10, skipping 5 leaves the
// cursor at 10. The sum is made in 64 bits so it cannot overflow, and a negative length never
// moves the cursor back.
void PXTlvInputStream::skip(int32_t length) {
    if (length <= 0) return;
    cursor_ = static_cast<int32_t>(std::min<int64_t>(int64_t{cursor_} + length, streamSize_));
}

// The very next head must carry this tag; other fields are not passed over to find it.
void PXTlvInputStream::readHeadOfTag(int32_t tag, const char* where) {
    PXTlvCheck(readHead(), where, "_cursor < _streamSize");
    PXTlvCheck(headTag_ == tag, where, "_headTag == tag");
}

// Takes an integer of whatever width it was sent in, so the caller need not know the width. Zero
// is a type of its own, with no payload after its head.
int64_t PXTlvInputStream::readInt(int32_t tag) {
    constexpr const char* kWhere = "-[PXTlvInputStream readInt:]";
    readHeadOfTag(tag, kWhere);
    switch (static_cast<PXTlvType>(headType_)) {
        case PXTlvType::Int1:
            return readInt1();
        case PXTlvType::Int2:
            return readInt2();
        case PXTlvType::Int4:
            return readInt4();
        case PXTlvType::Int8:
            return readInt8();
        case PXTlvType::Zero:
            return 0;
        default:
            PXTlvRaise(kWhere, "0");
    }
}

// Unlike readInt, this converts nothing: a Double or a Zero head raises here.
float PXTlvInputStream::readFloat(int32_t tag) {
    constexpr const char* kWhere = "-[PXTlvInputStream readFloat:]";
    readHeadOfTag(tag, kWhere);
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::Float), kWhere, "_headType == (4)");
    return readFloat();
}

double PXTlvInputStream::readDouble(int32_t tag) {
    constexpr const char* kWhere = "-[PXTlvInputStream readDouble:]";
    readHeadOfTag(tag, kWhere);
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::Double), kWhere, "_headType == (5)");
    return readDouble();
}

// Copies the text, so the result does not depend on the stream's bytes as the view does.
std::optional<std::string> PXTlvInputStream::readString(int32_t tag, bool required) {
    auto text = readStringView(tag, required);
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::optional<Data> PXTlvInputStream::readData(int32_t tag, bool required) {
    constexpr const char* kWhere = "-[PXTlvInputStream readData:required:]";
    if (!lookUp(tag, required, kWhere)) return std::nullopt;
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::SimpleList), kWhere,
               "_headType == (13)");
    // A byte list has a second head that gives its element type, Int1 at tag 0. It must be taken
    // before the count, or the count would be read from the wrong place.
    PXTlvCheck(readHead() && headType_ == static_cast<int32_t>(PXTlvType::Int1) && headTag_ == 0,
               kWhere, "_headType == (0) && _headTag == 0");
    const int32_t length = readCount();
    need(length, kWhere);
    Data bytes(streamBuffer_ + cursor_, static_cast<size_t>(length));
    cursor_ += length;
    return bytes;
}

std::shared_ptr<PXTlvObject> PXTlvInputStream::readObject(int32_t tag, bool required,
                                                          const PXTlvClass* recordClass) {
    return readObject(tag, required, recordClass, nullptr);
}

// Makes the record first, then lets it read its own fields from this same stream, and finally
// moves past its StructEnd so that the caller continues at the field after it.
std::shared_ptr<PXTlvObject> PXTlvInputStream::readObject(int32_t tag, bool required,
                                                          const PXTlvClass* recordClass,
                                                          PXTlvRecordSlabs* slabs) {
    if (!lookUp(tag, required, kReadObject)) return nullptr;
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::StructBegin), kReadObject,
               "_headType == (10)");
    // Lives until the method returns or raises, so it spans the nested reads that unpack makes.
    Nesting nesting(*this, kReadObject);
    // A null class leaves the record null, which the check below turns into an exception.
    std::shared_ptr<PXTlvObject> record = !recordClass ? nullptr
                                          : slabs      ? recordClass->make(*slabs)
                                                       : recordClass->make();
    PXTlvCheck(record != nullptr, kReadObject, "[obj respondsToSelector:@selector(__unpack:)]");
    // Peeking leaves the head in place, so if it is not the end, unpack still starts at the first
    // field.
    if (peakHead() && headType_ == static_cast<int32_t>(PXTlvType::StructEnd) && headTag_ == 0) {
        readHead();
        return record;  // an empty nested record keeps all its defaults
    }
    record->unpack(*this);
    // The record's own StructEnd right after its fields, as a record of the class it was
    // written from has it, is taken at once; anything else is skipped up to it.
    if (cursor_ < streamSize_ &&
        streamBuffer_[cursor_] == static_cast<uint8_t>(PXTlvType::StructEnd)) {
        // A byte equal to the bare type number is a StructEnd head with tag 0. The head fields are
        // set by hand because readHead is bypassed.
        ++cursor_;
        headType_ = static_cast<int32_t>(PXTlvType::StructEnd);
        headTag_ = 0;
        return record;
    }
    skipToStructEnd();
    return record;
}

// Skips what the record did not read of its nested encoding, up to and past its own
// StructEnd. Nested records only move a depth counter, so the skip does not recurse;
// every step checks its bytes, so it cannot run past the end of the data.
void PXTlvInputStream::skipToStructEnd() {
    // Starts at 1 for the record whose StructBegin is already taken. A nested record raises it to
    // 2 and its end brings it back to 1; the record's own end then gives 0 and stops the skip.
    int64_t depth = 1;
    while (true) {
        PXTlvCheck(readHead(), kReadObject, "_cursor < _streamSize");
        // Stays 0 for types whose head has no payload to jump over, such as Zero and StructBegin.
        int64_t length = 0;
        switch (static_cast<PXTlvType>(headType_)) {
            case PXTlvType::Int1:
                length = 1;
                break;
            case PXTlvType::Int2:
                length = 2;
                break;
            case PXTlvType::Int4:
            case PXTlvType::Float:
                length = 4;
                break;
            case PXTlvType::Int8:
            case PXTlvType::Double:
                length = 8;
                break;
            case PXTlvType::String1:
                // Lengths are unsigned: the byte 0xC8 means 200, where a signed reading would give
                // -56 and move the cursor backward.
                length = static_cast<uint8_t>(readInt1());
                break;
            case PXTlvType::String4:
                length = static_cast<uint32_t>(readInt4());
                break;
            case PXTlvType::Map:
            case PXTlvType::List:
                readCount();
                break;  // the entries follow as ordinary fields
            case PXTlvType::SimpleList:
                PXTlvCheck(readHead() && headType_ == static_cast<int32_t>(PXTlvType::Int1) &&
                               headTag_ == 0,
                           kReadObject, "_headType == (0) && _headTag == 0");
                length = readCount();
                break;
            case PXTlvType::Zero:
                break;
            case PXTlvType::StructBegin:
                ++depth;
                break;
            case PXTlvType::StructEnd:
                if (--depth == 0) return;
                break;
            default:
                PXTlvRaise(kReadObject, "0");
        }
        need(length, kReadObject);
        // The narrowing loses nothing, since need has just held the length to the bytes that
        // remain.
        cursor_ += static_cast<int32_t>(length);
    }
}

std::optional<PXTlvList> PXTlvInputStream::readArray(int32_t tag, bool required,
                                                     const PXTlvDescription& element) {
    constexpr const char* kWhere = "-[PXTlvInputStream readArray:required:description:]";
    if (!lookUp(tag, required, kWhere)) return std::nullopt;
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::List), kWhere, "_headType == (9)");
    Nesting nesting(*this, kWhere);
    const int32_t count = readCount();
    PXTlvList list;
    // A count of zero or less gives an empty list, which callers can tell from none, the absent
    // field.
    if (count <= 0) return list;
    needCount(count, 1, kWhere);  // each element takes at least its head
    // Elements sit at tag 0 and are read as required, which is why the result is dereferenced
    // without a test.
    for (int32_t i = 0; i < count; ++i) list.push_back(std::move(*readAnything(0, true, element)));
    return list;
}

// Collects into a plain vector what readRecordsInto hands over one by one; the first callback
// reserves the room, the second moves each record in without copying its pointer.
std::optional<std::vector<std::shared_ptr<PXTlvObject>>> PXTlvInputStream::readRecords(
    int32_t tag, bool required, const PXTlvClass* recordClass) {
    std::vector<std::shared_ptr<PXTlvObject>> records;
    if (!readRecordsInto(
            tag, required, recordClass, [&](size_t room) { records.reserve(room); },
            [&](std::shared_ptr<PXTlvObject>&& record) { records.push_back(std::move(record)); }))
        return std::nullopt;
    return records;
}

std::optional<PXTlvMap> PXTlvInputStream::readDictionary(int32_t tag, bool required,
                                                         const PXTlvPair& pair) {
    constexpr const char* kWhere = "-[PXTlvInputStream readDictionary:required:description:]";
    // Checked before the look-up, so a description without a key raises even when the field is
    // absent.
    PXTlvCheck(pair.key().has_value(), kWhere, "0");
    if (!lookUp(tag, required, kWhere)) return std::nullopt;
    PXTlvCheck(headType_ == static_cast<int32_t>(PXTlvType::Map), kWhere, "_headType == (8)");
    Nesting nesting(*this, kWhere);
    const int32_t count = readCount();
    if (count <= 0) return PXTlvMap();
    needCount(count, 2, kWhere);  // each entry takes at least two heads
    std::vector<PXTlvMap::Entry> entries;
    for (int32_t i = 0; i < count; ++i) {
        // The key must be read before the value, as they alternate in the data: key at tag 0,
        // value at tag 1, just as the map traits write them.
        PXTlvValue key = std::move(*readAnything(0, true, *pair.key()));
        PXTlvValue value = std::move(*readAnything(1, true, pair.value()));
        entries.emplace_back(std::move(key), std::move(value));
    }
    return PXTlvMap::fromEntries(std::move(entries));
}

// The description, not the data, chooses the reader, which then checks the head it finds. For a
// list of strings, readArray runs first and calls back here for each element, which goes to
// readString.
std::optional<PXTlvValue> PXTlvInputStream::readAnything(int32_t tag, bool required,
                                                         const PXTlvDescription& description) {
    constexpr const char* kWhere = "-[PXTlvInputStream readAnything:required:description:]";
    if (const auto* pair = std::get_if<std::shared_ptr<const PXTlvPair>>(&description)) {
        // A pair describes a container: a list when isList says so, otherwise a map, which needs
        // both key and value descriptions.
        PXTlvCheck(*pair != nullptr, kWhere, "0");
        if ((*pair)->isList()) {
            auto list = readArray(tag, required, (*pair)->value());
            // An empty list still becomes a value; none is passed on just for an absent field.
            return list ? std::optional<PXTlvValue>(std::move(*list)) : std::nullopt;
        }
        auto map = readDictionary(tag, required, **pair);
        return map ? std::optional<PXTlvValue>(std::move(*map)) : std::nullopt;
    }
    const PXTlvClass* cls = std::get<const PXTlvClass*>(description);
    PXTlvCheck(cls != nullptr, kWhere, "0");
    switch (cls->kind()) {
        case PXTlvClass::Kind::Number: {
            auto number = readNumber(tag, required);
            return number ? std::optional<PXTlvValue>(*number) : std::nullopt;
        }
        case PXTlvClass::Kind::String: {
            auto text = readString(tag, required);
            return text ? std::optional<PXTlvValue>(std::move(*text)) : std::nullopt;
        }
        case PXTlvClass::Kind::Record: {
            auto record = readObject(tag, required, cls);
            return record ? std::optional<PXTlvValue>(std::move(record)) : std::nullopt;
        }
        case PXTlvClass::Kind::Data: {
            auto bytes = readData(tag, required);
            return bytes ? std::optional<PXTlvValue>(std::move(*bytes)) : std::nullopt;
        }
        // A class of another kind has no reader here, so it raises whether or not the field is
        // present.
        default:
            PXTlvRaise(kWhere, "0");
    }
}
