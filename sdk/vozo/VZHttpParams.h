#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"

class UIImage;

// The parameters of a Vozo HTTP request, in the order they were first set: names to
// texts, or to files (raw bytes, or a picture sent as PNG). Setting a name again
// replaces its value in place. A plain value.
class VZHttpParams {
public:
    using Item = std::variant<std::string, Data, std::shared_ptr<UIImage>>;
    using Entry = std::pair<std::string, Item>;

    VZHttpParams() = default;
    VZHttpParams(std::initializer_list<std::pair<std::string, std::string>> texts) {
        for (const auto& [name, text] : texts) set(name, text);
    }

    void set(std::string_view name, Item value) {
        for (auto& entry : entries_)
            if (entry.first == name) {
                entry.second = std::move(value);
                return;
            }
        entries_.emplace_back(std::string(name), std::move(value));
    }
    // The text of the name; none when absent or a file.
    std::optional<std::string> text(std::string_view name) const {
        for (const auto& [key, value] : entries_)
            if (key == name)
                return std::holds_alternative<std::string>(value)
                           ? std::optional<std::string>(std::get<std::string>(value))
                           : std::nullopt;
        return std::nullopt;
    }
    bool contains(std::string_view name) const {
        for (const auto& entry : entries_)
            if (entry.first == name) return true;
        return false;
    }
    static bool isFile(const Item& item) { return !std::holds_alternative<std::string>(item); }

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};
