#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/HNMultipartFormData.h"
#include "net/HNRequestParameters.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/urlloading/HTTPHeaderFields.h"
#include "platform/urlloading/NSURLRequest.h"

// Errors of request building. Codes are URL-loading codes: NSURLErrorBadURL (-1000) for a
// file part whose URL is not a file URL or whose file cannot be read;
// NSURLErrorRequestBodyStreamExhausted (-1021) for a multipart body part whose source
// delivers another length than it declared or fails.
inline constexpr const char* HNURLRequestSerializationErrorDomain =
    "com.vesknet.error.serialization.request";

// Turns a request and parameters into the request to send.
class HNURLRequestSerialization : public NSCoding {
public:
    // A new request with the parameters encoded, or nullopt with *error (when given) set.
    virtual std::optional<NSMutableURLRequest> requestBySerializingRequest(
        const NSURLRequest& request, const HNRequestParameters& parameters,
        NSError* error = nullptr) const = 0;
};

enum HNHTTPRequestQueryStringSerializationStyle : uint64_t {
    // HNQueryStringFromParametersWithEncoding: sorted, bracketed, percent-escaped pairs.
    HNHTTPRequestQueryStringDefaultStyle = 0,
};

// The names of the six connection settings a serializer copies onto its requests once
// they have been set, in the order they are applied: "allowsCellularAccess",
// "cachePolicy", "HTTPShouldHandleCookies", "HTTPShouldUsePipelining",
// "networkServiceType", "timeoutInterval".
const std::vector<std::string>& HNObservedRequestSettingNames();

// Builds HTTP requests: default header fields, connection settings, and parameters in
// the query string (GET, HEAD, DELETE) or in a form-encoded body (other methods);
// multipart uploads through HNStreamingMultipartFormData.
//
// Default header fields, computed at creation:
//  - "Accept-Language": the device's preferred languages, at most six, as
//    "en;q=1, zh-Hans;q=0.9" (q falling by 0.1 down to 0.5);
//  - "User-Agent": "<executable>/<short version> (<model>; iOS <system>; Scale/<s>)" from
//    the main bundle, the device and the main screen's scale, transliterated to ASCII
//    when it holds anything else (characters without a Latin form are dropped).
// A header already on a request wins over the default of the same name.
//
// Connection settings: each setter marks its setting; only marked settings are copied
// onto new requests, so an unset one leaves the platform's default on the request while
// its getter answers 0 or false.
//
// Thread: settings are guarded by a lock, so the serializer may be shared once
// configured; blocks are called with no lock held. Spooling a body into a file runs on a
// global queue and completes on the main queue.
// Archivable ("HNHTTPRequestSerializer": the header fields and the query-string style)
// and copyable (the header fields, style and query-string block; the rest at defaults).
class HNHTTPRequestSerializer : public HNURLRequestSerialization {
public:
    // Makes the query string for custom encodings: nullopt (with *error set) refuses the
    // parameters. error is never null.
    using QueryStringSerializationBlock = std::function<std::optional<std::string>(
        const NSURLRequest& request, const HNRequestParameters& parameters, NSError* error)>;
    // Adds the caller's parts to a multipart form.
    using ConstructingBodyBlock = std::function<void(HNMultipartFormData& formData)>;
    // The outcome of spooling a body into a file: none, or the first stream error.
    using SpoolCompletionHandler = std::function<void(const std::optional<NSError>& error)>;

    static std::shared_ptr<HNHTTPRequestSerializer> serializer();
    static bool supportsSecureCoding() { return true; }

    HNHTTPRequestSerializer();

    // Encoding of percent escapes and form bodies (UTF-8).
    NSStringEncoding stringEncoding() const;
    void setStringEncoding(NSStringEncoding encoding);

    bool allowsCellularAccess() const;
    void setAllowsCellularAccess(bool allows);
    NSURLRequestCachePolicy cachePolicy() const;
    void setCachePolicy(NSURLRequestCachePolicy policy);
    bool HTTPShouldHandleCookies() const;
    void setHTTPShouldHandleCookies(bool handle);
    bool HTTPShouldUsePipelining() const;
    void setHTTPShouldUsePipelining(bool pipelining);
    NSURLRequestNetworkServiceType networkServiceType() const;
    void setNetworkServiceType(NSURLRequestNetworkServiceType type);
    NSTimeInterval timeoutInterval() const;
    void setTimeoutInterval(NSTimeInterval seconds);

    // The default header fields.
    HTTPHeaderFields HTTPRequestHeaders() const;
    // Sets a default header field; nullopt removes it.
    void setValue(std::optional<std::string> value, std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // "Authorization: Basic <Base64 of user:password>".
    void setAuthorizationHeaderFieldWithUsername(std::string_view username,
                                                 std::string_view password);
    // "Authorization: Token token="<token>"".
    void setAuthorizationHeaderFieldWithToken(std::string_view token);
    void clearAuthorizationHeader();

    // Methods (compared upper-case) whose parameters go into the URL: GET, HEAD, DELETE.
    std::set<std::string> HTTPMethodsEncodingParametersInURI() const;
    void setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods);

    HNHTTPRequestQueryStringSerializationStyle queryStringSerializationStyle() const;
    // Sets the style and drops the block.
    void setQueryStringSerializationWithStyle(HNHTTPRequestQueryStringSerializationStyle style);
    // Replaces the default query string by the block's.
    void setQueryStringSerializationWithBlock(QueryStringSerializationBlock block);

    // A request for the method and URL string (parsed as it is: resolving against a base
    // URL is the caller's business) with the marked settings, the default header fields
    // and the parameters. nullopt with an NSURLErrorDomain NSURLErrorBadURL error for a
    // URL string that does not parse, or with the query-string block's error.
    std::optional<NSMutableURLRequest> requestWithMethod(std::string_view method,
                                                         std::string_view URLString,
                                                         const HNRequestParameters& parameters,
                                                         NSError* error = nullptr) const;

    // A copy of the request with the default header fields it lacks and the parameters:
    // for the URI methods appended to the URL's query ("?" or "&", before any fragment),
    // otherwise as the body, with "Content-Type: application/x-www-form-urlencoded" unless
    // the request has a Content-Type. Without parameters only the headers are added.
    std::optional<NSMutableURLRequest> requestBySerializingRequest(
        const NSURLRequest& request, const HNRequestParameters& parameters,
        NSError* error = nullptr) const override;

    // A multipart/form-data request: the parameters become text parts (data values as
    // they are, null as empty data, other values as their textual form in stringEncoding;
    // a value that encoding cannot hold is left out), then block adds its parts. The form
    // itself is always UTF-8. Errors as requestWithMethod.
    std::optional<NSMutableURLRequest> multipartFormRequestWithMethod(
        std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
        ConstructingBodyBlock block, NSError* error = nullptr) const;

    // Writes the request's body stream into the file (replaced) on a global queue and
    // returns at once a copy of the request without body stream, for the caller to upload
    // the file. completionHandler (optional) runs on the main queue with the first error
    // of either stream (the file then holds what was written so far), an
    // HNURLRequestSerializationErrorDomain NSURLErrorBadURL error when fileURL is not a
    // file URL, or an NSURLErrorRequestBodyStreamExhausted one when the request has no
    // body stream.
    NSMutableURLRequest requestWithMultipartFormRequest(
        const NSURLRequest& request, const NSURL& fileURL,
        SpoolCompletionHandler completionHandler) const;

    // A serializer of this class: the header fields, style and block of this one; string
    // encoding, connection settings and URI methods at their defaults. Subclasses override.
    virtual std::shared_ptr<HNHTTPRequestSerializer> copy() const;

    std::string classForKeyedArchiver() const override { return "HNHTTPRequestSerializer"; }
    // "mutableHTTPRequestHeaders" (a dictionary of texts) and
    // "queryStringSerializationStyle" (an integer).
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // Defaults first (fresh Accept-Language and User-Agent), then the archived header
    // fields replace them and the style is read.
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

protected:
    // Copies what copy() carries into another serializer; subclasses call it.
    void copySettingsTo(HNHTTPRequestSerializer& other) const;

private:
    struct Settings {
        NSStringEncoding stringEncoding;
        bool allowsCellularAccess = false;
        NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy;
        bool HTTPShouldHandleCookies = false;
        bool HTTPShouldUsePipelining = false;
        NSURLRequestNetworkServiceType networkServiceType = NSURLNetworkServiceTypeDefault;
        NSTimeInterval timeoutInterval = 0;
        std::set<std::string> changedSettings;  // names of HNObservedRequestSettingNames
        HTTPHeaderFields headers;
        std::set<std::string> methodsEncodingParametersInURI;
        HNHTTPRequestQueryStringSerializationStyle style = HNHTTPRequestQueryStringDefaultStyle;
        QueryStringSerializationBlock queryStringBlock;
    };
    Settings settings() const;
    void markChanged(const char* name);  // lock held
    // One setting read under the lock.
    template <class T>
    T setting(T Settings::*field) const {
        std::lock_guard guard(mutex_);
        return settings_.*field;
    }
    // One observed setting written under the lock and marked as set by the caller.
    template <class T>
    void setSetting(T Settings::*field, T value, const char* name) {
        std::lock_guard guard(mutex_);
        settings_.*field = std::move(value);
        markChanged(name);
    }

    mutable std::mutex mutex_;  // guards settings_
    Settings settings_;

    static const bool registeredForArchiving_;
};

// Sends the parameters of body-carrying methods as a JSON document
// ("Content-Type: application/json" unless the request has a Content-Type; no
// charset). The URI methods (GET, HEAD, DELETE) behave as in HNHTTPRequestSerializer.
// Parameters that are no JSON (sets, data, dates, non-finite numbers) are an error
// (NSCocoaErrorDomain 3851) and no request is made, so nothing half-built is sent.
// Archivable ("HNJSONRequestSerializer", adding "writingOptions") and copyable.
class HNJSONRequestSerializer : public HNHTTPRequestSerializer {
public:
    static std::shared_ptr<HNJSONRequestSerializer> serializer() {
        return serializerWithWritingOptions(0);
    }
    static std::shared_ptr<HNJSONRequestSerializer> serializerWithWritingOptions(
        unsigned writingOptions);

    // Handed to the JSON writer (NSJSONSerialization::WritingOptions); 0: compact.
    unsigned writingOptions() const;
    void setWritingOptions(unsigned options);

    std::optional<NSMutableURLRequest> requestBySerializingRequest(
        const NSURLRequest& request, const HNRequestParameters& parameters,
        NSError* error = nullptr) const override;

    std::shared_ptr<HNHTTPRequestSerializer> copy() const override;

    std::string classForKeyedArchiver() const override { return "HNJSONRequestSerializer"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPRequestSerializer", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    std::atomic<unsigned> writingOptions_{0};
};

// Sends the parameters of body-carrying methods as a property list
// ("Content-Type: application/x-plist" unless the request has a Content-Type), in the
// XML form after serializer(). The URI methods behave as in HNHTTPRequestSerializer.
// Parameters the writer refuses (null, sets, a format it does not write) are an error
// (NSCocoaErrorDomain 3852) and no request is made.
// Archivable ("HNPropertyListRequestSerializer", adding "format" and "writeOptions")
// and copyable.
class HNPropertyListRequestSerializer : public HNHTTPRequestSerializer {
public:
    static std::shared_ptr<HNPropertyListRequestSerializer> serializer() {
        return serializerWithFormat(NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0, 0);
    }
    static std::shared_ptr<HNPropertyListRequestSerializer> serializerWithFormat(
        unsigned format, unsigned writeOptions);

    // A NSPropertyListSerialization::NSPropertyListFormat; 0 (made directly) is none,
    // and every body then fails to write.
    unsigned format() const;
    void setFormat(unsigned format);
    unsigned writeOptions() const;
    void setWriteOptions(unsigned options);

    std::optional<NSMutableURLRequest> requestBySerializingRequest(
        const NSURLRequest& request, const HNRequestParameters& parameters,
        NSError* error = nullptr) const override;

    std::shared_ptr<HNHTTPRequestSerializer> copy() const override;

    std::string classForKeyedArchiver() const override { return "HNPropertyListRequestSerializer"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPRequestSerializer", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    std::atomic<unsigned> format_{0};
    std::atomic<unsigned> writeOptions_{0};
};
