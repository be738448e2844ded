// Reads arbitrary bytes with the Vozo library's JSON decoder along both its roads. When
// the simdjson reading decides, the scanner must build the same tree, with the same
// strings as one object over two parses of one decoder; the decoder's verdict is the
// scanner's, every refusal carries its error, every string's hash is that of its bytes,
// mutable results equal immutable ones, and whatever strict reading accepts each option
// accepts alike.
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "sdk/vozo/json/detail/VZSDKJNTokenCache.h"

namespace {

// The strings of a tree in a fixed order, each as the number of the first string of the
// walk that is the same object; aborts on a string whose hash is not that of its bytes.
void walkStrings(const VZSDKJNObject& object, std::unordered_map<const void*, size_t>& seen,
                 std::vector<size_t>& out) {
    auto note = [&](const VZSDKJNObject& string) {
        const std::string_view bytes = string.stringValue();
        if (string.hash() != VZSDKJNString::hashBytes(bytes.data(), bytes.size())) std::abort();
        out.push_back(seen.emplace(string.identity(), seen.size()).first->second);
    };
    if (object.isString()) note(object);
    if (object.isArray())
        for (const VZSDKJNObject& item : *object.array()) walkStrings(item, seen, out);
    if (object.isDictionary())
        for (const auto& entry : *object.dictionary()) {
            note(entry.key);
            walkStrings(entry.object, seen, out);
        }
}

// Which strings of two parses of the bytes with one decoder are one object.
std::vector<size_t> sharingOfTwoParses(const char* bytes, size_t size,
                                       VZSDKJNParseOptionFlags options) {
    VZSDKJSONDecoder decoder(options);
    std::unordered_map<const void*, size_t> seen;
    std::vector<size_t> out;
    for (int parse = 0; parse < 2; ++parse)
        walkStrings(decoder.objectWithUTF8String(bytes, size), seen, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = size ? reinterpret_cast<const char*>(data) : "";
    vzsdkjn::TokenCache cache;
    VZSDKJNObject fast;
    const bool decided = vzsdkjn::readWithSimdjson(bytes, size, false, cache, fast);
    NSError error;
    const VZSDKJNObject scanned = vzsdkjn::scanDocument(bytes, size, 0, false, cache, &error);
    if (decided && !(fast == scanned)) std::abort();
    if (!scanned && error.domain != VZSDKJNErrorDomain) std::abort();

    VZSDKJSONDecoder decoder;
    const VZSDKJNObject strict = decoder.objectWithUTF8String(bytes, size);
    if (!(strict == scanned)) std::abort();
    if (!(decoder.mutableObjectWithUTF8String(bytes, size) == strict)) std::abort();
    // The scanner alone: strict syntax, trailing text allowed (strict found none).
    if (decided && sharingOfTwoParses(bytes, size, 0) !=
                       sharingOfTwoParses(bytes, size, VZSDKJNParseOptionAllowTrailingText))
        std::abort();

    for (VZSDKJNParseOptionFlags options : {1, 2, 4, 8, 15}) {
        VZSDKJSONDecoder relaxed(options);
        NSError relaxedError;
        const VZSDKJNObject read = relaxed.objectWithUTF8String(bytes, size, &relaxedError);
        if (strict && !(read == strict)) std::abort();
        if (!read && relaxedError.domain != VZSDKJNErrorDomain) std::abort();
    }
    return 0;
}
