#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/HTTPHeaderFields.h"

// expectedContentLength when the length is not known.
inline constexpr int64_t NSURLResponseUnknownLength = -1;

// The head of a reply: where it came from, what it holds and how long it is.
// Immutable; shared as shared_ptr<const NSURLResponse>. An HTTP reply is an
// NSHTTPURLResponse (tell them apart with dynamic_pointer_cast).
// Archivable (class names "NSURLResponse" and "NSHTTPURLResponse").
class NSURLResponse : public NSCoding {
public:
    NSURLResponse(NSURL url, std::string MIMEType, int64_t expectedContentLength,
                  std::optional<std::string> textEncodingName);
    virtual ~NSURLResponse() = default;

    const NSURL& URL() const { return url_; }
    // The MIME type in lower case without parameters ("text/html"); empty when unknown.
    const std::string& MIMEType() const { return mimeType_; }
    // Body length as announced, or NSURLResponseUnknownLength.
    int64_t expectedContentLength() const { return expectedContentLength_; }
    // The charset the reply names ("utf-8"), or nullopt.
    const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }
    // A file name for the body: from Content-Disposition, else the URL's last path
    // component, else "Unknown"; never a path (no "/" survives).
    virtual std::string suggestedFilename() const;

    std::string classForKeyedArchiver() const override { return "NSURLResponse"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // Only for the unarchiver, on a response it has just made.
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

protected:
    NSURLResponse();  // an empty response for the unarchiver to fill
    static const bool kArchiveClassesRegistered;
    NSURL url_;
    std::string mimeType_;
    int64_t expectedContentLength_ = NSURLResponseUnknownLength;
    std::optional<std::string> textEncodingName_;
};

// The head of an HTTP reply: status code and header fields, with the MIME type,
// text encoding and expected length read from "Content-Type" and "Content-Length"
// (unknown when a Content-Encoding such as gzip applies: the body arrives decoded).
class NSHTTPURLResponse final : public NSURLResponse {
public:
    NSHTTPURLResponse(NSURL url, int64_t statusCode, std::string HTTPVersion,
                      HTTPHeaderFields headerFields);

    int64_t statusCode() const { return statusCode_; }
    // "HTTP/1.1" and the like.
    const std::string& HTTPVersion() const { return httpVersion_; }
    const HTTPHeaderFields& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const {
        return headers_.valueForField(field);
    }
    std::string suggestedFilename() const override;

    std::string classForKeyedArchiver() const override { return "NSHTTPURLResponse"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"NSURLResponse", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

    // The platform's short text for a status code, in lower case ("not found",
    // "bad request"); a code it does not name gets the text of its class
    // ("client error", "server error"...).
    static std::string localizedStringForStatusCode(int64_t statusCode);

private:
    friend class NSURLResponse;  // makes empty ones for the unarchiver
    NSHTTPURLResponse() = default;
    void readHeaders();
    int64_t statusCode_ = 0;
    std::string httpVersion_;
    HTTPHeaderFields headers_;
};
