// Feeds arbitrary bytes to the cookie reader as Set-Cookie lines (one per line, and
// all joined as one header field) and to the reply-head reader. Every cookie it
// accepts must survive its properties' round trip unchanged, and the Cookie field
// made from the cookies must never hold a line break.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/urlloading/NSHTTPCookie.h"
#include "platform/urlloading/NSURLResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const NSURL url = *NSURL::URLWithString("https://www.example.com/vesk/api/login");

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    auto cookies = NSHTTPCookie::cookiesWithSetCookieLines(lines, url);
    HTTPHeaderFields joined;
    for (const std::string& line : lines) joined.addValue(line, "Set-Cookie");
    for (const auto& cookie : NSHTTPCookie::cookiesWithResponseHeaderFields(joined, url))
        cookies.push_back(cookie);

    for (const auto& cookie : cookies) {
        auto again = NSHTTPCookie::cookieWithProperties(cookie->properties());
        if (!again || !(*again == *cookie)) std::abort();
    }
    const auto field =
        NSHTTPCookie::requestHeaderFieldsWithCookies(cookies).valueForField("Cookie");
    if (field && field->find_first_of("\r\n") != std::string::npos) std::abort();

    NSHTTPCookie::parseCookieDate(text);
    NSHTTPURLResponse response(
        url, 200, "HTTP/1.1",
        {{"Content-Type", text}, {"Content-Length", text}, {"Content-Disposition", text}});
    if (response.suggestedFilename().find('/') != std::string::npos) std::abort();
    return 0;
}
