// Feeds arbitrary text to URL parsing as server picture addresses, splash addresses and
// redirect Location values reach it: the first line is a base, the second a reference
// resolved against it. Every URL that parses must print to text that parses back to the
// same URL, and its components and path operations must not crash. Percent escaping
// must round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/NSURL.h"

namespace {

void urlMustRoundTrip(const NSURL& url) {
    const std::string printed = url.absoluteString();
    auto again = NSURL::URLWithString(printed);
    if (!again || again->absoluteString() != printed) std::abort();
    (void)url.host();
    (void)url.user();
    (void)url.password();
    (void)url.path();
    (void)url.pathComponents();
    (void)url.pathExtension();
    (void)url.URLByDeletingLastPathComponent().absoluteString();
    (void)url.URLByAppendingPathComponent(url.lastPathComponent()).absoluteString();
    (void)url.URLByAppendingPathExtension("jpg").absoluteString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    const std::string_view first = text.substr(0, newline);
    const std::string_view second =
        newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    auto base = NSURL::URLWithString(first);
    if (base) urlMustRoundTrip(*base);
    if (base && newline != std::string_view::npos) {
        if (auto resolved = NSURL::URLWithString(second, *base)) {
            urlMustRoundTrip(*resolved);
            urlMustRoundTrip(resolved->absoluteURL());
        }
    }

    const std::string escaped = CFURL::createStringByAddingPercentEscapes(text, "", "&=+?#");
    auto unescaped = CFURL::createStringByReplacingPercentEscapes(escaped, "");
    if (unescaped && *unescaped != text) std::abort();
    return 0;
}
