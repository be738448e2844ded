#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class VZSDKJNArray;
class VZSDKJNDictionary;
class VZSDKJNObject;

namespace vzsdkjn {

class StringBlock;

// The shared part of a string, array, dictionary or object of another class: a
// reference count that VZSDKJNObject handles keep. A new object starts with one
// reference, which the handle made for it adopts.
struct Counted {
    mutable std::atomic<uint32_t> references{1};
};

// Makes handles around new objects; only the codec's own code makes arrays and
// dictionaries.
struct Maker;

}  // namespace vzsdkjn

// The bytes of one immutable string, stored behind this header in the same block,
// with the hash the codec's dictionaries use. Strings are shared: the decoder's
// token cache hands the same string to every equal token it meets.
class VZSDKJNString : public vzsdkjn::Counted {
public:
    std::string_view view() const { return {bytes(), length_}; }
    // hashBytes of the bytes. A string may be made without it (the decoder's value
    // strings, most of which are never a key): then the first call works it out and
    // keeps it. Any number of threads may ask at once: each would keep the same value.
    uint64_t hash() const {
        const uint64_t known = hash_.load(std::memory_order_relaxed);
        return known != kHashUnknown ? known : workOutHash();
    }

    // The hash of a string's bytes: h = ((h * 33) + b - 29) XOR (h >> 19) over each
    // byte b, from h = 1402737925. The dictionaries use it; the decoder works it out
    // for the keys it meets (once per key, not per member) and leaves values' to hash().
    // From another h, it goes on from where the hash of some earlier bytes stopped.
    // Worked out as (h << 5) + (h + b - 29): the shift and the addition of the byte both
    // start from h, so each byte costs three steps of latency. The empty asms keep the
    // compiler from folding it back into h * 33 + b - 29, a longer chain.
    static uint64_t hashBytes(const char* bytes, size_t length, uint64_t h = kHashSeed) {
        for (size_t i = 0; i < length; ++i) {
            uint64_t byte = static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) - 29;
#if defined(__GNUC__)
            asm("" : "+r"(byte));
#endif
            uint64_t plusByte = h + byte;
#if defined(__GNUC__)
            asm("" : "+r"(plusByte));
#endif
            h = ((h << 5) + plusByte) ^ (h >> 19);
        }
        return h;
    }
    static constexpr uint64_t kHashSeed = 1402737925;
    // Stands for a hash not yet worked out. Bytes whose hash it is are hashed anew at
    // each call: slower, never wrong.
    static constexpr uint64_t kHashUnknown = 0;

private:
    friend class VZSDKJNObject;
    friend struct vzsdkjn::Maker;
    VZSDKJNString(size_t length, uint64_t hash, vzsdkjn::StringBlock* block)
        : length_(static_cast<uint32_t>(length)), hash_(hash), block_(block) {}
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
    // The memory a string of length bytes takes: this header, the bytes and a zero byte,
    // rounded up to 8 bytes.
    static size_t footprint(size_t length) {
        return (sizeof(VZSDKJNString) + length + 1 + 7) & ~size_t(7);
    }
    // A new string with one reference, its bytes copied and followed by a zero byte:
    // carved from the block when given and it has room, else allocated on its own.
    // hash is hashBytes of the bytes, or kHashUnknown. Throws std::length_error for a length of
    // 2^32 or more.
    static VZSDKJNString* make(const char* bytes, size_t length, uint64_t hash,
                               vzsdkjn::StringBlock* block = nullptr);
    static void destroy(VZSDKJNString* string);
    uint64_t workOutHash() const {
        const uint64_t hash = hashBytes(bytes(), length_);
        hash_.store(hash, std::memory_order_relaxed);
        return hash;
    }

    // 24 bytes with the count: the length shares the count's 8 bytes. make() refuses
    // lengths from 2^32 on (the decoder's input is far smaller).
    uint32_t length_;
    mutable std::atomic<uint64_t> hash_;  // or kHashUnknown
    vzsdkjn::StringBlock* block_;         // the block it was carved from, or nullptr
};
static_assert(sizeof(VZSDKJNString) == 24);

// One object of the Vozo library's JSON codec: what the decoder gives back and what
// the serializer writes. It is nil (no object), null, a boolean, a signed or unsigned
// 64-bit integer or a double, kept in the handle itself; or a string, an array, a
// dictionary or an object of a class the codec does not know, shared by reference
// counting as the platform's objects are.
//
// Copies of a handle share the object. Strings never change; arrays and dictionaries
// change only when they are mutable (VZSDKJNArray, VZSDKJNDictionary), and then every
// handle sees the change. A mutable container that comes to hold itself is never
// freed: as with the platform, the caller must not build one.
//
// Thread: a tree nobody changes may be read, copied and released on any number of
// threads at once; a mutable container belongs to one thread at a time.
class VZSDKJNObject {
public:
    enum class Kind : uint8_t {
        Nil,              // no object
        Null,             // the null object
        Boolean,          // a number made from a boolean
        SignedInteger,    // a number holding a signed 64-bit value
        UnsignedInteger,  // a number holding an unsigned value above 2^63 - 1
        Double,           // a number holding a double
        String,
        Array,
        Dictionary,
        Unsupported,  // an object of another class (a date, data): only the serializer's hook can
                      // write it
    };

    VZSDKJNObject() = default;
    VZSDKJNObject(const VZSDKJNObject& other) noexcept : kind_(other.kind_), v_(other.v_) {
        retain();
    }
    VZSDKJNObject(VZSDKJNObject&& other) noexcept : kind_(other.kind_), v_(other.v_) {
        other.kind_ = Kind::Nil;
    }
    VZSDKJNObject& operator=(const VZSDKJNObject& other) noexcept {
        VZSDKJNObject copy(other);
        swap(copy);
        return *this;
    }
    VZSDKJNObject& operator=(VZSDKJNObject&& other) noexcept {
        VZSDKJNObject taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~VZSDKJNObject() { release(); }
    void swap(VZSDKJNObject& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(v_, other.v_);
    }

    static VZSDKJNObject null() { return VZSDKJNObject(Kind::Null); }
    static VZSDKJNObject numberWithBool(bool value) {
        VZSDKJNObject o(Kind::Boolean);
        o.v_.boolean = value;
        return o;
    }
    static VZSDKJNObject numberWithLongLong(int64_t value) {
        VZSDKJNObject o(Kind::SignedInteger);
        o.v_.signedValue = value;
        return o;
    }
    // A signed number when the value fits one.
    static VZSDKJNObject numberWithUnsignedLongLong(uint64_t value) {
        if (value <= static_cast<uint64_t>(INT64_MAX))
            return numberWithLongLong(static_cast<int64_t>(value));
        VZSDKJNObject o(Kind::UnsignedInteger);
        o.v_.unsignedValue = value;
        return o;
    }
    static VZSDKJNObject numberWithDouble(double value) {
        VZSDKJNObject o(Kind::Double);
        o.v_.doubleValue = value;
        return o;
    }
    // A string of the bytes, taken as they are (the serializer refuses text that is
    // not UTF-8). The empty string is always the one shared empty string.
    static VZSDKJNObject stringWithUTF8String(std::string_view text);
    // An object of a class the codec cannot write, named as the platform names it
    // ("NSDate"), with what it holds for a hook that replaces it.
    static VZSDKJNObject unsupportedObject(std::string className, Value contents = {});

    // The object for a kit value: dictionaries and arrays become immutable
    // VZSDKJNDictionary and VZSDKJNArray (keys added in the value's order), dates and
    // data unsupported objects of the classes "NSDate" and "NSData" holding the value.
    static VZSDKJNObject fromValue(const Value& value);
    // The kit value of the tree: unsigned numbers above 2^63 - 1 become reals, as the
    // kit's integers are signed; unsupported objects give what they hold; dictionary
    // keys that are not strings are left out. Nesting deeper than
    // VZSDKJSONDecoder::kMaxDepth is cut off as null.
    Value toValue() const;

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::Nil; }
    explicit operator bool() const { return kind_ != Kind::Nil; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBoolean() const { return kind_ == Kind::Boolean; }
    // Booleans are numbers too, as the platform's boolean objects are.
    bool isNumber() const { return kind_ >= Kind::Boolean && kind_ <= Kind::Double; }
    bool isString() const { return kind_ == Kind::String; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isDictionary() const { return kind_ == Kind::Dictionary; }
    bool isUnsupported() const { return kind_ == Kind::Unsupported; }

    // Number reads convert between the number kinds as the platform's numbers do
    // (doubles truncate toward zero and saturate); anything else reads as 0.
    bool boolValue() const;
    int64_t longLongValue() const;
    uint64_t unsignedLongLongValue() const;
    double doubleValue() const;
    // The bytes of a string; empty for anything else.
    std::string_view stringValue() const {
        return kind_ == Kind::String ? static_cast<const VZSDKJNString*>(v_.object)->view()
                                     : std::string_view();
    }
    // The container, or nullptr for anything else. Valid while a handle holds it.
    VZSDKJNArray* array() const;
    VZSDKJNDictionary* dictionary() const;
    // A dictionary's object for the string key; nil when absent or when this is no
    // dictionary.
    VZSDKJNObject objectForKey(std::string_view key) const;
    // An array's element; nil when out of range or when this is no array.
    VZSDKJNObject objectAtIndex(size_t index) const;
    // What an unsupported object holds, or nullptr.
    const Value* unsupportedContents() const;

    // The shared object this handle refers to, for "same instance" checks; nullptr
    // for objects kept in the handle.
    const void* identity() const { return kind_ >= Kind::String ? v_.object : nullptr; }
    // The platform's name of the object's class: "NSNull", "NSNumber", "NSString",
    // "VZSDKJNArray", "VZSDKJNDictionary", an unsupported object's own name; "nil".
    std::string_view className() const;

    // The platform's isEqual: numbers compare by value across their kinds (1 equals
    // 1.0, booleans equal only booleans), strings by bytes, containers member by
    // member. hash() agrees with it; dictionaries use both for their keys.
    bool isEqual(const VZSDKJNObject& other) const;
    uint64_t hash() const;

    // Exact equality for tests and checks: the same kinds all the way down, doubles
    // bit for bit (so -0.0 is not 0.0), dictionaries by their keys regardless of
    // order.
    bool operator==(const VZSDKJNObject& other) const;

    // A readable JSON-like rendering for logs and test failures.
    std::string description() const;

private:
    friend struct vzsdkjn::Maker;
    friend class VZSDKJNDictionary;  // keeps kind and payload apart in its slots
    explicit VZSDKJNObject(Kind kind) : kind_(kind) {}
    // Adopts one reference of object.
    VZSDKJNObject(Kind kind, vzsdkjn::Counted* object) : kind_(kind) { v_.object = object; }

    void retain() const noexcept {
        if (kind_ >= Kind::String) v_.object->references.fetch_add(1, std::memory_order_relaxed);
    }
    // Always inline: most handles let go of hold a number or were moved from, and a
    // call costs more than the test.
    [[gnu::always_inline]] void release() noexcept {
        if (kind_ >= Kind::String) dropReference(kind_, v_.object);
    }
    // Lets go of one reference, freeing the object with the last.
    static void dropReference(Kind kind, vzsdkjn::Counted* object) noexcept;
    static void destroy(Kind kind, vzsdkjn::Counted* object) noexcept;
    // Whether two arrays (or two dictionaries) hold equal members: by == when exact,
    // else by isEqual.
    bool sameMembers(const VZSDKJNObject& other, bool exact) const;

    Kind kind_ = Kind::Nil;
    // A handle's contents: kind_ says which member is in use.
    union Payload {
        bool boolean;
        int64_t signedValue;
        uint64_t unsignedValue;
        double doubleValue;
        vzsdkjn::Counted* object;
    } v_{.signedValue = 0};
};

inline std::ostream& operator<<(std::ostream& os, const VZSDKJNObject& object) {
    return os << object.description();
}
