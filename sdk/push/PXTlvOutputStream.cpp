/*
 * Turns values into tagged big-endian bytes appended to one growing heap buffer. A field writer
 * emits a head holding tag and type, then hands its payload to the raw writers, which reserve
 * room, store at the cursor and only then advance it. Containers and nested records recurse
 * through the same writers into the same buffer, so bytes must be produced in their final order.
 * The overloads taking a value pointer check presence and kind first, then pass on to the plain
 * ones.
 */
#include "sdk/push/PXTlvOutputStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTlvObject.h"

namespace {

// Sizes are kept as int32_t, so this is the hard limit of an encoding; sums near it are done in
// int64_t to avoid overflow.
constexpr int64_t kMaxStreamSize = std::numeric_limits<int32_t>::max();

// Fills from the last byte backwards, so the result doesn't depend on the machine's byte order:
// 0x012C in 2 bytes becomes 01 2C.
void storeBigEndian(uint8_t* at, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace

PXTlvOutputStream::PXTlvOutputStream() : PXTlvOutputStream(kDefaultCapacity) {}

PXTlvOutputStream::PXTlvOutputStream(int32_t bufferSize) {
    // A capacity of 0 would never grow by doubling, so it starts at 1 or more.
    streamSize_ = std::max(bufferSize, int32_t{1});
    buffer_.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(streamSize_))));
    if (!buffer_) throw std::bad_alloc();
    streamBuffer_ = buffer_.get();
}

std::unique_ptr<PXTlvOutputStream> PXTlvOutputStream::streamWithCapability(int32_t n) {
    // The sum is taken in 64 bits because n + 64 can pass INT32_MAX; 1000 gives 1064, and a
    // negative sum is raised to 1 by the constructor.
    return std::make_unique<PXTlvOutputStream>(
        static_cast<int32_t>(std::min<int64_t>(int64_t{n} + 64, kMaxStreamSize)));
}

std::optional<Data> PXTlvOutputStream::data() const {
    // Only the bytes up to the cursor count; the rest of the capacity is uninitialised.
    return Data(buffer_.get(), static_cast<size_t>(cursor_));
}

// The capacity only doubles, so an encoding grows its buffer a logarithmic number of
// times; the buffer is resized only when it must grow.
uint8_t* PXTlvOutputStream::preventBufferOverflow(int64_t size) {
    constexpr const char* kWhere = "-[PXTlvOutputStream preventBufferOverflow:]";
    PXTlvCheck(streamSize_ != 0, kWhere, "_streamSize != 0");
    // Comparing with the room left, rather than adding size to the cursor, can't overflow. With
    // capacity 4096 and cursor 4090, 6 bytes fit as they are, while 10 grow the buffer to 8192.
    if (size > streamSize_ - cursor_) {
        // This must precede the doubling: it guarantees that the capacity still holds the request
        // after being clamped to the maximum.
        PXTlvCheck(size <= kMaxStreamSize - cursor_, kWhere, "_cursor + size <= INT32_MAX");
        // Held in 64 bits because doubling 2^30 gives 2^31, one more than int32_t can hold.
        int64_t capacity = streamSize_;
        while (capacity - cursor_ < size) capacity *= 2;
        capacity = std::min(capacity, kMaxStreamSize);
        auto* grown =
            static_cast<uint8_t*>(std::realloc(buffer_.get(), static_cast<size_t>(capacity)));
        // When realloc fails the old block is still valid and still owned by buffer_, so raising
        // here neither leaks nor frees it twice.
        PXTlvCheck(grown != nullptr, kWhere, "_streamBuffer");
        (void)buffer_.release();  // realloc has taken it over
        buffer_.reset(grown);
        // bytesView() reads through streamBuffer_, so it has to follow every move of the block.
        streamBuffer_ = grown;
        streamSize_ = static_cast<int32_t>(capacity);
    }
    // The cursor is not moved here; the caller stores its bytes and advances it. The pointer holds
    // only until the next growth, which may move the block.
    return buffer_.get() + cursor_;
}

void PXTlvOutputStream::writeInt1(int8_t value) {
    *preventBufferOverflow(1) = static_cast<uint8_t>(value);
    // Advancing after the store means that a failed reservation leaves the cursor at the end of
    // the last complete write.
    cursor_ += 1;
}

void PXTlvOutputStream::writeInt2(int16_t value) {
    storeBigEndian(preventBufferOverflow(2), static_cast<uint16_t>(value), 2);
    cursor_ += 2;
}

void PXTlvOutputStream::writeInt4(int32_t value) {
    storeBigEndian(preventBufferOverflow(4), static_cast<uint32_t>(value), 4);
    cursor_ += 4;
}

void PXTlvOutputStream::writeInt8(int64_t value) {
    storeBigEndian(preventBufferOverflow(8), static_cast<uint64_t>(value), 8);
    cursor_ += 8;
}

void PXTlvOutputStream::writeBytes(const void* bytes, int32_t size) {
    // A negative size would pass the room check and then turn into a huge size_t.
    PXTlvCheck(size >= 0, "-[PXTlvOutputStream writeBytes:size:]", "size >= 0");
    uint8_t* at = preventBufferOverflow(size);
    // An empty value may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (size > 0) std::memcpy(at, bytes, static_cast<size_t>(size));
    cursor_ += size;
}

void PXTlvOutputStream::fillWithZero(int32_t size) {
    PXTlvCheck(size >= 0, "-[PXTlvOutputStream fillWithZero:]", "size >= 0");
    uint8_t* at = preventBufferOverflow(size);
    // Memory from malloc and realloc isn't cleared, so the zeros have to be stored.
    if (size > 0) std::memset(at, 0, static_cast<size_t>(size));
    cursor_ += size;
}

void PXTlvOutputStream::writeTag(int32_t tag, int32_t type) {
    // The tag shares the head byte with the type: tag 3 with type 1 is 0x31. A high nibble of 15
    // announces a second byte with the tag, so 15 itself already needs the long form; tag 20 with
    // type 1 is F1 14.
    if (tag < 15) {
        *preventBufferOverflow(1) = static_cast<uint8_t>((tag << 4) | (type & 0x0F));
        cursor_ += 1;
    } else {
        uint8_t* at = preventBufferOverflow(2);
        at[0] = static_cast<uint8_t>(0xF0 | (type & 0x0F));
        at[1] = static_cast<uint8_t>(tag);
        cursor_ += 2;
    }
}

void PXTlvOutputStream::writeInt(int64_t value, int32_t tag) {
    // Zero is carried by the type alone and has no payload.
    if (value == 0) {
        writeTag(tag, PXTlvType::Zero);
    } else if (value >= -128 && value <= 127) {
        // The ranges are signed, so the choice follows the signed value: 127 takes one byte, 200
        // takes two (00 C8), and an unsigned 3000000000 takes eight because it exceeds INT32_MAX.
        writeTag(tag, PXTlvType::Int1);
        writeInt1(static_cast<int8_t>(value));
    } else if (value >= -32768 && value < 32768) {
        writeTag(tag, PXTlvType::Int2);
        writeInt2(static_cast<int16_t>(value));
    } else if (value >= std::numeric_limits<int32_t>::min() &&
               value <= std::numeric_limits<int32_t>::max()) {
        writeTag(tag, PXTlvType::Int4);
        writeInt4(static_cast<int32_t>(value));
    } else {
        writeTag(tag, PXTlvType::Int8);
        writeInt8(value);
    }
}

void PXTlvOutputStream::writeFloat(float value, int32_t tag) {
    writeTag(tag, PXTlvType::Float);
    // The bit pattern is sent, not a converted number: 1.0f goes out as 3F 80 00 00. Unlike
    // integers, a zero float keeps its full payload.
    writeInt4(std::bit_cast<int32_t>(value));
}

void PXTlvOutputStream::writeDouble(double value, int32_t tag) {
    writeTag(tag, PXTlvType::Double);
    writeInt8(std::bit_cast<int64_t>(value));
}

void PXTlvOutputStream::writeNumber(const PXTlvNumber& number, int32_t tag) {
    switch (number.type()) {
        case PXTlvNumber::Type::Double:
            writeDouble(number.doubleValue(), tag);
            break;
        case PXTlvNumber::Type::Float:
            writeFloat(number.floatValue(), tag);
            break;
        default:
            // Every other number type is written as an integer and so shrinks to the smallest form
            // that holds its value.
            writeInt(number.longLongValue(), tag);
            break;
    }
}

void PXTlvOutputStream::writeString(std::string_view text, int32_t tag) {
    PXTlvCheck(text.size() <= static_cast<size_t>(kMaxStreamSize),
               "-[PXTlvOutputStream writeString:tag:required:]", "[string length] <= INT32_MAX");
    // The length counts bytes, not characters; the check above makes the narrowing lossless.
    const auto length = static_cast<int32_t>(text.size());
    if (length < 256) {
        writeTag(tag, PXTlvType::String1);
        // Lengths from 128 to 255 go out as the same unsigned byte, 200 as C8, so this byte must
        // not be read as signed.
        writeInt1(static_cast<int8_t>(static_cast<uint8_t>(length)));
    } else {
        writeTag(tag, PXTlvType::String4);
        writeInt4(length);
    }
    writeBytes(text.data(), length);
}

void PXTlvOutputStream::writeData(const uint8_t* bytes, size_t length, int32_t tag) {
    PXTlvCheck(length <= static_cast<size_t>(kMaxStreamSize),
               "-[PXTlvOutputStream writeData:tag:required:]", "[data length] <= INT32_MAX");
    writeTag(tag, PXTlvType::SimpleList);
    // A second head, at tag 0, gives the element type once for the whole block; the bytes then
    // follow raw, without a head each.
    writeTag(0, PXTlvType::Int1);
    // The length is itself an integer field, so its size varies: none for 0 bytes of data, one
    // byte for 100, two for 300.
    writeInt(static_cast<int64_t>(length), 0);
    writeBytes(bytes, static_cast<int32_t>(length));
}

// The nested record is encoded straight into this stream: the bytes are those of
// encoding it apart and copying it in, without the copy.
void PXTlvOutputStream::writeObject(const PXTlvObject& record, int32_t tag) {
    writeTag(tag, PXTlvType::StructBegin);
    record.pack(*this);
    // No length is written for a record, so this end mark is what closes it; the tags between the
    // two marks are the nested record's own.
    writeTag(0, PXTlvType::StructEnd);
}

void PXTlvOutputStream::writeListHead(size_t count, int32_t tag) {
    writeTag(tag, PXTlvType::List);
    writeInt(static_cast<int64_t>(count), 0);
}

void PXTlvOutputStream::writeArray(const PXTlvList& list, int32_t tag) {
    writeListHead(list.size(), tag);
    // Each element carries its own head at tag 0, so a list may mix kinds.
    for (const PXTlvValue& element : list) writeAnything(&element, 0, true);
}

void PXTlvOutputStream::writeDictionary(const PXTlvMap& map, int32_t tag) {
    writeTag(tag, PXTlvType::Map);
    // The count is of pairs, not of the fields that follow: 3 entries are followed by 6 fields.
    writeInt(static_cast<int64_t>(map.size()), 0);
    for (const auto& [key, value] : map) {
        // Key and value are told apart by tag, 0 for the key and 1 for the value, and must
        // alternate in this order.
        writeAnything(&key, 0, true);
        writeAnything(&value, 1, true);
    }
}

namespace {

// The value of a checked writer: nullptr when there is none and it is not required;
// a failure when there is none and it is required ("required == __objc_no"), or when
// it is of another kind (the kind's own condition).
template <class T>
const T* checkedValue(const PXTlvValue* value, bool required, const char* where,
                      const char* kindCondition) {
    if (!value) {
        PXTlvCheck(!required, where, "required == __objc_no");
        return nullptr;
    }
    // Being optional excuses only a missing value; one of the wrong kind fails either way.
    const T* held = value->getIf<T>();
    PXTlvCheck(held != nullptr, where, kindCondition);
    return held;
}

}  // namespace

void PXTlvOutputStream::writeNumber(const PXTlvValue* value, int32_t tag, bool required) {
    if (auto* number = checkedValue<PXTlvNumber>(value, required,
                                                 "-[PXTlvOutputStream writeNumber:tag:required:]",
                                                 "[number isKindOfClass:[NSNumber class]]"))
        writeNumber(*number, tag);
}

void PXTlvOutputStream::writeString(const PXTlvValue* value, int32_t tag, bool required) {
    if (auto* text = checkedValue<std::string>(value, required,
                                               "-[PXTlvOutputStream writeString:tag:required:]",
                                               "[string isKindOfClass:[NSString class]]"))
        writeString(*text, tag);
}

void PXTlvOutputStream::writeData(const PXTlvValue* value, int32_t tag, bool required) {
    if (auto* bytes =
            checkedValue<Data>(value, required, "-[PXTlvOutputStream writeData:tag:required:]",
                               "[data isKindOfClass:[NSData class]]"))
        writeData(*bytes, tag);
}

void PXTlvOutputStream::writeObject(const PXTlvValue* value, int32_t tag, bool required) {
    constexpr const char* kWhere = "-[PXTlvOutputStream writeObject:tag:required:]";
    constexpr const char* kKind = "[object isKindOfClass:[PXTlvObject class]]";
    if (auto* record = checkedValue<std::shared_ptr<PXTlvObject>>(value, required, kWhere, kKind)) {
        // A value can be of the record kind and still hold a null pointer, which must fail before
        // it is dereferenced below.
        PXTlvCheck(*record != nullptr, kWhere, kKind);
        writeObject(**record, tag);
    }
}

void PXTlvOutputStream::writeArray(const PXTlvValue* value, int32_t tag, bool required) {
    if (auto* list = checkedValue<PXTlvList>(value, required,
                                             "-[PXTlvOutputStream writeArray:tag:required:]",
                                             "[array isKindOfClass:[NSArray class]]"))
        writeArray(*list, tag);
}

void PXTlvOutputStream::writeDictionary(const PXTlvValue* value, int32_t tag, bool required) {
    if (auto* map = checkedValue<PXTlvMap>(value, required,
                                           "-[PXTlvOutputStream writeDictionary:tag:required:]",
                                           "[dictionary isKindOfClass:[NSDictionary class]]"))
        writeDictionary(*map, tag);
}

bool PXTlvOutputStream::writeAnything(const PXTlvValue* value, int32_t tag, bool required) {
    // Must come before the kind is read. Past this point the value exists, so required no longer
    // affects the outcome: the call writes a field and returns true, or raises.
    if (!value) PXTlvRaise("-[PXTlvOutputStream writeAnything:tag:required:]", "0");
    switch (value->kind()) {
        case PXTlvValue::Kind::Map:
            writeDictionary(value, tag, required);
            break;
        case PXTlvValue::Kind::List:
            writeArray(value, tag, required);
            break;
        case PXTlvValue::Kind::Number:
            writeNumber(value, tag, required);
            break;
        case PXTlvValue::Kind::Record:
            writeObject(value, tag, required);
            break;
        case PXTlvValue::Kind::String:
            writeString(value, tag, required);
            break;
        case PXTlvValue::Kind::Data:
            writeData(value, tag, required);
            break;
    }
    return true;
}
