/*
 * Holds text attributes as a flat list of key and value pairs that lookups, comparison and merging
 * all walk from the front. Entries are added only through set(), which keeps each key once and
 * stores no null value; merge() and both operator== rely on that.
 */
#include "platform/graphics/TextAttributes.h"

#include <algorithm>

AttributeValue::AttributeValue(Value value) : value_(std::move(value)) {}
AttributeValue::AttributeValue(double number) : value_(number) {}
AttributeValue::AttributeValue(int number) : value_(number) {}
AttributeValue::AttributeValue(int64_t number) : value_(number) {}
AttributeValue::AttributeValue(bool flag) : value_(flag) {}
AttributeValue::AttributeValue(const char* text) : value_(text) {}
AttributeValue::AttributeValue(std::string text) : value_(std::move(text)) {}

bool AttributeValue::operator==(const AttributeValue& other) const {
    // The stored comparison casts both pointers to one type, so it may run only once the types are
    // known to match. An object never equals a plain value.
    if (object_ || other.object_) {
        if (!object_ || !other.object_ || type_ != other.type_) return false;
        return object_ == other.object_ || equal_(object_.get(), other.object_.get());
    }
    return value_ == other.value_;
}

TextAttributes::TextAttributes(
    std::initializer_list<std::pair<std::string_view, AttributeValue>> entries) {
    for (const auto& e : entries) set(e.first, e.second);
}

const AttributeValue* TextAttributes::find(std::string_view key) const {
    for (const Entry& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void TextAttributes::set(std::string_view key, AttributeValue value) {
    if (value.isNull()) {
        remove(key);
        return;
    }
    for (Entry& e : entries_) {
        if (e.first == key) {
            // Replacing in place keeps the key's position in the order.
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

bool TextAttributes::remove(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void TextAttributes::merge(const TextAttributes& other) {
    for (const Entry& e : other.entries_) set(e.first, e.second);
}

// With equal sizes and unique keys, looking up this side's entries in the other is enough: {a: 1,
// b: 2} equals {b: 2, a: 1}.
bool TextAttributes::operator==(const TextAttributes& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (const Entry& e : entries_) {
        const AttributeValue* v = other.find(e.first);
        if (!v || !(*v == e.second)) return false;
    }
    return true;
}
