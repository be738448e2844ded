#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"

class ValueDocument;

// A property-list value: what JSON, property lists and keyed archives hold, and what
// the platform's NSNull, NSNumber, NSString, NSData, NSDate, NSArray and NSDictionary
// are to the rest of the system.
//
// Kinds stay apart: a JSON 2, 2.0 and true are Integer, Real and Bool, and equality
// is by kind and value (Integer 2 is not equal to Real 2.0), so round trips can be
// checked exactly. Typed reads (integerValue, stringValue...) convert across kinds.
//
// Copies are cheap: strings are copied, but arrays, dictionaries and data are shared
// and copied on the first write through a mutable accessor. Like a standard
// container, one Value must not be written on one thread while read on another;
// distinct copies may be used on distinct threads.
//
// A parsed JSON document is held in one block (see detail/ValueDocument.h): its
// arrays, dictionaries and strings are views of that block until something writes
// them, and any Value taken out of it keeps the block alive. Reads by key, index and
// the typed reads work on the views directly; asString(), asArray() and
// asDictionary() make the standard object once, on first use, and keep it with the
// document.
class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    class Dictionary;

    Value() = default;
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    // Assigning from a value held inside this one (`v = v["key"]`) is safe: the
    // source is taken first, so dropping the old contents cannot free it.
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value taken(other);
            v_ = std::move(taken.v_);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            Value taken(std::move(other));
            v_ = std::move(taken.v_);
        }
        return *this;
    }
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T n) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (n > static_cast<T>(INT64_MAX)) {
                v_ = static_cast<double>(n);
                return;
            }
        }
        v_ = static_cast<int64_t>(n);
    }
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::in_place_type<std::string>, s) {}
    Value(::Data d) : v_(std::make_shared<const ::Data>(std::move(d))) {}
    Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Value(Dictionary d);

    // A date: seconds since 1970.
    static Value date(double secondsSince1970) { return Value(DateBox{secondsSince1970}); }
    static Value array(std::initializer_list<Value> items) { return Value(Array(items)); }
    static Value dictionary(std::initializer_list<std::pair<std::string, Value>> entries);
    static Value emptyArray() { return Value(Array()); }
    static Value emptyDictionary();

    Type type() const {
        const size_t i = v_.index();
        return i < kDocumentKinds ? static_cast<Type>(i) : kDocumentTypes[i - kDocumentKinds];
    }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed reads. Numbers convert between kinds (reals truncate toward zero and
    // saturate), strings are read as the platform reads them ("12abc" is 12,
    // "true"/"yes"/"1" are true); anything else gives the default.
    bool boolValue(bool fallback = false) const;
    int64_t integerValue(int64_t fallback = 0) const;
    int32_t intValue(int32_t fallback = 0) const;
    double doubleValue(double fallback = 0) const;
    // Strings as they are, numbers in their shortest form, booleans as "1" / "0".
    std::string stringValue(std::string_view fallback = {}) const;
    // Seconds since 1970 of a date, or the fallback.
    double dateValue(double fallback = 0) const;

    // Exact-kind accessors: an empty object when the value is of another kind.
    const std::string& asString() const;
    // The bytes of a string (empty for other kinds), without making a std::string.
    std::string_view stringView() const;
    const ::Data& asData() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;

    // Dictionary lookups; null (or nullptr) when absent or when this is no dictionary.
    const Value* find(std::string_view key) const;
    const Value& operator[](std::string_view key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    // Array element; null when out of range or when this is no array.
    const Value& at(size_t index) const;
    template <class I>
    requires std::is_integral_v<I>
    const Value& operator[](I index) const {
        return index < 0 ? at(SIZE_MAX) : at(static_cast<size_t>(index));
    }
    // Element count of an array or dictionary, byte count of data, else 0.
    size_t size() const;

    // Mutable access; a value of another kind is first replaced by an empty container.
    Array& mutableArray();
    Dictionary& mutableDictionary();
    void set(std::string key, Value value);
    void push_back(Value value) { mutableArray().push_back(std::move(value)); }

    // A copy that shares nothing with this value.
    Value deepCopy() const;

    bool operator==(const Value& other) const;

    // A readable rendering for logs and test failures (JSON-like).
    std::string description() const;

private:
    friend class ValueDocument;
    friend class ValueDocumentBuilder;
    struct DateBox {
        double seconds;
        bool operator==(const DateBox&) const = default;
    };
    explicit Value(DateBox d) : v_(d) {}

    // A string, array or dictionary of a parsed document. Inside the document's own
    // block a view only borrows the document; any copy of it holds a reference.
    // Moves keep whether a view borrows or holds. (A copy may allocate the text of a
    // string later; the copy constructors are left without noexcept, so that the
    // variant's assignment copies the source before it lets go of the old value.)
    struct DocString {
        ValueDocument* doc;
        // In the parser's string buffer, which keeps each string's 32-bit length just
        // before its bytes: the length is read from there rather than kept, so that
        // building a document never reads the buffer for it.
        const char* chars;
        // The std::string asString() made; owned by this view when it holds the
        // document, else by the document.
        mutable std::atomic<std::string*> text{nullptr};
        bool holds;
        DocString(ValueDocument* d, const char* c) noexcept : doc(d), chars(c), holds(false) {}
        DocString(const DocString& o);
        DocString(DocString&& o) noexcept;
        DocString& operator=(const DocString& o);
        DocString& operator=(DocString&& o) noexcept;
        ~DocString();
        std::string_view view() const { return {chars, lengthBefore(chars)}; }
        static uint32_t lengthBefore(const char* chars) {
            uint32_t length;
            std::memcpy(&length, chars - sizeof length, sizeof length);
            return length;
        }
    };
    template <class Node>
    struct DocContainer {
        ValueDocument* doc;
        Node* node;
        bool holds;
        DocContainer(ValueDocument* d, Node* n) noexcept : doc(d), node(n), holds(false) {}
        DocContainer(const DocContainer& o);
        DocContainer(DocContainer&& o) noexcept;
        DocContainer& operator=(const DocContainer& o);
        DocContainer& operator=(DocContainer&& o) noexcept;
        ~DocContainer();
    };
    struct DocArrayNode;
    struct DocDictionaryNode;
    using DocArray = DocContainer<DocArrayNode>;
    using DocDictionary = DocContainer<DocDictionaryNode>;

    template <class T, class... Args>
    Value(std::in_place_type_t<T> t, Args&&... args) : v_(t, std::forward<Args>(args)...) {}
    // A copy that borrows the document as this value does (for values the document
    // itself keeps).
    Value borrowedCopy() const;
    // Calls f(key, value) for each entry of a dictionary, in order.
    template <class F>
    void forEachEntry(F&& f) const;

    // The index order of the variant follows Type, then the document's views.
    std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<const ::Data>,
                 DateBox, std::shared_ptr<Array>, std::shared_ptr<Dictionary>, DocString, DocArray,
                 DocDictionary>
        v_;
    static constexpr size_t kDocumentKinds = 9;
    static constexpr Type kDocumentTypes[] = {Type::String, Type::Array, Type::Dictionary};
};

// A dictionary that keeps its keys in insertion order; setting an existing key
// replaces its value in place. Lookups are linear for small dictionaries and go
// through a hash index once it grows. Equality ignores order, as the platform's does.
class Value::Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    // As set(), with the value made in place from args (Value's constructor
    // arguments) and the key copied only when it is new; returns the stored value.
    // Readers use it to build a dictionary without moving each value into it.
    template <class... Args>
    Value& insertOrAssign(std::string_view key, Args&&... args);
    // Removes the key; true when it was there.
    bool remove(std::string_view key);
    void clear();
    void reserve(size_t n) {
        entries_.reserve(n);
        if (n > kHashThreshold) hashes_.reserve(n);
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<std::string> keys() const;

    bool operator==(const Dictionary& other) const;

private:
    friend class ::ValueDocument;
    static uint32_t hashKey(std::string_view key);
    // Position of key, or npos. Scans the keys of a small dictionary, the key hashes
    // (one compact array) of a larger one, comparing strings only on a hash match;
    // large dictionaries use the index instead.
    size_t position(std::string_view key, uint32_t hash) const;
    // Records the hash of the entry just added at the end.
    void appended(uint32_t hash);
    void rebuildIndex();

    // Up to kHashThreshold entries, a scan compares the keys themselves, so that
    // small dictionaries (most of a server reply) keep no hash array.
    static constexpr size_t kHashThreshold = 8;
    static constexpr size_t kIndexThreshold = 64;
    std::vector<Entry> entries_;
    // Empty while there are at most kHashThreshold entries (or none ever were more);
    // otherwise hashes_[i] is the hash of entries_[i].first.
    std::vector<uint32_t> hashes_;
    uint64_t hashBits_ = 0;  // bit (hash % 64) of every key: a clear bit means absent
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view k) const { return std::hash<std::string_view>()(k); }
    };
    // Key to position, kept only above kIndexThreshold entries and always up to date,
    // so that reads never write.
    std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index_;
};

// Test and log output.
inline std::ostream& operator<<(std::ostream& os, const Value& v) { return os << v.description(); }

inline Value::Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}

template <class... Args>
Value& Value::Dictionary::insertOrAssign(std::string_view key, Args&&... args) {
    const uint32_t hash = hashKey(key);
    if (const size_t i = position(key, hash); i != std::string::npos) {
        entries_[i].second = Value(std::forward<Args>(args)...);
        return entries_[i].second;
    }
    Entry& entry = entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                         std::forward_as_tuple(std::forward<Args>(args)...));
    appended(hash);
    return entry.second;
}
