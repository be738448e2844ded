#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/HTTPHeaderFields.h"

class NSInputStream;

// How a request may use cached replies (the values are the platform's). The loader
// keeps no reply cache, so every policy loads from the network; the value travels
// with the request for those who read it.
enum NSURLRequestCachePolicy : uint64_t {
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
    NSURLRequestReloadIgnoringLocalAndRemoteCacheData = 4,
    NSURLRequestReloadRevalidatingCacheData = 5,
};

// What kind of traffic a request carries (the platform's values); kept as a property.
enum NSURLRequestNetworkServiceType : uint64_t {
    NSURLNetworkServiceTypeDefault = 0,
    NSURLNetworkServiceTypeVoIP = 1,
    NSURLNetworkServiceTypeVideo = 2,
    NSURLNetworkServiceTypeBackground = 3,
    NSURLNetworkServiceTypeVoice = 4,
};

// The platform's default time-out: 60 seconds without traffic.
inline constexpr NSTimeInterval kNSURLRequestDefaultTimeoutInterval = 60;

// A URL request: what to load and how. A plain value (the platform's immutable
// NSURLRequest); NSMutableURLRequest adds the setters, and copying one into the
// other is the platform's copy / mutableCopy.
//
// The body is either bytes or a stream, never both: setting one clears the other.
// The bytes are shared between copies; a body stream is one object shared by every
// copy of the request, and a stream can be read only once.
//
// Archivable (class name "NSURLRequest", for both kinds): everything but a body
// stream, which cannot be archived (an unarchived request has none).
class NSURLRequest : public NSCoding {
public:
    NSURLRequest() = default;
    explicit NSURLRequest(std::optional<NSURL> url,
                          NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
                          NSTimeInterval timeoutInterval = kNSURLRequestDefaultTimeoutInterval);
    static NSURLRequest requestWithURL(const NSURL& url) { return NSURLRequest(url); }

    const std::optional<NSURL>& URL() const { return url_; }
    // "GET" unless set.
    const std::string& HTTPMethod() const { return method_; }
    const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    // The value of the header field (name compared without case), or nullopt.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const {
        return headers_.valueForField(field);
    }
    // The body bytes, or nullptr when the request has none.
    const Data* HTTPBody() const { return body_.get(); }
    // The same body as a shared, immutable buffer: what the loader sends, uncopied.
    const std::shared_ptr<const Data>& sharedHTTPBody() const { return body_; }
    const std::shared_ptr<NSInputStream>& HTTPBodyStream() const { return bodyStream_; }

    // Seconds without traffic after which the load fails with NSURLErrorTimedOut.
    NSTimeInterval timeoutInterval() const { return timeoutInterval_; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    // Whether stored cookies are sent and Set-Cookie replies stored (default true).
    bool HTTPShouldHandleCookies() const { return shouldHandleCookies_; }
    bool HTTPShouldUsePipelining() const { return shouldUsePipelining_; }
    NSURLRequestNetworkServiceType networkServiceType() const { return serviceType_; }
    bool allowsCellularAccess() const { return allowsCellularAccess_; }
    // The page this request loads for: the cookie policy "only from the main
    // document's domain" compares against it.
    const std::optional<NSURL>& mainDocumentURL() const { return mainDocumentURL_; }

    // A short text for logs: the method and the URL without user, password or query
    // (never headers, which may hold cookies).
    std::string description() const;

    std::string classForKeyedArchiver() const override { return "NSURLRequest"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

protected:
    std::optional<NSURL> url_;
    std::string method_ = "GET";
    HTTPHeaderFields headers_;
    std::shared_ptr<const Data> body_;
    std::shared_ptr<NSInputStream> bodyStream_;
    NSTimeInterval timeoutInterval_ = kNSURLRequestDefaultTimeoutInterval;
    NSURLRequestCachePolicy cachePolicy_ = NSURLRequestUseProtocolCachePolicy;
    bool shouldHandleCookies_ = true;
    bool shouldUsePipelining_ = false;
    NSURLRequestNetworkServiceType serviceType_ = NSURLNetworkServiceTypeDefault;
    bool allowsCellularAccess_ = true;
    std::optional<NSURL> mainDocumentURL_;
};

// A request whose properties can be set. Holds no more than NSURLRequest, so it may
// be passed wherever a request is taken.
class NSMutableURLRequest : public NSURLRequest {
public:
    NSMutableURLRequest() = default;
    explicit NSMutableURLRequest(
        std::optional<NSURL> url,
        NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
        NSTimeInterval timeoutInterval = kNSURLRequestDefaultTimeoutInterval)
        : NSURLRequest(std::move(url), cachePolicy, timeoutInterval) {}
    // The platform's mutableCopy.
    explicit NSMutableURLRequest(const NSURLRequest& request) : NSURLRequest(request) {}

    void setURL(std::optional<NSURL> url) { url_ = std::move(url); }
    // An empty method means "GET".
    void setHTTPMethod(std::string method) { method_ = method.empty() ? "GET" : std::move(method); }
    void setValue(std::string_view value, std::string_view field) {
        headers_.setValue(value, field);
    }
    // Removes the field (the platform's setValue:nil forHTTPHeaderField:).
    void removeValueForHTTPHeaderField(std::string_view field) { headers_.remove(field); }
    void addValue(std::string_view value, std::string_view field) {
        headers_.addValue(value, field);
    }
    void setAllHTTPHeaderFields(HTTPHeaderFields fields) { headers_ = std::move(fields); }
    // Bytes to send; nullopt removes the body. Clears a body stream.
    void setHTTPBody(std::optional<Data> body);
    // A stream to send; nullptr removes it. Clears body bytes.
    void setHTTPBodyStream(std::shared_ptr<NSInputStream> stream);
    void setTimeoutInterval(NSTimeInterval seconds) { timeoutInterval_ = seconds; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }
    void setHTTPShouldHandleCookies(bool handle) { shouldHandleCookies_ = handle; }
    void setHTTPShouldUsePipelining(bool pipelining) { shouldUsePipelining_ = pipelining; }
    void setNetworkServiceType(NSURLRequestNetworkServiceType type) { serviceType_ = type; }
    void setAllowsCellularAccess(bool allows) { allowsCellularAccess_ = allows; }
    void setMainDocumentURL(std::optional<NSURL> url) { mainDocumentURL_ = std::move(url); }
};
