#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A universally unique identifier: 16 bytes, written as 36 upper-case hexadecimal
// characters in groups of 8-4-4-4-12. A plain value.
class NSUUID {
public:
    // A new random (version 4) identifier from the system's random source.
    NSUUID();
    explicit NSUUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    // The identifier of a text in the 8-4-4-4-12 form, upper or lower case; none for
    // any other text.
    static std::optional<NSUUID> fromString(std::string_view text);
    std::string UUIDString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    bool operator==(const NSUUID&) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};
