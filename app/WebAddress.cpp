/*
 * Parses text as a URL and passes it on only if its scheme, lowercased first, is http or https.
 */
#include "app/WebAddress.h"

#include <string>

#include "platform/foundation/NSString.h"

std::optional<NSURL> webAddressFromText(std::string_view text) {
    auto url = NSURL::URLWithString(text);
    if (!url) return std::nullopt;
    const std::string scheme = NSString::lowercaseString(url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}
