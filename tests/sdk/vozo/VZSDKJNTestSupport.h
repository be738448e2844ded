#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/foundation/NSException.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"

// Helpers shared by the tests of the Vozo library's JSON codec.
namespace vzsdkjn_test {

// The tree of the text, read by a new decoder with the options.
inline VZSDKJNObject decodeJSON(std::string_view text, VZSDKJNParseOptionFlags options = 0,
                                NSError* error = nullptr) {
    VZSDKJSONDecoder decoder(options);
    return decoder.objectWithUTF8String(text.data(), text.size(), error);
}

// The same with mutable containers.
inline VZSDKJNObject decodeMutableJSON(std::string_view text) {
    VZSDKJSONDecoder decoder;
    return decoder.mutableObjectWithUTF8String(text.data(), text.size());
}

inline VZSDKJNObject jsonString(std::string_view text) {
    return VZSDKJNObject::stringWithUTF8String(text);
}
inline VZSDKJNObject jsonInteger(int64_t value) { return VZSDKJNObject::numberWithLongLong(value); }
inline VZSDKJNObject jsonDouble(double value) { return VZSDKJNObject::numberWithDouble(value); }

// "name: reason" of the NSException the call raises, or "no exception".
template <class F>
std::string raisedBy(F&& call) {
    try {
        call();
    } catch (const NSException& e) {
        return e.name() + ": " + e.reason();
    }
    return "no exception";
}

// The bytes as two-digit hex, for readable failures on binary text.
inline std::string hexOfBytes(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        out += buf;
    }
    return out;
}

}  // namespace vzsdkjn_test
