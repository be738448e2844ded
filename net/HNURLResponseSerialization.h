#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class UIImage;

#include "net/HNResponseObject.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/urlloading/NSURLResponse.h"

// Errors of reply validation and decoding. Codes are the URL-loading codes
// NSURLErrorBadServerResponse (-1011: a refused status code) and
// NSURLErrorCannotDecodeContentData (-1016: a refused content type, or a body that is
// not text in its encoding or cannot become UTF-8).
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
// that encoding gives no object and the decoding error -1016 ("Data failed decoding as a
// UTF-8 string"), while an empty body or a single space gives no object and no error of
// its own.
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

// Validates an XML reply ("application/xml", "text/xml") and hands back an
// NSXMLParser over the body, not yet started: the caller sets its delegate and parses.
// A reply refused for its status code still gets its parser (with the -1011 error in
// the out-parameter); one refused for its content type gets none; no body, none.
// Archivable ("HNXMLParserResponseSerializer") and copyable.
class HNXMLParserResponseSerializer : public HNHTTPResponseSerializer {
public:
    static std::shared_ptr<HNXMLParserResponseSerializer> serializer() {
        return std::make_shared<HNXMLParserResponseSerializer>();
    }
    HNXMLParserResponseSerializer();

    // The object is a shared_ptr<NSXMLParser>.
    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;
    std::shared_ptr<HNHTTPResponseSerializer> copy() const override;

    std::string classForKeyedArchiver() const override { return "HNXMLParserResponseSerializer"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPResponseSerializer", "NSObject"};
    }
};

// Validates a property-list reply ("application/x-plist") and decodes its body, in
// either form, with the platform's reader (bounded: NSPropertyListSerialization). A
// reply refused for its status code is still decoded; the reader's error is chained
// over the validation error in the out-parameter. format is kept, archived and copied
// but plays no part in reading.
// Archivable ("HNPropertyListResponseSerializer", adding "format" and "readOptions").
class HNPropertyListResponseSerializer : public HNHTTPResponseSerializer {
public:
    static std::shared_ptr<HNPropertyListResponseSerializer> serializer() {
        return serializerWithFormat(100, 0);  // NSPropertyListXMLFormat_v1_0
    }
    static std::shared_ptr<HNPropertyListResponseSerializer> serializerWithFormat(
        unsigned format, unsigned readOptions);
    HNPropertyListResponseSerializer();

    unsigned format() const { return format_.load(); }
    void setFormat(unsigned format) { format_ = format; }
    unsigned readOptions() const { return readOptions_.load(); }
    void setReadOptions(unsigned options) { readOptions_ = options; }

    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;
    std::shared_ptr<HNHTTPResponseSerializer> copy() const override;

    std::string classForKeyedArchiver() const override {
        return "HNPropertyListResponseSerializer";
    }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPResponseSerializer", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    std::atomic<unsigned> format_{0};
    std::atomic<unsigned> readOptions_{0};
};

// Pictures in the pixel count at which an inflated image is still drawn (1024 x 1024).
inline constexpr size_t HNMaximumInflatedImagePixels = 1024 * 1024;

// The image in the bytes at the scale: a still image made again from its bitmap with
// that scale and its own orientation; an animated image as decoded (scale 1); nullptr
// for bytes that are no image.
std::shared_ptr<UIImage> HNImageFromDataAtScale(const Data& data, CGFloat scale);
// The image in the bytes drawn once into a fresh device-RGB bitmap, ready for display.
// PNG and JPEG replies (by MIME type) are decoded by their own decoder first (a CMYK
// JPEG's bitmap is dropped and the general path used); an animated image is returned
// undrawn, and so is one above HNMaximumInflatedImagePixels pixels or stored with more
// than 8 bits per component. nullptr for no bytes or bytes that are no image.
std::shared_ptr<UIImage> HNInflatedImageFromResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data, CGFloat scale);

// Validates an image reply (TIFF, JPEG, GIF, PNG, ICO, BMP and X bitmap types) and
// decodes the body into a shared_ptr<UIImage> at imageScale (the main screen's
// scale), inflated (drawn once, off the main thread) unless turned off. Bytes that are
// no image give none and no error of their own.
// Archivable ("HNImageResponseSerializer", adding "imageScale" and
// "automaticallyInflatesResponseImage") and copyable.
class HNImageResponseSerializer : public HNHTTPResponseSerializer {
public:
    static std::shared_ptr<HNImageResponseSerializer> serializer() {
        return std::make_shared<HNImageResponseSerializer>();
    }
    HNImageResponseSerializer();

    CGFloat imageScale() const { return imageScale_.load(); }
    void setImageScale(CGFloat scale) { imageScale_ = scale; }
    bool automaticallyInflatesResponseImage() const { return inflates_.load(); }
    void setAutomaticallyInflatesResponseImage(bool inflates) { inflates_ = inflates; }

    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;
    std::shared_ptr<HNHTTPResponseSerializer> copy() const override;

    std::string classForKeyedArchiver() const override { return "HNImageResponseSerializer"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPResponseSerializer", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    std::atomic<CGFloat> imageScale_{1};
    std::atomic<bool> inflates_{true};
};

// Tries other serializers in turn: the first object any of them makes is the result,
// with that serializer's error (if any) chained over what the caller's out-parameter
// held; the errors of those that made nothing are dropped. When none makes an object
// it behaves as HNHTTPResponseSerializer (status 200 to 299, any type, the body bytes).
// Elements that are no HNHTTPResponseSerializer are skipped.
// Archivable ("HNCompoundResponseSerializer", adding "responseSerializers") and
// copyable (the same serializers).
class HNCompoundResponseSerializer : public HNHTTPResponseSerializer {
public:
    using Serializers = std::vector<std::shared_ptr<HNURLResponseSerialization>>;
    static std::shared_ptr<HNCompoundResponseSerializer> compoundSerializerWithResponseSerializers(
        Serializers serializers);

    Serializers responseSerializers() const;
    void setResponseSerializers(Serializers serializers);

    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>& response,
                                               const Data* data,
                                               std::optional<NSError>* error) const override;
    std::shared_ptr<HNHTTPResponseSerializer> copy() const override;

    std::string classForKeyedArchiver() const override { return "HNCompoundResponseSerializer"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNHTTPResponseSerializer", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    mutable std::mutex compoundMutex_;  // guards serializers_
    Serializers serializers_;
};
