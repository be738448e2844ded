#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSDate.h"
#include "platform/urlloading/HTTPHeaderFields.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLRequest.h"

// How a session loads: time-outs, extra header fields, cookies, cellular use. A
// session takes a copy when it is made, so later changes to this object do not
// reach it. Shared as shared_ptr<NSURLSessionConfiguration>.
//
// Archivable (class name "NSURLSessionConfiguration"): the settings below travel;
// the cookie storage does not (an unarchived configuration uses the shared one, or
// a fresh private one when it was ephemeral).
class NSURLSessionConfiguration final : public NSCoding {
public:
    NSURLSessionConfiguration() = default;
    // Shared cookie storage, 60 s per request, cellular allowed.
    static std::shared_ptr<NSURLSessionConfiguration> defaultSessionConfiguration();
    // Like the default one, but with a cookie storage of its own that lives only as
    // long as the sessions made from it.
    static std::shared_ptr<NSURLSessionConfiguration> ephemeralSessionConfiguration();
    // A configuration with an identifier. The process runs no loads outside itself,
    // so such a session behaves as a default one that carries its identifier.
    static std::shared_ptr<NSURLSessionConfiguration> backgroundSessionConfigurationWithIdentifier(
        std::string identifier);

    std::shared_ptr<NSURLSessionConfiguration> copy() const;

    std::optional<std::string> identifier;
    NSURLRequestCachePolicy requestCachePolicy = NSURLRequestUseProtocolCachePolicy;
    // Seconds without traffic before a task fails with NSURLErrorTimedOut (used when
    // the request keeps the default time-out).
    NSTimeInterval timeoutIntervalForRequest = 60;
    // Seconds a whole task may take before it fails with NSURLErrorTimedOut.
    NSTimeInterval timeoutIntervalForResource = 7 * 24 * 3600;
    NSURLRequestNetworkServiceType networkServiceType = NSURLNetworkServiceTypeDefault;
    bool allowsCellularAccess = true;
    // Added to every request that does not set the field itself.
    HTTPHeaderFields HTTPAdditionalHeaders;
    bool HTTPShouldUsePipelining = false;
    // Whether tasks send and store cookies (and the request's own flag allows it).
    bool HTTPShouldSetCookies = true;
    NSHTTPCookieAcceptPolicy HTTPCookieAcceptPolicy = NSHTTPCookieAcceptPolicyAlways;
    long HTTPMaximumConnectionsPerHost = 6;
    // The storage tasks use; nullptr means none (no cookies at all).
    std::shared_ptr<NSHTTPCookieStorage> HTTPCookieStorage;

    bool operator==(const NSURLSessionConfiguration& other) const;

    std::string classForKeyedArchiver() const override { return "NSURLSessionConfiguration"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    bool ephemeral_ = false;
};
