/*
 * Stores header fields in a vector searched linearly, with at most one entry per name. Every
 * lookup goes through find and namesEqual, and setValue and addValue append only when find comes
 * back empty, which keeps names unique. Equality relies on that rule.
 */
#include "platform/urlloading/HTTPHeaderFields.h"

#include <algorithm>

namespace {
// Folds only A to Z, whatever the locale; other bytes must match exactly.
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields) {
    // Going through setValue merges repeated names: {"A","1"},{"a","2"} leaves one field, "A" with
    // "2".
    for (const Field& f : fields) setValue(f.second, f.first);
}

bool HTTPHeaderFields::namesEqual(std::string_view a, std::string_view b) {
    // The size check must come first, since this std::equal form reads b for the whole length of
    // a.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerASCII(x) == lowerASCII(y);
           });
}

std::vector<HTTPHeaderFields::Field>::const_iterator HTTPHeaderFields::find(
    std::string_view name) const {
    return std::find_if(fields_.begin(), fields_.end(),
                        [&](const Field& f) { return namesEqual(f.first, name); });
}

std::vector<HTTPHeaderFields::Field>::iterator HTTPHeaderFields::find(std::string_view name) {
    return std::find_if(fields_.begin(), fields_.end(),
                        [&](const Field& f) { return namesEqual(f.first, name); });
}

std::optional<std::string> HTTPHeaderFields::valueForField(std::string_view name) const {
    auto it = find(name);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
}

void HTTPHeaderFields::setValue(std::string_view value, std::string_view name) {
    auto it = find(name);
    if (it == fields_.end())
        fields_.emplace_back(std::string(name), std::string(value));
    else
        it->second = std::string(value);
}

void HTTPHeaderFields::addValue(std::string_view value, std::string_view name) {
    auto it = find(name);
    if (it == fields_.end()) {
        fields_.emplace_back(std::string(name), std::string(value));
    } else {
        // A present but empty value still gets the comma: "" plus "x" gives ",x".
        it->second += ",";
        it->second += value;
    }
}

bool HTTPHeaderFields::remove(std::string_view name) {
    auto it = find(name);
    if (it == fields_.end()) return false;
    fields_.erase(it);
    return true;
}

bool HTTPHeaderFields::operator==(const HTTPHeaderFields& other) const {
    if (fields_.size() != other.fields_.size()) return false;
    // With equal counts and unique names, checking one direction is enough. Values compare with
    // case.
    return std::all_of(fields_.begin(), fields_.end(), [&](const Field& f) {
        auto v = other.valueForField(f.first);
        return v && *v == f.second;
    });
}
