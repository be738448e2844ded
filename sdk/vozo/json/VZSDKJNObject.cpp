/*
 * Gives the codec's handles their behaviour: it creates and frees the shared objects behind them,
 * converts trees to and from kit values, reads numbers across kinds, and compares, hashes and
 * prints. A shared object starts with one reference that its first handle adopts; later handles
 * add and drop references, and the last drop leads to destroy, which frees by kind. Conversion and
 * printing recurse with a depth counted from 1 and cut off containers deeper than
 * kVZSDKJNMaxDepth. Equality and hash both rest on wholeNumberOf, so they agree on numbers of
 * different kinds.
 */
#include "sdk/vozo/json/VZSDKJNObject.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <new>
#include <stdexcept>

#include "platform/foundation/NSException.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJNError.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNReleaseBatch.h"
#include "sdk/vozo/json/detail/VZSDKJNStringBlock.h"

namespace vzsdkjn {

// An object of a class the codec does not know: its class name and what it holds.
struct Unsupported : Counted {
    Unsupported(std::string name, Value value)
        : className(std::move(name)), contents(std::move(value)) {}
    std::string className;
    Value contents;
};

// A double that holds a whole number within the 64-bit range, as that integer
// (negative ones as int64, the rest as uint64), so that 1.0 hashes and compares as 1.
struct WholeNumber {
    bool whole = false;
    bool negative = false;
    uint64_t magnitudeBits = 0;  // the value as uint64 (the int64 bits when negative)
};

// NaN, the infinities and fractions such as 0.5 give whole = false. For example, 3.0 gives
// magnitudeBits 3, and -1.0 gives negative with all 64 bits set. -0.0 is not below zero, so it
// comes out as plain 0.
WholeNumber wholeNumberOf(double d) {
    if (!std::isfinite(d) || d != std::trunc(d)) return {};
    if (d < 0) {
        // The range is tested before the cast, because casting a double that does not fit the
        // integer type is undefined. -2^63 itself fits and passes.
        if (d < -9223372036854775808.0) return {};
        return {true, true, static_cast<uint64_t>(static_cast<int64_t>(d))};
    }
    // 2^64 is the first double too large for uint64, hence >= here where the negative side has a
    // strict comparison.
    if (d >= 18446744073709551616.0) return {};
    return {true, false, static_cast<uint64_t>(d)};
}

// Spreads high bits into the low ones. Each step can be undone, so two different inputs never give
// the same result; 0 stays 0.
uint64_t mixHashBits(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Copies n bytes: up to 32 (the keys and most values of a reply) in two overlapping
// loads and stores of a word size, without a call; more with memcpy.
inline void copyBytes(char* out, const char* in, size_t n) {
    // Needs sizeof(word) <= n <= 2 * sizeof(word), so that the two pieces together cover every
    // byte. With n = 11 and an 8-byte word they are bytes 0-7 and 3-10, bytes 3-7 being written
    // twice with the same values.
    auto two = [&](auto word) {
        decltype(word) first, last;
        std::memcpy(&first, in, sizeof first);
        std::memcpy(&last, in + n - sizeof last, sizeof last);
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + n - sizeof last, &last, sizeof last);
    };
    struct Sixteen {
        uint64_t a, b;
    };
    if (n > 32) {
        std::memcpy(out, in, n);
    } else if (n >= 16) {
        two(Sixteen());
    } else if (n >= 8) {
        two(uint64_t());
    } else if (n >= 4) {
        two(uint32_t());
    } else {
        // Zero to three bytes are left for this loop; a length of zero copies nothing.
        for (size_t i = 0; i < n; ++i) out[i] = in[i];
    }
}

}  // namespace vzsdkjn

using vzsdkjn::Maker;

VZSDKJNString* VZSDKJNString::make(const char* bytes, size_t length, uint64_t hash,
                                   vzsdkjn::StringBlock* block) {
    if (length > UINT32_MAX) throw std::length_error("a string of 4 GB or more");
    const size_t size = footprint(length);
    // A length of 5 has a footprint of 32: 24 for the header, 5 bytes and the zero byte make 30,
    // rounded up to a multiple of 8.
    void* memory = block && size <= vzsdkjn::StringBlock::kLargest ? block->carve(size) : nullptr;
    if (!memory) {
        // The header must record where its memory came from, since destroy passes this pointer on
        // to choose how to free it. Memory allocated here belongs to no block.
        block = nullptr;
        memory = ::operator new(size);
    }
    auto* string = new (memory) VZSDKJNString(length, hash, block);
    // The bytes begin right after the header, which is where bytes() looks for them.
    char* out = reinterpret_cast<char*>(string + 1);
    vzsdkjn::copyBytes(out, bytes, length);
    out[length] = '\0';
    return string;
}

// Expects that no reference is left. The block and the size are read first, because the header's
// fields may not be used once the destructor has run.
void VZSDKJNString::destroy(VZSDKJNString* string) {
    vzsdkjn::StringBlock* block = string->block_;
    const size_t size = footprint(string->length_);
    string->~VZSDKJNString();
    vzsdkjn::freeCarvedOrOwn(string, size, block);
}

// Each thread has its own pointer, null at first, so a batch opened on one thread is not picked up
// by releases on another.
thread_local vzsdkjn::ReleaseBatch* vzsdkjn::ReleaseBatch::current_ = nullptr;

// Two threads dropping the last two handles may both load 2; their subtractions then return 2 and
// 1, and the one that gets 1 destroys the object. So exactly one of them frees it.
void VZSDKJNObject::dropReference(Kind kind, vzsdkjn::Counted* object) noexcept {
    // A count of one is this handle's own: no other handle exists to add to it or take
    // from it, so the object is freed without an atomic subtraction. The acquiring load
    // sees every change made through handles other threads have let go of.
    if (object->references.load(std::memory_order_acquire) == 1 ||
        object->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroy(kind, object);
}

void VZSDKJNObject::destroy(Kind kind, vzsdkjn::Counted* object) noexcept {
    // Counted has no virtual destructor, so the object must be cast back to its real type before
    // it is freed; a wrong kind here would run the wrong destructor.
    switch (kind) {
        case Kind::String:
            VZSDKJNString::destroy(static_cast<VZSDKJNString*>(object));
            break;
        case Kind::Array: {
            auto* array = static_cast<VZSDKJNArray*>(object);
            // An array of records opens a release batch for the strings of its members.
            if (array->count() > 1 && !vzsdkjn::ReleaseBatch::current()) {
                // The scope ends after the delete, so the batch stays open while the members are
                // let go. If a batch is already open on this thread, the array is deleted within
                // that one.
                vzsdkjn::ReleaseBatch::Scope batch;
                delete array;
            } else {
                delete array;
            }
            break;
        }
        case Kind::Dictionary:
            VZSDKJNDictionary::destroy(static_cast<VZSDKJNDictionary*>(object));
            break;
        case Kind::Unsupported:
            delete static_cast<vzsdkjn::Unsupported*>(object);
            break;
        // The other kinds keep their value in the handle and have nothing to free.
        default:
            break;
    }
}

// The hash is worked out here at once rather than left as kHashUnknown, so a string made this way
// is ready to serve as a key.
VZSDKJNObject VZSDKJNObject::stringWithUTF8String(std::string_view text) {
    if (!text.empty())
        return Maker::string(text.data(), text.size(),
                             VZSDKJNString::hashBytes(text.data(), text.size()));
    // The one shared empty string: never freed, as its count never falls to zero.
    alignas(VZSDKJNString) static unsigned char storage[sizeof(VZSDKJNString) + 1] = {};
    // A function-local static is initialised once even when several threads arrive together. The
    // extra zeroed byte behind the header is the string's terminator.
    static VZSDKJNString* const empty = [] {
        // Over no bytes the loop of hashBytes does not run, so the hash of the empty string is the
        // seed itself.
        auto* s = new (storage) VZSDKJNString(0, VZSDKJNString::kHashSeed, nullptr);
        // Starting at 2^30 keeps dropReference from seeing a count of one, and leaves room in the
        // 32 bits for about three billion handles.
        s->references.store(1u << 30);
        return s;
    }();
    return Maker::retain(Kind::String, empty);
}

VZSDKJNObject VZSDKJNObject::unsupportedObject(std::string className, Value contents) {
    // The handle takes over the one reference the new object starts with, so the count is not
    // raised.
    return Maker::adopt(Kind::Unsupported,
                        new vzsdkjn::Unsupported(std::move(className), std::move(contents)));
}

VZSDKJNObject VZSDKJNObject::fromValue(const Value& value) {
    // Containers below the deepest level the serializer writes are left empty: the
    // tree is refused for its depth all the same, and the recursion stays bounded.
    struct Converter {
        static VZSDKJNObject convert(const Value& v, size_t depth) {
            switch (v.type()) {
                case Value::Type::Null:
                    return null();
                case Value::Type::Bool:
                    return numberWithBool(v.boolValue());
                case Value::Type::Integer:
                    return numberWithLongLong(v.integerValue());
                case Value::Type::Real:
                    return numberWithDouble(v.doubleValue());
                case Value::Type::String:
                    return stringWithUTF8String(v.asString());
                case Value::Type::Data:
                    return unsupportedObject("NSData", v);
                case Value::Type::Date:
                    return unsupportedObject("NSDate", v);
                case Value::Type::Array: {
                    // The outermost container has depth 1. One at depth 513 is still created, but
                    // empty, so that the serializer meets a level beyond its limit.
                    const size_t count = depth > kVZSDKJNMaxDepth ? 0 : v.asArray().size();
                    VZSDKJNObject* slots;
                    // The handle owns the array while it is being filled through slots, so an
                    // exception from a nested conversion releases it.
                    VZSDKJNObject made = Maker::array(count, false, slots);
                    for (size_t i = 0; i < count; ++i)
                        slots[i] = convert(v.asArray()[i], depth + 1);
                    return made;
                }
                case Value::Type::Dictionary: {
                    const size_t count = depth > kVZSDKJNMaxDepth ? 0 : v.asDictionary().size();
                    // The table is sized for the final count before any entry goes in. The
                    // dereference of capacity further down relies on raise not returning.
                    const auto capacity = VZSDKJNDictionary::capacityForCount(count);
                    if (!capacity)
                        NSException::raise(NSMallocException,
                                           "Unable to allocate memory for hash table.");
                    VZSDKJNDictionary* dictionary;
                    VZSDKJNObject made = Maker::dictionary(*capacity, false, dictionary);
                    // Count is also zero for a dictionary beyond the depth limit whose value does
                    // have entries. Without this return the loop would add them to a table sized
                    // for none.
                    if (count == 0) return made;
                    for (const auto& [key, item] : v.asDictionary()) {
                        VZSDKJNObject k = stringWithUTF8String(key);
                        // The hash is read in a statement of its own, before the key is moved
                        // from: the order in which call arguments are evaluated is not fixed.
                        const uint64_t hash = Maker::stringOf(k)->hash();
                        Maker::add(*dictionary, std::move(k), hash, convert(item, depth + 1));
                    }
                    return made;
                }
            }
            return {};
        }
    };
    return Converter::convert(value, 1);
}

// Walks the tree as fromValue does, but a container beyond the depth limit becomes a null value
// here, not an empty container.
Value VZSDKJNObject::toValue() const {
    struct Converter {
        static Value convert(const VZSDKJNObject& o, size_t depth) {
            switch (o.kind_) {
                case Kind::Nil:
                case Kind::Null:
                    return Value();
                case Kind::Boolean:
                    return Value(o.v_.boolean);
                case Kind::SignedInteger:
                    return Value(o.v_.signedValue);
                case Kind::UnsignedInteger:
                    return Value(o.v_.unsignedValue);
                case Kind::Double:
                    return Value(o.v_.doubleValue);
                case Kind::String:
                    return Value(o.stringValue());
                case Kind::Unsupported:
                    // Gives back the value that fromValue wrapped, so dates and data survive the
                    // trip in both directions.
                    return static_cast<const vzsdkjn::Unsupported*>(o.v_.object)->contents;
                case Kind::Array: {
                    if (depth > kVZSDKJNMaxDepth) return Value();
                    Value::Array items;
                    items.reserve(o.array()->count());
                    for (const VZSDKJNObject& item : *o.array())
                        items.push_back(convert(item, depth + 1));
                    return Value(std::move(items));
                }
                case Kind::Dictionary: {
                    if (depth > kVZSDKJNMaxDepth) return Value();
                    Value::Dictionary entries;
                    // An upper bound, as entries whose key is not a string are skipped below.
                    entries.reserve(o.dictionary()->count());
                    for (const auto& entry : *o.dictionary())
                        if (entry.key.isString())
                            entries.insertOrAssign(entry.key.stringValue(),
                                                   convert(entry.object, depth + 1));
                    return Value(std::move(entries));
                }
            }
            return Value();
        }
    };
    return Converter::convert(*this, 1);
}

VZSDKJNArray* VZSDKJNObject::array() const {
    return kind_ == Kind::Array ? static_cast<VZSDKJNArray*>(v_.object) : nullptr;
}

VZSDKJNDictionary* VZSDKJNObject::dictionary() const {
    return kind_ == Kind::Dictionary ? static_cast<VZSDKJNDictionary*>(v_.object) : nullptr;
}

bool VZSDKJNObject::boolValue() const {
    switch (kind_) {
        case Kind::Boolean:
            return v_.boolean;
        case Kind::SignedInteger:
            return v_.signedValue != 0;
        case Kind::UnsignedInteger:
            return v_.unsignedValue != 0;
        case Kind::Double:
            // NaN differs from zero and so reads as true; -0.0 equals zero and reads as false.
            return v_.doubleValue != 0;
        default:
            return false;
    }
}

int64_t VZSDKJNObject::longLongValue() const {
    switch (kind_) {
        case Kind::Boolean:
            return v_.boolean ? 1 : 0;
        case Kind::SignedInteger:
            return v_.signedValue;
        case Kind::UnsignedInteger:
            // Keeps the 64 bits and reinterprets the sign: 2^63 reads as INT64_MIN.
            return static_cast<int64_t>(v_.unsignedValue);
        case Kind::Double: {
            const double d = v_.doubleValue;
            // NaN must be caught first: it fails both comparisons below and would reach the cast,
            // which is undefined for it.
            if (std::isnan(d)) return 0;
            // The literal rounds to 2^63 as a double, so >= catches the first value that does not
            // fit. The next double below it is 2^63 - 1024, which casts exactly. Infinities end at
            // these two limits too.
            if (d >= 9223372036854775807.0) return INT64_MAX;
            if (d <= -9223372036854775808.0) return INT64_MIN;
            return static_cast<int64_t>(d);
        }
        default:
            return 0;
    }
}

uint64_t VZSDKJNObject::unsignedLongLongValue() const {
    switch (kind_) {
        case Kind::UnsignedInteger:
            return v_.unsignedValue;
        case Kind::Double: {
            const double d = v_.doubleValue;
            if (std::isnan(d)) return 0;
            // This literal rounds to 2^64, the first double beyond the range.
            if (d >= 18446744073709551615.0) return UINT64_MAX;
            // Negative doubles go through the signed read, as casting them straight to an unsigned
            // type is undefined from -1 down. -1.0 gives UINT64_MAX and -0.5 gives 0.
            if (d < 0) return static_cast<uint64_t>(longLongValue());
            return static_cast<uint64_t>(d);
        }
        default:
            // Signed values keep their bits, so -1 reads as UINT64_MAX. Booleans give 0 or 1, and
            // what is not a number gives 0.
            return static_cast<uint64_t>(longLongValue());
    }
}

double VZSDKJNObject::doubleValue() const {
    switch (kind_) {
        case Kind::Boolean:
            return v_.boolean ? 1 : 0;
        case Kind::SignedInteger:
            // Not every integer beyond 2^53 has a double of its own: 9007199254740993 reads as
            // 9007199254740992.
            return static_cast<double>(v_.signedValue);
        case Kind::UnsignedInteger:
            return static_cast<double>(v_.unsignedValue);
        case Kind::Double:
            return v_.doubleValue;
        default:
            return 0;
    }
}

VZSDKJNObject VZSDKJNObject::objectForKey(std::string_view key) const {
    const VZSDKJNDictionary* d = dictionary();
    return d ? d->objectForKey(key) : VZSDKJNObject();
}

VZSDKJNObject VZSDKJNObject::objectAtIndex(size_t index) const {
    const VZSDKJNArray* a = array();
    // The index is checked here, before the array is asked for the element.
    return a && index < a->count() ? a->objectAtIndex(index) : VZSDKJNObject();
}

// The pointer leads into the shared object and adds no reference, so it must not outlive the
// handles that hold that object.
const Value* VZSDKJNObject::unsupportedContents() const {
    return kind_ == Kind::Unsupported
               ? &static_cast<const vzsdkjn::Unsupported*>(v_.object)->contents
               : nullptr;
}

// For an unsupported object the view points into the object's own className and lives no longer
// than it does; the other names are literals.
std::string_view VZSDKJNObject::className() const {
    switch (kind_) {
        case Kind::Nil:
            return "nil";
        case Kind::Null:
            return "NSNull";
        case Kind::String:
            return "NSString";
        case Kind::Array:
            return "VZSDKJNArray";
        case Kind::Dictionary:
            return "VZSDKJNDictionary";
        case Kind::Unsupported:
            return static_cast<const vzsdkjn::Unsupported*>(v_.object)->className;
        default:
            return "NSNumber";
    }
}

bool VZSDKJNObject::isEqual(const VZSDKJNObject& other) const {
    // The same instance is equal without a look inside, so an array holding NaN equals itself
    // although NaN does not equal NaN.
    if (kind_ >= Kind::String && kind_ == other.kind_ && v_.object == other.v_.object) return true;
    if (isNumber() && other.isNumber()) {
        // True does not equal the integer 1. The kinds are compared first, as the boolean member
        // may be read only when both handles hold one.
        if (isBoolean() || other.isBoolean())
            return kind_ == other.kind_ && v_.boolean == other.v_.boolean;
        if (kind_ == Kind::Double && other.kind_ == Kind::Double)
            return v_.doubleValue == other.v_.doubleValue;
        // The double is turned into an integer, not the other way round, which would lose digits:
        // 9007199254740993 as a double is 9007199254740992.0, and the two would wrongly compare
        // equal.
        if (kind_ == Kind::Double || other.kind_ == Kind::Double) {
            const VZSDKJNObject& d = kind_ == Kind::Double ? *this : other;
            const VZSDKJNObject& i = kind_ == Kind::Double ? other : *this;
            const vzsdkjn::WholeNumber whole = vzsdkjn::wholeNumberOf(d.v_.doubleValue);
            if (!whole.whole) return false;
            // The sign has to be compared as well as the bits: the double 2^63 and the integer
            // INT64_MIN both have just the top bit set.
            return i.kind_ == Kind::SignedInteger
                       ? whole.magnitudeBits == static_cast<uint64_t>(i.v_.signedValue) &&
                             whole.negative == (i.v_.signedValue < 0)
                       : !whole.negative && whole.magnitudeBits == i.v_.unsignedValue;
        }
        // Unsigned numbers are always above INT64_MAX, so the two integer kinds never meet.
        return kind_ == other.kind_ && v_.unsignedValue == other.v_.unsignedValue;
    }
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Nil:
        case Kind::Null:
            return true;
        case Kind::String:
            return stringValue() == other.stringValue();
        case Kind::Unsupported: {
            auto* a = static_cast<const vzsdkjn::Unsupported*>(v_.object);
            auto* b = static_cast<const vzsdkjn::Unsupported*>(other.v_.object);
            return a->className == b->className && a->contents == b->contents;
        }
        case Kind::Array:
        case Kind::Dictionary:
            // Members are compared by isEqual too, so [1] equals [1.0]. Whether a container is
            // mutable plays no part.
            return sameMembers(other, false);
        default:
            return false;
    }
}

// Whatever isEqual calls equal must hash the same here, or a dictionary would miss keys it holds.
// A change to one of the two methods needs a matching change to the other.
uint64_t VZSDKJNObject::hash() const {
    switch (kind_) {
        case Kind::Nil:
            return 0;
        case Kind::Null:
            return 0x6e756c6c;
        case Kind::Boolean:
            return v_.boolean ? 1 : 0;
        case Kind::SignedInteger:
        case Kind::UnsignedInteger:
            // Both integer kinds are hashed by their 64 bits, the form wholeNumberOf gives, so -1
            // and -1.0 get the same hash.
            return vzsdkjn::mixHashBits(v_.unsignedValue);
        case Kind::Double: {
            const vzsdkjn::WholeNumber whole = vzsdkjn::wholeNumberOf(v_.doubleValue);
            if (whole.whole) return vzsdkjn::mixHashBits(whole.magnitudeBits);
            // Fractions, infinities, NaN and whole values beyond the 64-bit range end up here. No
            // integer equals one of them, so hashing the double's own bits is enough.
            return vzsdkjn::mixHashBits(
                std::bit_cast<uint64_t>(v_.doubleValue == 0 ? 0.0 : v_.doubleValue));
        }
        case Kind::String:
            return static_cast<const VZSDKJNString*>(v_.object)->hash();
        case Kind::Array:
            // Equal arrays have equal counts, so this agrees with isEqual without visiting the
            // members. Arrays of the same length share a hash, and isEqual has to tell them apart.
            return array()->count();
        case Kind::Dictionary:
            return dictionary()->count();
        case Kind::Unsupported: {
            const std::string& name =
                static_cast<const vzsdkjn::Unsupported*>(v_.object)->className;
            // Leaves the contents out: objects of one class collide, and isEqual separates them.
            return VZSDKJNString::hashBytes(name.data(), name.size());
        }
    }
    return 0;
}

bool VZSDKJNObject::operator==(const VZSDKJNObject& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Nil:
        case Kind::Null:
            return true;
        case Kind::Boolean:
            return v_.boolean == other.v_.boolean;
        case Kind::SignedInteger:
        case Kind::UnsignedInteger:
        case Kind::Double:
            // A NaN therefore equals a NaN with the same bits, unlike in isEqual. The signed 1 and
            // the double 1.0 were already told apart by kind.
            return v_.unsignedValue == other.v_.unsignedValue;  // bit for bit
        case Kind::String:
            return stringValue() == other.stringValue();
        case Kind::Unsupported:
            return isEqual(other);
        case Kind::Array:
        case Kind::Dictionary:
            return sameMembers(other, true);
    }
    return false;
}

// Both handles must hold the same kind of container, which the two callers check beforehand;
// otherwise the dereferences of other below would be of a null pointer. The exact flag is passed
// down through the operator chosen in same.
bool VZSDKJNObject::sameMembers(const VZSDKJNObject& other, bool exact) const {
    if (v_.object == other.v_.object) return true;
    auto same = [exact](const VZSDKJNObject& a, const VZSDKJNObject& b) {
        return exact ? a == b : a.isEqual(b);
    };
    if (const VZSDKJNArray* a = array()) {
        const VZSDKJNArray& b = *other.array();
        if (a->count() != b.count()) return false;
        for (size_t i = 0; i < a->count(); ++i)
            if (!same(a->objectAtIndex(i), b.objectAtIndex(i))) return false;
        return true;
    }
    const VZSDKJNDictionary& a = *dictionary();
    const VZSDKJNDictionary& b = *other.dictionary();
    // With equal counts and no key twice in a dictionary, finding each entry of a in b is enough;
    // b needs no second pass.
    if (a.count() != b.count()) return false;
    for (const auto& entry : a)
        if (!same(entry.object, b.objectForKey(entry.key))) return false;
    return true;
}

std::string VZSDKJNObject::description() const {
    struct Writer {
        std::string out;
        void write(const VZSDKJNObject& o, size_t depth) {
            switch (o.kind_) {
                case Kind::Nil:
                    out += "nil";
                    return;
                case Kind::Null:
                    out += "null";
                    return;
                case Kind::Boolean:
                    out += o.v_.boolean ? "true" : "false";
                    return;
                case Kind::SignedInteger:
                    out += std::to_string(o.v_.signedValue);
                    return;
                case Kind::UnsignedInteger:
                    // The suffix tells an unsigned number from a signed one in the output.
                    out += std::to_string(o.v_.unsignedValue) + "u";
                    return;
                case Kind::Double: {
                    char buf[40];
                    // Writes the shortest digits that read back as the same double, at most 24
                    // characters, so the buffer is large enough.
                    auto r = std::to_chars(buf, buf + sizeof buf, o.v_.doubleValue);
                    out.append(buf, r.ptr);
                    // Marks a double that would look like an integer: 3.0 is written as 3 and gets
                    // ".0", while 1e+30, inf and nan contain one of the letters and stay as they
                    // are.
                    if (std::string_view(buf, r.ptr - buf).find_first_of(".eEni") ==
                        std::string_view::npos)
                        out += ".0";
                    return;
                }
                case Kind::String: {
                    out += '"';
                    for (char c : o.stringValue()) {
                        if (c == '"' || c == '\\') out += '\\';
                        if (static_cast<unsigned char>(c) < 0x20) {
                            char esc[8];
                            std::snprintf(esc, sizeof esc, "\\u%04x",
                                          static_cast<unsigned char>(c));
                            out += esc;
                        } else {
                            out += c;
                        }
                    }
                    out += '"';
                    return;
                }
                case Kind::Unsupported:
                    out += "<" + std::string(o.className()) + ": " +
                           o.unsupportedContents()->description() + ">";
                    return;
                case Kind::Array: {
                    // Bounds the recursion, which also ends the output for an array that holds
                    // itself.
                    if (depth > kVZSDKJNMaxDepth) {
                        out += "[...]";
                        return;
                    }
                    out += o.array()->isMutable() ? "mutable [" : "[";
                    bool first = true;
                    for (const VZSDKJNObject& item : *o.array()) {
                        if (!first) out += ", ";
                        first = false;
                        write(item, depth + 1);
                    }
                    out += "]";
                    return;
                }
                case Kind::Dictionary: {
                    if (depth > kVZSDKJNMaxDepth) {
                        out += "{...}";
                        return;
                    }
                    out += o.dictionary()->isMutable() ? "mutable {" : "{";
                    bool first = true;
                    for (const auto& entry : *o.dictionary()) {
                        if (!first) out += ", ";
                        first = false;
                        // A key may be of another kind than string, so it is written by the same
                        // method as the objects.
                        write(entry.key, depth + 1);
                        out += ": ";
                        write(entry.object, depth + 1);
                    }
                    out += "}";
                    return;
                }
            }
        }
    };
    Writer writer;
    writer.write(*this, 1);
    return writer.out;
}
