#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/NSError.h"

// Every error of the Vozo library's JSON codec: this domain, code -1, the text under
// NSLocalizedDescriptionKey. The decoder adds where it stopped: the byte index under
// VZSDKJNAtIndexKey and the line (from 1) under VZSDKJNLineNumberKey, both NSUInteger.
inline constexpr const char* VZSDKJNErrorDomain = "VZSDKJNErrorDomain";
inline constexpr const char* VZSDKJNAtIndexKey = "VZSDKJNAtIndexKey";
inline constexpr const char* VZSDKJNLineNumberKey = "VZSDKJNLineNumberKey";
inline constexpr int64_t VZSDKJNErrorCode = -1;

// Arrays and objects may nest this deep and no deeper, in the decoder and the
// serializer alike; deeper input is refused with kVZSDKJNNestingTooDeepText.
inline constexpr size_t kVZSDKJNMaxDepth = 512;
inline constexpr const char* kVZSDKJNNestingTooDeepText =
    "Arrays and objects are nested more than 512 levels deep.";

namespace vzsdkjn {

NSError makeError(std::string text);
NSError makeParseError(std::string text, uint64_t atIndex, uint64_t lineNumber);

}  // namespace vzsdkjn
