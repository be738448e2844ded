#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// Options of the platform's NSData Base64 coding, with its values.
using NSDataBase64EncodingOptions = uint32_t;
inline constexpr NSDataBase64EncodingOptions NSDataBase64Encoding64CharacterLineLength = 1u << 0;
inline constexpr NSDataBase64EncodingOptions NSDataBase64Encoding76CharacterLineLength = 1u << 1;
inline constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithCarriageReturn = 1u
                                                                                             << 4;
inline constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithLineFeed = 1u << 5;

using NSDataBase64DecodingOptions = uint32_t;
inline constexpr NSDataBase64DecodingOptions NSDataBase64DecodingIgnoreUnknownCharacters = 1u << 0;

// Base64 of RFC 4648 (standard alphabet, "=" padding), as the platform's NSData
// writes and reads it.
class Base64 {
public:
    // The padded Base64 text of the bytes. With a line-length option, lines of 64 or
    // 76 characters are separated (never ended) by CR LF, or by CR or LF alone when
    // only that line-ending option is given.
    static std::string encode(const Data& data, NSDataBase64EncodingOptions options = 0);
    static std::string encode(std::string_view bytes, NSDataBase64EncodingOptions options = 0);

    // The bytes of a Base64 text, or nullopt when it is not one. Padding may be left
    // out, but a text whose alphabet characters count 1 modulo 4, or that has
    // alphabet characters after "=", or padding of the wrong length, is refused. Any character
    // outside the alphabet refuses the text unless IgnoreUnknownCharacters is given,
    // which skips it (line breaks included).
    static std::optional<Data> decode(std::string_view text,
                                      NSDataBase64DecodingOptions options = 0);
};
