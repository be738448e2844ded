/*
 * Sends a peer app's form to its service and reads back a JSON object. post() builds its body with
 * formBody(), while origin() cuts an address down to the part a service path can be added to.
 * Nothing is kept between calls, and failures come back as nullopt or an empty string.
 */
#include "shell/peers/detail/PeerServiceCall.h"

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"

std::string PeerServiceCall::formBody(const Form& form) {
    static const NSCharacterSet kUnreserved = NSCharacterSet::characterSetWithCharactersInString(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    std::string body;
    for (const auto& [key, value] : form) {
        // Tests the body rather than an index, which works because each pair adds at least its
        // "=".
        if (!body.empty()) body += "&";
        body += NSString::stringByAddingPercentEncodingWithAllowedCharacters(key, kUnreserved) +
                "=" +
                NSString::stringByAddingPercentEncodingWithAllowedCharacters(value, kUnreserved);
    }
    return body;
}

std::string PeerServiceCall::origin(std::string_view address) {
    const std::optional<NSURL> url = NSURL::URLWithString(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty())
        return {};
    const size_t hostStart = address.find("//") + 2;
    const size_t pathStart = address.find_first_of("/?#", hostStart);
    return std::string(address.substr(0, pathStart));
}

std::optional<Value> PeerServiceCall::post(const std::string& url, const Form& form) {
    NSMutableURLRequest request(NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData,
                                kTimeoutSeconds);
    if (!request.URL()) return std::nullopt;
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
    request.setHTTPShouldHandleCookies(false);
    request.setHTTPBody(Data::fromString(formBody(form)));
    NSError error;
    std::optional<Data> body = NSURLConnection::sendSynchronousRequest(request, nullptr, &error);
    if (!body) return std::nullopt;
    std::optional<Value> reply = NSJSONSerialization::JSONObjectWithData(*body);
    // A valid JSON array or number is refused too, so callers can look up keys at once.
    if (!reply || !reply->isDictionary()) return std::nullopt;
    return reply;
}
