// Reads arbitrary bytes with the Vozo library's JSON decoder along both its roads. When
// the simdjson reading decides, the scanner must build the same tree; the decoder's
// verdict is the scanner's, every refusal carries its error, mutable results equal
// immutable ones, and whatever strict reading accepts each option accepts alike.
#include <cstdint>
#include <cstdlib>

#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "sdk/vozo/json/detail/VZSDKJNTokenCache.h"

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

    for (VZSDKJNParseOptionFlags options : {1, 2, 4, 8, 15}) {
        VZSDKJSONDecoder relaxed(options);
        NSError relaxedError;
        const VZSDKJNObject read = relaxed.objectWithUTF8String(bytes, size, &relaxedError);
        if (strict && !(read == strict)) std::abort();
        if (!read && relaxedError.domain != VZSDKJNErrorDomain) std::abort();
    }
    return 0;
}
