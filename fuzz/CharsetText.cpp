// Feeds arbitrary bytes to text decoding in a charset a reply names: the first line is the
// charset name as a Content-Type header gives it, the rest the body. The name maps to an
// encoding or to none; a body that decodes must be valid UTF-8, and must encode back to
// the encoding and decode again to the same text. The body is also read as UTF-8 and
// UTF-16, which every text reply falls back to.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"

namespace {

bool isUTF8(std::string_view text) {
    return NSString::initWithData(Data::fromString(text), NSUTF8StringEncoding).has_value();
}

void decodeAndRoundTrip(const Data& body, NSStringEncoding encoding) {
    auto text = NSString::initWithData(body, encoding);
    if (!text) return;
    if (!isUTF8(*text)) std::abort();
    auto bytes = NSString::dataUsingEncoding(*text, encoding);
    if (!bytes) return;  // some readings have no way back (a stray byte-order mark)
    auto again = NSString::initWithData(*bytes, encoding);
    if (!again || *again != *text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    const std::string_view name = text.substr(0, newline);
    const std::string_view rest =
        newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    const Data body = Data::fromString(rest);

    const CFStringEncoding cf = CFString::convertIANACharSetNameToEncoding(name);
    if (cf != kCFStringEncodingInvalidId) {
        const NSStringEncoding encoding = CFString::convertEncodingToNSStringEncoding(cf);
        if (CFString::convertNSStringEncodingToEncoding(encoding) != cf) std::abort();
        if (CFString::isEncodingAvailable(cf)) decodeAndRoundTrip(body, encoding);
        if (auto back = CFString::convertEncodingToIANACharSetName(cf);
            back && CFString::convertIANACharSetNameToEncoding(*back) != cf)
            std::abort();
    }
    decodeAndRoundTrip(body, NSUTF8StringEncoding);
    decodeAndRoundTrip(body, NSUTF16StringEncoding);
    return 0;
}
