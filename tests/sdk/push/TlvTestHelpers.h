#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "sdk/push/PXTlvException.h"

namespace tlvtest {

// "0C 16 00" -> bytes; spaces are ignored.
inline Data hex(std::string_view text) {
    Data bytes;
    int high = -1;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            const uint8_t byte = static_cast<uint8_t>(high * 16 + digit);
            bytes.appendBytes(&byte, 1);
            high = -1;
        }
    }
    return bytes;
}

// Bytes -> "0C 16 00".
inline std::string hexOf(const uint8_t* bytes, size_t length) {
    std::string text;
    char two[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i) text += ' ';
        text += two;
    }
    return text;
}
inline std::string hexOf(const Data& data) { return hexOf(data.bytes(), data.length()); }
inline std::string hexOf(std::string_view bytes) {
    return hexOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A copy of the bytes in a heap block of exactly their size, so AddressSanitizer
// sees any read past the end.
class ExactBytes {
public:
    explicit ExactBytes(const Data& data)
        : length_(data.length()), bytes_(new uint8_t[data.length() ? data.length() : 1]) {
        if (length_) std::copy(data.bytes(), data.bytes() + length_, bytes_.get());
    }
    const uint8_t* bytes() const { return bytes_.get(); }
    size_t length() const { return length_; }

private:
    size_t length_;
    std::unique_ptr<uint8_t[]> bytes_;
};

// The condition text of the codec failure the call raises, or "" when it raises none.
// Its log lines are kept out of the test's output.
inline std::string tlvFailure(const std::function<void()>& call) {
    LogCapture quiet;
    try {
        call();
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), "TlvSerializableException");
        const std::string& reason = exception.reason();
        const size_t open = reason.find("assert(");
        const size_t close = reason.rfind(") fail!");
        if (open == std::string::npos || close == std::string::npos || close < open)
            return "bad reason: " + reason;
        return reason.substr(open + 7, close - open - 7);
    }
    return "";
}

}  // namespace tlvtest
