#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The header fields of a request or a response: names compare without regard to
// case, as HTTP says, and keep the spelling and the order in which they were first
// set. A plain value.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);

    // The value of the field, or nullopt when it is absent.
    std::optional<std::string> valueForField(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != fields_.end(); }
    // Sets the field, replacing any value it had; the first spelling of the name stays.
    void setValue(std::string_view value, std::string_view name);
    // Appends to the field: a present value becomes "old,new" (the platform's join).
    void addValue(std::string_view value, std::string_view name);
    // Removes the field; true when it was there.
    bool remove(std::string_view name);

    void reserve(size_t count) { fields_.reserve(count); }
    size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

    // Same fields and values, names compared without case, order ignored.
    bool operator==(const HTTPHeaderFields& other) const;

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field>::const_iterator find(std::string_view name) const;
    std::vector<Field>::iterator find(std::string_view name);
    std::vector<Field> fields_;
};
