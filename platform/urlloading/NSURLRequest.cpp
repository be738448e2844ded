/*
 * Holds the parts of a URL request that need more than a one-line accessor: the log text, the body
 * setters and the archive format. Encoding and decoding form a pair that must use the same key
 * strings, and decoding checks what it reads before the request is accepted. Optional parts are
 * written only when present, so a missing key means the part was not set. A static initializer
 * registers the class with the unarchiver under the name that the header gives for archiving both
 * request kinds.
 */
#include "platform/urlloading/NSURLRequest.h"

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSInputStream.h"

namespace {
// The constant exists only so that its initializer runs the registration during static
// initialization; its value is not read.
const bool kRequestRegistered = [] {
    NSKeyedUnarchiver::setClass<NSURLRequest>("NSURLRequest");
    return true;
}();
}  // namespace

NSURLRequest::NSURLRequest(std::optional<NSURL> url, NSURLRequestCachePolicy cachePolicy,
                           NSTimeInterval timeoutInterval)
    : url_(std::move(url)), timeoutInterval_(timeoutInterval), cachePolicy_(cachePolicy) {}

std::string NSURLRequest::description() const {
    // Scheme, host, port and path only: user info and queries may carry secrets.
    std::string where = "(null)";
    if (url_) {
        where = url_->scheme() + "://" + url_->host();
        if (url_->port()) where += ":" + std::to_string(*url_->port());
        where += url_->percentEncodedPath();
    }
    return "<NSURLRequest " + method_ + " " + where + ">";
}

void NSMutableURLRequest::setHTTPBody(std::optional<Data> body) {
    // A new buffer is allocated instead of changing the old one, since copies of this request may
    // still share the old bytes.
    body_ = body ? std::make_shared<const Data>(std::move(*body)) : nullptr;
    // Only a real body displaces the stream. Passing nullopt to a request that has a stream leaves
    // that stream in place.
    if (body_) bodyStream_.reset();
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<NSInputStream> stream) {
    bodyStream_ = std::move(stream);
    if (bodyStream_) body_.reset();
}

void NSURLRequest::encodeWithCoder(NSKeyedArchiver& coder) const {
    if (url_) coder.encodeString(url_->absoluteString(), "URL");
    coder.encodeString(method_, "method");
    Value headers = Value::emptyDictionary();
    for (const auto& [name, value] : headers_) headers.set(name, value);
    coder.encodeObject(headers, "headers");
    if (body_) coder.encodeData(*body_, "body");
    coder.encodeDouble(timeoutInterval_, "timeoutInterval");
    coder.encodeInt64(static_cast<int64_t>(cachePolicy_), "cachePolicy");
    coder.encodeBool(shouldHandleCookies_, "HTTPShouldHandleCookies");
    coder.encodeBool(shouldUsePipelining_, "HTTPShouldUsePipelining");
    coder.encodeInt64(static_cast<int64_t>(serviceType_), "networkServiceType");
    coder.encodeBool(allowsCellularAccess_, "allowsCellularAccess");
    if (mainDocumentURL_) coder.encodeString(mainDocumentURL_->absoluteString(), "mainDocumentURL");
}

// Expects a freshly made request: a missing URL, body or main document key leaves that member
// untouched. On false, some members may already be overwritten, so the object should be dropped.
bool NSURLRequest::initWithCoder(NSKeyedUnarchiver& coder) {
    if (auto url = coder.decodeStringForKey("URL")) {
        url_ = NSURL::URLWithString(*url);
        if (!url_) return false;
    }
    method_ = coder.decodeStringForKey("method").value_or("GET");
    // In HTTP a space ends the method and CR LF ends the request line, so a method holding one of
    // these would alter the request being sent. A missing key becomes "GET" above, but a stored
    // empty method is refused.
    if (method_.empty() || method_.find_first_of(" \r\n") != std::string::npos) return false;
    headers_ = HTTPHeaderFields();
    if (auto headers = coder.decodeObjectForKey("headers"); headers && headers->isDictionary())
        for (const auto& [name, value] : headers->asDictionary())
            if (value.isString()) headers_.setValue(value.asString(), name);
    if (auto body = coder.decodeDataForKey("body"))
        body_ = std::make_shared<const Data>(std::move(*body));
    timeoutInterval_ = coder.decodeDoubleForKey("timeoutInterval");
    const int64_t policy = coder.decodeInt64ForKey("cachePolicy");
    const int64_t service = coder.decodeInt64ForKey("networkServiceType");
    // The range is checked on the raw integers before the casts, so the enums only receive named
    // values: 0 to 5 for the policy and 0 to 4 for the service type. A stored policy of 6 fails
    // the decode.
    if (policy < 0 || policy > static_cast<int64_t>(NSURLRequestReloadRevalidatingCacheData) ||
        service < 0 || service > static_cast<int64_t>(NSURLNetworkServiceTypeVoice))
        return false;
    cachePolicy_ = static_cast<NSURLRequestCachePolicy>(policy);
    serviceType_ = static_cast<NSURLRequestNetworkServiceType>(service);
    shouldHandleCookies_ = coder.decodeBoolForKey("HTTPShouldHandleCookies");
    shouldUsePipelining_ = coder.decodeBoolForKey("HTTPShouldUsePipelining");
    allowsCellularAccess_ = coder.decodeBoolForKey("allowsCellularAccess");
    // Unlike the request's own URL, a main document URL that does not parse is simply left unset
    // and does not fail the decode.
    if (auto main = coder.decodeStringForKey("mainDocumentURL"))
        mainDocumentURL_ = NSURL::URLWithString(*main);
    return true;
}
