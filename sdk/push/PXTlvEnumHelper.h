#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Names of an enumeration's values. A helper for an enumeration Foo is a class named
// "FooHelper" whose enumerators are named "Foo_" and a short name ("Foo_Bar"):
//
//     class FooHelper : public PXTlvEnumHelper<FooHelper> {
//     public:
//         static constexpr const char* kClassName = "FooHelper";
//         static std::optional<std::string> etos(int64_t value);  // 1 -> "Foo_Bar"
//         static int64_t stoe(std::string_view name);             // "Foo_Bar" -> 1
//     };
//
// The base knows no names: etos gives none and stoe the smallest 64-bit value, which
// means "no such name".
template <class Derived>
class PXTlvEnumHelper {
public:
    static constexpr int64_t kNoSuchName = std::numeric_limits<int64_t>::min();

    static std::optional<std::string> etos(int64_t) { return std::nullopt; }
    static int64_t stoe(std::string_view) { return kNoSuchName; }

    // The short name: etos's text without "Foo_"; none when etos gives no text, or a
    // text too short to hold the prefix.
    static std::optional<std::string> eto_s(int64_t value) {
        std::optional<std::string> full = Derived::etos(value);
        if (!full || full->empty()) return std::nullopt;
        const size_t nameLength = std::strlen(Derived::kClassName);
        const size_t prefix =
            nameLength > 5 ? nameLength - 5 : 0;  // "FooHelper" (9) drops 4: "Foo_"
        if (full->size() < prefix) return std::nullopt;
        return full->substr(prefix);
    }

    // The value of a short name: stoe of "Foo_" and the short name.
    static int64_t _stoe(std::string_view shortName) {
        const std::string_view className = Derived::kClassName;
        const std::string_view enumeration =
            className.substr(0, className.size() > 6 ? className.size() - 6 : 0);
        return Derived::stoe(std::string(enumeration) + "_" + std::string(shortName));
    }
};
