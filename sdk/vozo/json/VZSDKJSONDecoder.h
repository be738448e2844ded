#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "sdk/vozo/json/VZSDKJNError.h"
#include "sdk/vozo/json/VZSDKJNObject.h"

namespace vzsdkjn {
class TokenCache;
struct SingleParse;
}  // namespace vzsdkjn

// Parse options: bits that relax the syntax; 0 is strict JSON.
using VZSDKJNParseOptionFlags = uint64_t;
// "//" to the end of the line and "/*" to the next "*/" count as white space.
inline constexpr VZSDKJNParseOptionFlags VZSDKJNParseOptionAllowComments = 1;
// U+0085, U+2028 and U+2029 count as line breaks between tokens.
inline constexpr VZSDKJNParseOptionFlags VZSDKJNParseOptionUnicodeLineBreaks = 2;
// An illegal escape, UTF-8 sequence or code point inside a string becomes U+FFFD.
inline constexpr VZSDKJNParseOptionFlags VZSDKJNParseOptionReplaceInvalidUnicode = 4;
// Bytes after the first complete array or object are ignored.
inline constexpr VZSDKJNParseOptionFlags VZSDKJNParseOptionAllowTrailingText = 8;

// The Vozo library's JSON reader: UTF-8 bytes to a tree of VZSDKJNArray,
// VZSDKJNDictionary, strings, numbers, booleans and null.
//
// The top level must be an array or an object. Strings are checked strictly for
// Unicode: no U+0000 (even escaped), no noncharacters (U+FDD0 to U+FDEF, U+xFFFE,
// U+xFFFF), no unpaired surrogates, well-formed UTF-8 only. Numbers without fraction
// or exponent become signed 64-bit integers, unsigned ones above 2^63 - 1, the token
// -0 a double, everything else doubles; values out of range are errors. Duplicate keys:
// the last one wins. Nesting beyond kVZSDKJNMaxDepth and input larger than the kit's
// JSON limit (NSJSONSerialization::kMaxBytes) are refused.
//
// Malformed input never raises: the parse answers nil and, when asked, the first error
// (VZSDKJNError.h) with the byte index and line where the reader stood: just past a
// misplaced token, at the byte that starts an unknown token, an offending string byte
// or escape, where a number stopped being valid, and at the input's end when it ran
// out. Misuse raises NSException: options of 16 or more, a null byte pointer, a parse
// after releaseParseState().
//
// How: a strict parse whose input starts with "[" or "{" goes through simdjson, and
// the tree is built from its document; anything simdjson refuses, anything it accepts
// in a way this reader does not (see detail/VZSDKJNSimdjsonReader.cpp), and every parse with
// options goes through the reader's own scanner, which decides and reports the error.
// Both build the same tree.
//
// The decoder keeps a token cache across parses: equal strings (keys above all) of one
// decoder's parses are one string object, so a large reply with repeated keys holds
// each key once. Results never depend on the decoder: it may go while they live.
// Thread: one thread at a time per decoder; separate decoders are independent.
class VZSDKJSONDecoder {
public:
    static std::shared_ptr<VZSDKJSONDecoder> decoder() { return decoderWithParseOptions(0); }
    // Options of 16 or more raise NSInvalidArgumentException "Invalid parse options.".
    static std::shared_ptr<VZSDKJSONDecoder> decoderWithParseOptions(
        VZSDKJNParseOptionFlags options);

    VZSDKJSONDecoder() : VZSDKJSONDecoder(0) {}
    explicit VZSDKJSONDecoder(VZSDKJNParseOptionFlags options);
    ~VZSDKJSONDecoder();
    VZSDKJSONDecoder(const VZSDKJSONDecoder&) = delete;
    VZSDKJSONDecoder& operator=(const VZSDKJSONDecoder&) = delete;

    VZSDKJNParseOptionFlags parseOptionFlags() const { return options_; }

    // The tree of the bytes with immutable containers, or nil with *error set (when
    // error is given). A null bytes pointer raises NSInvalidArgumentException
    // "The string argument is NULL.".
    VZSDKJNObject objectWithUTF8String(const char* bytes, size_t length, NSError* error = nullptr);
    // The same with mutable containers.
    VZSDKJNObject mutableObjectWithUTF8String(const char* bytes, size_t length,
                                              NSError* error = nullptr);
    VZSDKJNObject objectWithData(const Data& data, NSError* error = nullptr) {
        return objectWithUTF8String(bytesOf(data), data.length(), error);
    }
    VZSDKJNObject mutableObjectWithData(const Data& data, NSError* error = nullptr) {
        return mutableObjectWithUTF8String(bytesOf(data), data.length(), error);
    }
    // The platform's other names for the same operations.
    VZSDKJNObject parseUTF8String(const char* bytes, size_t length, NSError* error = nullptr) {
        return objectWithUTF8String(bytes, length, error);
    }
    VZSDKJNObject parseVZSDKJSONData(const Data& data, NSError* error = nullptr) {
        return objectWithData(data, error);
    }

    // Empties the token cache.
    void clearCache();
    // Frees the cache and the parse state at once (the one-call operations do this
    // right after their parse); any later parse raises NSInternalInconsistencyException
    // "parseState is NULL.".
    void releaseParseState();

private:
    friend struct vzsdkjn::SingleParse;
    // Empty data has no bytes pointer, but is input all the same.
    static const char* bytesOf(const Data& data) {
        return data.empty() ? "" : reinterpret_cast<const char*>(data.bytes());
    }
    // With releaseState, the parse state is released before the tree is returned (and
    // so while no other thread can hold any of its strings).
    VZSDKJNObject parse(const char* bytes, size_t length, bool mutableContainers, NSError* error,
                        bool releaseState = false);

    VZSDKJNParseOptionFlags options_;
    std::unique_ptr<vzsdkjn::TokenCache> cache_;  // null once the state is released
};
