#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "sdk/push/PXTlvStream.h"
#include "sdk/push/PXTlvValue.h"

class PXTlvObject;

// Writes the Tlv encoding into a buffer it owns, which grows by doubling.
//
// Failures raise NSException "TlvSerializableException" (see PXTlvException.h) and
// leave the stream half-written: drop a writer that has raised. Typed writers take
// the value as a PXTlvValue pointer, where nullptr is "no value": without the
// required flag nothing is written, with it the write fails.
// Thread: one thread at a time.
class PXTlvOutputStream : public PXTlvStream {
public:
    static constexpr int32_t kDefaultCapacity = 4096;

    // A writer of capacity 4096.
    PXTlvOutputStream();
    // A writer of capacity bufferSize, or 1 when that is less than 1.
    explicit PXTlvOutputStream(int32_t bufferSize);
    static std::unique_ptr<PXTlvOutputStream> stream() {
        return std::make_unique<PXTlvOutputStream>();
    }
    // A writer of capacity n + 64.
    static std::unique_ptr<PXTlvOutputStream> streamWithCapability(int32_t n);

    // The bytes written so far.
    std::optional<Data> data() const override;
    // The same bytes without a copy; valid until the next write.
    std::string_view bytesView() const {
        return std::string_view(reinterpret_cast<const char*>(streamBuffer_),
                                static_cast<size_t>(cursor_));
    }

    // Raw writes: no head.
    void writeInt1(int8_t value);
    void writeInt2(int16_t value);
    void writeInt4(int32_t value);
    void writeInt8(int64_t value);
    void writeBytes(const void* bytes, int32_t size);
    void fillWithZero(int32_t size);
    // A head: one byte for tags below 15, else two (the tag's low 8 bits second).
    void writeTag(int32_t tag, int32_t type);
    void writeTag(int32_t tag, PXTlvType type) { writeTag(tag, static_cast<int32_t>(type)); }

    // Fields: head and payload.
    void writeInt(int64_t value, int32_t tag);  // Zero, or the smallest of Int1 to Int8
    void writeFloat(float value, int32_t tag);
    void writeDouble(double value, int32_t tag);
    void writeNumber(const PXTlvNumber& number, int32_t tag);
    void writeString(std::string_view text, int32_t tag);  // String1 below 256 bytes, else String4
    void writeData(const uint8_t* bytes, size_t length, int32_t tag);
    void writeData(const Data& bytes, int32_t tag) {
        writeData(bytes.bytes(), bytes.length(), tag);
    }
    void writeObject(const PXTlvObject& record, int32_t tag);
    void writeArray(const PXTlvList& list, int32_t tag);
    void writeDictionary(const PXTlvMap& map, int32_t tag);
    // The count that opens a list or map: its head at tag, then the count at tag 0.
    void writeListHead(size_t count, int32_t tag);

    // Fields from a value of any kind, checked: nullptr without required writes
    // nothing, with required fails ("required == __objc_no"); a value of another kind
    // fails with the kind's condition.
    void writeNumber(const PXTlvValue* value, int32_t tag, bool required);
    void writeString(const PXTlvValue* value, int32_t tag, bool required);
    void writeData(const PXTlvValue* value, int32_t tag, bool required);
    void writeObject(const PXTlvValue* value, int32_t tag, bool required);
    void writeArray(const PXTlvValue* value, int32_t tag, bool required);
    void writeDictionary(const PXTlvValue* value, int32_t tag, bool required);
    // Dispatches on the value's kind (map, list, number, record, string, bytes); no
    // value at all fails with "0", whatever required says.
    bool writeAnything(const PXTlvValue* value, int32_t tag, bool required);

private:
    struct FreeBuffer {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    // Makes sure size more bytes fit after the cursor, doubling the capacity as needed.
    uint8_t* preventBufferOverflow(int64_t size);
    std::unique_ptr<uint8_t, FreeBuffer> buffer_;
};
