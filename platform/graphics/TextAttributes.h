#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

class UIFont;
class UIColor;
class CGColor;
class NSParagraphStyle;
class CTRunDelegate;

// One value of a text attribute: what the platform's attribute dictionaries hold.
// Either a plain value (numbers, booleans, strings: the platform's NSNumber and
// NSString) or a shared object of any type (a font, a colour, a paragraph style,
// a run delegate, an attributed string, anything a caller defines).
//
// Equality: plain values compare as Value does; objects compare with the type's
// isEqual() or operator== when it has one, else by identity. Objects are held as
// shared pointers to const: an attribute never changes under a string that holds it.
class AttributeValue {
public:
    AttributeValue() = default;
    // Out of line: inlined into callers, Value's variant trips GCC's
    // maybe-uninitialized analysis at -O1.
    AttributeValue(Value value);
    AttributeValue(double number);
    AttributeValue(int number);
    AttributeValue(int64_t number);
    // Other integer types (unsigned 32-bit numbers, sizes...) and enumerations, as numbers.
    template <class T>
    requires((std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int> &&
              !std::is_same_v<T, int64_t>) ||
             std::is_enum_v<T>) AttributeValue(T number)
        : AttributeValue(std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t) &&
                                 number > static_cast<T>(INT64_MAX)
                             ? AttributeValue(static_cast<double>(number))
                             : AttributeValue(static_cast<int64_t>(number))) {}
    AttributeValue(bool flag);
    AttributeValue(const char* text);
    AttributeValue(std::string text);

    // An object: a font, a colour, a paragraph style (a mutable one is kept as
    // NSParagraphStyle), a run delegate, an attributed string, or any type of the
    // caller's. A null pointer gives a null value.
    template <class T>
    AttributeValue(std::shared_ptr<T> object)
        : AttributeValue(holding(std::shared_ptr<const StoredAs<T>>(std::move(object)))) {}

    bool isObject() const { return object_ != nullptr; }
    bool isNull() const { return !object_ && value_.isNull(); }
    // The plain value; null for an object.
    const Value& value() const { return value_; }
    double doubleValue(double fallback = 0) const {
        return object_ ? fallback : value_.doubleValue(fallback);
    }
    bool boolValue(bool fallback = false) const {
        return object_ ? fallback : value_.boolValue(fallback);
    }

    // The object when it is of exactly type T, else nullptr.
    template <class T>
    std::shared_ptr<const T> object() const {
        if (!object_ || type_ != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<const T>(object_);
    }

    bool operator==(const AttributeValue& other) const;

private:
    using Equal = bool (*)(const void*, const void*);
    template <class T>
    using StoredAs = std::conditional_t<std::is_base_of_v<NSParagraphStyle, std::remove_const_t<T>>,
                                        NSParagraphStyle, std::remove_const_t<T>>;

    template <class T>
    static AttributeValue holding(std::shared_ptr<const T> object) {
        AttributeValue v;
        if (!object) return v;
        v.type_ = std::type_index(typeid(T));
        v.equal_ = [](const void* a, const void* b) {
            const T& x = *static_cast<const T*>(a);
            const T& y = *static_cast<const T*>(b);
            if constexpr (requires { x.isEqual(y); }) {
                return x.isEqual(y);
            } else if constexpr (requires { x == y; }) {
                return static_cast<bool>(x == y);
            } else {
                return &x == &y;
            }
        };
        v.object_ = std::move(object);
        return v;
    }

    Value value_;
    std::shared_ptr<const void> object_;
    std::type_index type_ = std::type_index(typeid(void));
    Equal equal_ = nullptr;
};

// An attribute dictionary: keys to values, in the order they were first set.
// Equality ignores order, as the platform's dictionaries do. Small by nature (a
// handful of keys), so lookups are linear.
class TextAttributes {
public:
    using Entry = std::pair<std::string, AttributeValue>;

    TextAttributes() = default;
    TextAttributes(std::initializer_list<std::pair<std::string_view, AttributeValue>> entries);

    // nullptr when absent.
    const AttributeValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Sets or replaces; a null value removes the key, as setting nil does.
    void set(std::string_view key, AttributeValue value);
    bool remove(std::string_view key);
    // Sets every entry of other over this one.
    void merge(const TextAttributes& other);

    // Typed reads of the common kinds; nullptr or the fallback when absent or of
    // another kind.
    template <class T>
    std::shared_ptr<const T> object(std::string_view key) const {
        const AttributeValue* v = find(key);
        return v ? v->object<T>() : nullptr;
    }
    double number(std::string_view key, double fallback = 0) const {
        const AttributeValue* v = find(key);
        return v && !v->isObject() && v->value().isNumber() ? v->doubleValue(fallback) : fallback;
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    bool operator==(const TextAttributes& other) const;

private:
    std::vector<Entry> entries_;
};
