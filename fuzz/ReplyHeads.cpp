// Feeds arbitrary bytes to the reading of reply heads, line by line as the transfer
// library hands header lines over, and every head that ends to what the loader does with
// it: the response (its cookies stored), and the redirect it may lead to. A redirect must
// go to an http or https address with a host, must not carry the caller's credentials or
// cookies to another host, and a POST moved by 301, 302 or 303 must go on without a body.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/detail/ReplyHead.h"
#include "platform/urlloading/detail/URLExchange.h"

namespace {

void followHead(ReplyHead& head, const NSURLRequest& request, NSHTTPCookieStorage& cookies) {
    URLExchangeEvent event;
    event.kind = URLExchangeEvent::Kind::Head;
    event.status = static_cast<int32_t>(head.status());
    event.httpVersion = head.version();
    event.headers = head.takeHeaders();
    event.setCookieLines = head.takeSetCookieLines();
    auto reply = urlexchange::response(request, event, true, cookies);
    auto next = urlexchange::redirectRequest(request, *reply);
    if (!next) return;
    const auto& url = next->URL();
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty())
        std::abort();
    if (url->host() != request.URL()->host() &&
        (next->valueForHTTPHeaderField("Authorization") || next->valueForHTTPHeaderField("Cookie")))
        std::abort();
    const int64_t status = reply->statusCode();
    if (status >= 301 && status <= 303 && (next->HTTPMethod() != "GET" || next->HTTPBody()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NSMutableURLRequest request(*NSURL::URLWithString("https://api.example.com/vesk/login"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data::fromString("uname=lin&pwd=x"));
    request.setValue("Basic bGluOng=", "Authorization");
    request.setValue("sid=1", "Cookie");
    NSHTTPCookieStorage cookies;

    ReplyHead head;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const ReplyHead::Line line = head.read(text.substr(start, end - start));
        start = end;
        if (line == ReplyHead::Line::TooLong) return 0;
        if (line == ReplyHead::Line::End) {
            followHead(head, request, cookies);
            head = ReplyHead();
        }
    }
    for (const auto& cookie : cookies.cookies())
        if (!cookie) std::abort();
    return 0;
}
