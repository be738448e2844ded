#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/HNResponseObject.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/Value.h"
#include "platform/urlloading/NSURLResponse.h"

// Errors of reply validation and decoding. Codes are the URL-loading codes
// NSURLErrorBadServerResponse (-1011: a refused status code) and
// NSURLErrorCannotDecodeContentData (-1016: a refused content type, or text that
// cannot become UTF-8).
inline constexpr const char* HNURLResponseSerializationErrorDomain =
    "com.vesknet.error.serialization.response";
// User-info keys of those errors: the reply (shared_ptr<const NSURLResponse>) and the
// body (Data).
inline constexpr const char* HNNetworkingOperationFailingURLResponseErrorKey =
    "com.vesknet.serialization.response.error.response";
inline constexpr const char* HNNetworkingOperationFailingURLResponseDataErrorKey =
    "com.vesknet.serialization.response.error.data";

// error with underlying placed under NSUnderlyingErrorKey: underlying alone when error
// is none; error unchanged when underlying is none or error already has an underlying
// error.
std::optional<NSError> HNErrorChainedToUnderlyingError(std::optional<NSError> error,
                                                       std::optional<NSError> underlying);
// Whether the error, or one under it, is a refused content type (the serialization
// domain, code -1016).
bool HNErrorIsContentTypeRejection(const NSError* error);
inline bool HNErrorIsContentTypeRejection(const std::optional<NSError>& error) {
    return HNErrorIsContentTypeRejection(error ? &*error : nullptr);
}
// The object with every dictionary member whose value is null removed, at every depth
// (inside arrays too); null elements of arrays stay. Values here have no mutable and
// immutable forms, so the reading options change nothing.
Value HNJSONObjectWithoutNullValues(const Value& object, unsigned readingOptions);

// Turns a finished reply and its body into the object a caller receives.
//
// Error out-parameters: error may be null. Serializers report through it and may also
// leave what it held (see each class).
// Thread: one serializer serves any number of replies at the same time; settings may
// be changed from any thread and are read once per reply.
class HNURLResponseSerialization : public NSCoding {
public:
    virtual HNResponseObject responseObjectForResponse(
        const std::shared_ptr<const NSURLResponse>& response, const Data* data,
        std::optional<NSError>* error) const = 0;
};

// Validates a reply by status code and content type and hands back the body bytes.
// Archivable ("HNHTTPResponseSerializer") and copyable with all its settings.
class HNHTTPResponseSerializer : public HNURLResponseSerialization {
public:
    static std::shared_ptr<HNHTTPResponseSerializer> serializer();
    static bool supportsSecureCoding() { return true; }

    // UTF-8, status codes 200 to 299, any content type.
    HNHTTPResponseSerializer();

    // Text encoding assumed when a reply names none.
    NSStringEncoding stringEncoding() const;
    void setStringEncoding(NSStringEncoding encoding);
    // Status codes that pass; nullopt passes every code.
    std::optional<std::set<int64_t>> acceptableStatusCodes() const;
    void setAcceptableStatusCodes(std::optional<std::set<int64_t>> codes);
    // MIME types that pass (compared exactly with the reply's MIME type); nullopt
    // passes every type.
    std::optional<std::set<std::string>> acceptableContentTypes() const;
    void setAcceptableContentTypes(std::optional<std::set<std::string>> types);

    // Whether an HTTP reply has an acceptable content type and status code; a reply of
    // another kind, or none, is always valid. When not valid, *error (if given) receives
    // the validation error, which is none when only the content type was refused and
    // the body is empty; when valid, *error is left alone. A refused type is error
    // -1016 (with a non-empty body); a refused status is error -1011 with the -1016
    // error under it. Each carries the failing URL, the reply and the body.
    bool validateResponse(const std::shared_ptr<const NSURLResponse>& response, const Data* data,
                          std::optional<NSError>* error) const;

    // Validates, and answers the body bytes whatever the outcome (none without a body).
    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;

    // A serializer of this class with the same settings. Subclasses override it.
    virtual std::shared_ptr<HNHTTPResponseSerializer> copy() const;

    std::string classForKeyedArchiver() const override { return "HNHTTPResponseSerializer"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

protected:
    // Copies this serializer's settings into another.
    void copySettingsTo(HNHTTPResponseSerializer& other) const;

private:
    mutable std::mutex mutex_;  // guards the settings
    NSStringEncoding stringEncoding_;
    std::optional<std::set<int64_t>> acceptableStatusCodes_;
    std::optional<std::set<std::string>> acceptableContentTypes_;
};

// Validates a reply and decodes its body as JSON. Accepts "application/json",
// "text/json" and "text/javascript". A reply refused for its status code is still
// decoded, so a caller's failure path can read the server's error body; a reply refused
// for its content type is not. The body is read as text in the encoding the reply names
// (its charset), else in stringEncoding, and then parsed; a body that is not text in
// that encoding, empty, or a single space gives no object and no error of its own.
// Archivable ("HNJSONResponseSerializer") and copyable with all its settings.
class HNJSONResponseSerializer : public HNHTTPResponseSerializer {
public:
    static std::shared_ptr<HNJSONResponseSerializer> serializer() {
        return serializerWithReadingOptions(0);
    }
    static std::shared_ptr<HNJSONResponseSerializer> serializerWithReadingOptions(
        unsigned readingOptions);

    HNJSONResponseSerializer();

    // Handed to the JSON reader (NSJSONSerialization::ReadingOptions).
    unsigned readingOptions() const;
    void setReadingOptions(unsigned options);
    // Drop dictionary members whose value is null, at every depth.
    bool removesKeysWithNullValues() const;
    void setRemovesKeysWithNullValues(bool removes);

    // The decoded object, or none. *error receives the decoding error chained over
    // what it held (the validation error, or the caller's own error when validation
    // passed). Without an error out-parameter an invalid reply gives none.
    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;

    std::shared_ptr<HNHTTPResponseSerializer> copy() const override;

    std::string classForKeyedArchiver() const override { return "HNJSONResponseSerializer"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPResponseSerializer", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    mutable std::mutex jsonMutex_;  // guards the two below
    unsigned readingOptions_ = 0;
    bool removesKeysWithNullValues_ = false;
};
