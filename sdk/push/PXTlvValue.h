#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"

class PXTlvObject;
class PXTlvValue;

// A number as the Tlv codec carries it: a signed integer of 8, 16, 32 or 64 bits, a
// float or a double. It keeps the width it was made with, so a field read back says
// how it was sent; the writer cares only whether it is a float, a double or an
// integer (written by the integer rule). Booleans are 8-bit integers. A float is kept
// as a float, so its bit pattern (a signalling NaN's included) is written back as read.
class PXTlvNumber {
public:
    enum class Type : uint8_t { Int8, Int16, Int32, Int64, Float, Double };

    PXTlvNumber() = default;  // an 8-bit 0
    static PXTlvNumber numberWithChar(int8_t v) { return PXTlvNumber(Type::Int8, v); }
    static PXTlvNumber numberWithBool(bool v) { return PXTlvNumber(Type::Int8, v ? 1 : 0); }
    static PXTlvNumber numberWithShort(int16_t v) { return PXTlvNumber(Type::Int16, v); }
    static PXTlvNumber numberWithInt(int32_t v) { return PXTlvNumber(Type::Int32, v); }
    static PXTlvNumber numberWithLongLong(int64_t v) { return PXTlvNumber(Type::Int64, v); }
    static PXTlvNumber numberWithFloat(float v) { return PXTlvNumber(v); }
    static PXTlvNumber numberWithDouble(double v) { return PXTlvNumber(v); }

    Type type() const { return type_; }
    // The platform's type code: 'c', 's', 'i', 'q', 'f' or 'd'.
    char objCType() const;
    bool isFloatingPoint() const { return type_ == Type::Float || type_ == Type::Double; }

    // A floating value converts toward zero and saturates at the integer's limits;
    // NaN gives 0.
    int64_t longLongValue() const { return isFloatingPoint() ? realToLongLong() : integer_; }
    double doubleValue() const {
        return type_ == Type::Double  ? real_
               : type_ == Type::Float ? static_cast<double>(single_)
                                      : static_cast<double>(integer_);
    }
    // A float's own bits; any other number narrowed from doubleValue().
    float floatValue() const {
        return type_ == Type::Float ? single_ : static_cast<float>(doubleValue());
    }

    // Decimal text: "-2", "1.5".
    std::string description() const;

    // A total order: every integer before every floating value, integers by value,
    // floating values in IEEE total order of their double values, then of their float
    // values (which sets apart floats that widen alike, a signalling NaN and its quiet
    // twin). Widths do not matter otherwise: Int8 1 equals Int64 1, a float 1.5 a double 1.5.
    friend int compare(const PXTlvNumber& a, const PXTlvNumber& b);
    friend bool operator==(const PXTlvNumber& a, const PXTlvNumber& b) {
        return compare(a, b) == 0;
    }

private:
    int64_t realToLongLong() const;
    PXTlvNumber(Type type, int64_t integer) : type_(type), integer_(integer) {}
    explicit PXTlvNumber(double real) : type_(Type::Double), real_(real) {}
    explicit PXTlvNumber(float single) : type_(Type::Float), single_(single) {}
    Type type_ = Type::Int8;
    union {  // the one type_ names
        int64_t integer_ = 0;
        double real_;
        float single_;
    };
};

using PXTlvList = std::vector<PXTlvValue>;

// A Tlv map: entries kept in key order (see compare() on PXTlvValue), so a map is
// always written in the same order. One entry per key; a repeated key keeps the
// later value.
class PXTlvMap {
public:
    using Entry = std::pair<PXTlvValue, PXTlvValue>;

    PXTlvMap() = default;
    // A map of the entries; of entries with equal keys the last one wins.
    static PXTlvMap fromEntries(std::vector<Entry> entries);

    void insertOrAssign(PXTlvValue key, PXTlvValue value);
    const PXTlvValue* find(const PXTlvValue& key) const;  // nullptr when absent

    // Defined below PXTlvValue, which an entry needs whole.
    size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    friend int compare(const PXTlvMap& a, const PXTlvMap& b);

private:
    std::vector<Entry> entries_;
};

// One value of the Tlv codec, of six kinds: map, list, number, record, string, bytes.
// "No value" (the platform's nil) is an absent PXTlvValue: a null pointer or an empty
// optional. Records are shared, everything else is held by value.
class PXTlvValue {
public:
    // In the order the writer tests them.
    enum class Kind { Map, List, Number, Record, String, Data };

    PXTlvValue(PXTlvMap map) : storage_(std::move(map)) {}
    PXTlvValue(PXTlvList list) : storage_(std::move(list)) {}
    PXTlvValue(PXTlvNumber number) : storage_(number) {}
    PXTlvValue(std::shared_ptr<PXTlvObject> record) : storage_(std::move(record)) {}
    PXTlvValue(std::string text) : storage_(std::move(text)) {}
    PXTlvValue(const char* text) : storage_(std::string(text)) {}
    PXTlvValue(Data bytes) : storage_(std::move(bytes)) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }

    // The value as that kind, or nullptr when it is another kind.
    const PXTlvMap* asMap() const { return std::get_if<PXTlvMap>(&storage_); }
    const PXTlvList* asList() const { return std::get_if<PXTlvList>(&storage_); }
    const PXTlvNumber* asNumber() const { return std::get_if<PXTlvNumber>(&storage_); }
    const std::shared_ptr<PXTlvObject>* asRecord() const {
        return std::get_if<std::shared_ptr<PXTlvObject>>(&storage_);
    }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Data* asData() const { return std::get_if<Data>(&storage_); }
    PXTlvMap* asMap() { return std::get_if<PXTlvMap>(&storage_); }
    PXTlvList* asList() { return std::get_if<PXTlvList>(&storage_); }
    std::shared_ptr<PXTlvObject>* asRecord() {
        return std::get_if<std::shared_ptr<PXTlvObject>>(&storage_);
    }
    std::string* asString() { return std::get_if<std::string>(&storage_); }
    Data* asData() { return std::get_if<Data>(&storage_); }
    // The same by type: getIf<std::string>() is asString().
    template <class T>
    T* getIf() {
        return std::get_if<T>(&storage_);
    }
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&storage_);
    }

    // Readable text for dumps; nested records dump themselves one level deeper.
    std::string description(int level = 0) const;

    // A total order for map keys: by kind first, then by content. Records compare by
    // identity, as the platform's objects do.
    friend int compare(const PXTlvValue& a, const PXTlvValue& b);
    friend bool operator==(const PXTlvValue& a, const PXTlvValue& b) { return compare(a, b) == 0; }
    friend bool operator<(const PXTlvValue& a, const PXTlvValue& b) { return compare(a, b) < 0; }

private:
    std::variant<PXTlvMap, PXTlvList, PXTlvNumber, std::shared_ptr<PXTlvObject>, std::string, Data>
        storage_;
};

inline size_t PXTlvMap::size() const { return entries_.size(); }
inline bool PXTlvMap::empty() const { return entries_.empty(); }
inline std::vector<PXTlvMap::Entry>::const_iterator PXTlvMap::begin() const {
    return entries_.begin();
}
inline std::vector<PXTlvMap::Entry>::const_iterator PXTlvMap::end() const { return entries_.end(); }

// "<0a0b0c0d 0e>": bytes as the platform's data description shows them.
std::string PXTlvBytesDescription(const uint8_t* bytes, size_t length);
