#pragma once

#include <cstdint>

// Result codes of the security services, with the platform's values (callers and
// logs compare them with the numbers the platform documents).
using OSStatus = int32_t;

inline constexpr OSStatus errSecSuccess = 0;             // no error
inline constexpr OSStatus errSecUnimplemented = -4;      // operation or algorithm not offered
inline constexpr OSStatus errSecIO = -36;                // the store could not be read or written
inline constexpr OSStatus errSecParam = -50;             // a missing or malformed argument
inline constexpr OSStatus errSecAllocate = -108;         // no bytes could be produced
inline constexpr OSStatus errSecDuplicateItem = -25299;  // an item with that key already exists
inline constexpr OSStatus errSecItemNotFound = -25300;   // no item matches the query
inline constexpr OSStatus errSecDecode = -26275;         // stored or given bytes do not decode
