// Feeds arbitrary replies to the JSON response serializer: the first line is the
// Content-Type (charset included), the next byte picks the status code and the
// options, the rest is the body. Whatever the reply, the serializer answers: a refused
// content type never gives an object, a refused status always leaves an error, and an
// object with null members removed has none left to remove.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/HNURLResponseSerialization.h"

namespace {

bool hasNullMembers(const Value& value) {
    if (value.isArray()) {
        for (const Value& item : value.asArray())
            if (hasNullMembers(item)) return true;
    } else if (value.isDictionary()) {
        for (const auto& [key, member] : value.asDictionary())
            if (member.isNull() || hasNullMembers(member)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    if (newline == std::string::npos || newline + 1 >= text.size()) return 0;
    const std::string contentType = text.substr(0, newline);
    const uint8_t selector = static_cast<uint8_t>(text[newline + 1]);
    const Data body = Data::fromString(std::string_view(text).substr(newline + 2));
    const int64_t status = 200 + (selector % 4) * 100;  // 200, 300, 400 or 500

    static const NSURL url = *NSURL::URLWithString("http://127.0.0.1:8080/vesk/api");
    auto response = std::make_shared<NSHTTPURLResponse>(
        url, status, "HTTP/1.1", HTTPHeaderFields{{"Content-Type", contentType}});
    auto serializer = HNJSONResponseSerializer::serializerWithReadingOptions(selector & 0x4);
    serializer->setRemovesKeysWithNullValues(selector & 0x8);

    std::optional<NSError> error;
    HNResponseObject object = serializer->responseObjectForResponse(response, &body, &error);
    const bool typeAccepted = serializer->acceptableContentTypes()->contains(response->MIMEType());
    if (!typeAccepted && !body.empty() && object) std::abort();
    if (status != 200 && !error) std::abort();
    if ((selector & 0x8) && object.value() && hasNullMembers(*object.value())) std::abort();

    // The plain serializer hands back the bytes, whatever it thinks of them.
    auto plain = HNHTTPResponseSerializer::serializer();
    HNResponseObject bytes = plain->responseObjectForResponse(response, &body, nullptr);
    if (!bytes.data() || !(*bytes.data() == body)) std::abort();
    return 0;
}
