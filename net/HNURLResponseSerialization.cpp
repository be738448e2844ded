/*
 * Turns HTTP replies into usable objects: raw bytes, JSON or property-list values, an XML parser,
 * or images. A reply first passes the base class's check of status code and content type; the
 * subclass then decodes the body if the check allows it. The caller's error optional links the two
 * steps: validation writes to it, and the JSON and property-list decoders put their own failure on
 * top with the earlier error underneath. The compound serializer offers a reply to its children in
 * order and falls back to the raw bytes. Settings are reached through locked accessors, so a
 * decode holds no lock while it works.
 */
#include "net/HNURLResponseSerialization.h"

#include "net/detail/HNStrings.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSXMLParser.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/urlloading/NSURLError.h"

namespace {

// The lambda runs during static initialization, and the constant exists only to give it a place to
// run. The strings are part of the archive format: if one is changed, archives written under the
// old name no longer find their class through this table.
[[maybe_unused]] const bool kRegistered = [] {
    NSKeyedUnarchiver::setClass<HNHTTPResponseSerializer>("HNHTTPResponseSerializer");
    NSKeyedUnarchiver::setClass<HNJSONResponseSerializer>("HNJSONResponseSerializer");
    NSKeyedUnarchiver::setClass<HNXMLParserResponseSerializer>("HNXMLParserResponseSerializer");
    NSKeyedUnarchiver::setClass<HNPropertyListResponseSerializer>(
        "HNPropertyListResponseSerializer");
    NSKeyedUnarchiver::setClass<HNImageResponseSerializer>("HNImageResponseSerializer");
    NSKeyedUnarchiver::setClass<HNCompoundResponseSerializer>("HNCompoundResponseSerializer");
    return true;
}();

// The codes 200 to 299, both included. The set is sorted, which also fixes the order in which
// encodeWithCoder writes the codes.
std::set<int64_t> successCodes() {
    std::set<int64_t> codes;
    for (int64_t code = 200; code < 300; ++code) codes.insert(code);
    return codes;
}

bool hasURL(const NSURLResponse& response) { return !response.URL().absoluteString().empty(); }

}  // namespace

// ---- shared routines ----

std::optional<NSError> HNErrorChainedToUnderlyingError(std::optional<NSError> error,
                                                       std::optional<NSError> underlying) {
    // With only one of the two errors present, that one is returned, so callers can chain without
    // checking first. A body that decoded well after a 404, for instance, passes nullopt and the
    // status error, and the status error comes back as it was.
    if (!error) return underlying;
    // An underlying error already in place is kept, and the one passed in is then dropped. Errors
    // nest through this single key, so overwriting it would cut off the existing chain.
    if (!underlying || error->userInfo.contains(NSUnderlyingErrorKey)) return error;
    NSError chained(error->domain, error->code, error->userInfo);
    chained.setObject(NSUnderlyingErrorKey, std::move(*underlying));
    return chained;
}

// Walks from the outermost error inwards, because validateResponse puts a refused type beneath a
// refused status: a 500 with the wrong type is a bad-server-response error whose underlying error
// matches here. A null pointer gives false. The JSON serializer uses the same domain and code for
// undecodable text, so the answer means a refused type only when asked right after validation.
bool HNErrorIsContentTypeRejection(const NSError* error) {
    // Iterative: an error chain from outside may be long.
    for (const NSError* e = error; e; e = e->underlyingError()) {
        if (e->is(HNURLResponseSerializationErrorDomain, NSURLErrorCannotDecodeContentData))
            return true;
    }
    return false;
}

// Rebuilds the tree recursively and drops dictionary members whose value is null. Nulls inside
// arrays stay, so the positions of the other items do not shift: {"a":null,"b":[null,{"c":null}]}
// becomes {"b":[null,{}]}. A dictionary that loses all its members stays as an empty one.
Value HNJSONObjectWithoutNullValues(const Value& object, unsigned readingOptions) {
    if (object.isArray()) {
        Value::Array items;
        items.reserve(object.size());
        for (const Value& item : object.asArray())
            items.push_back(HNJSONObjectWithoutNullValues(item, readingOptions));
        return Value(std::move(items));
    }
    if (object.isDictionary()) {
        Value::Dictionary members;
        members.reserve(object.size());
        for (const auto& [key, value] : object.asDictionary()) {
            if (value.isNull()) continue;
            // Only containers need the recursion; other values are taken over as they are.
            members.set(key, value.isArray() || value.isDictionary()
                                 ? HNJSONObjectWithoutNullValues(value, readingOptions)
                                 : value);
        }
        return Value(std::move(members));
    }
    return object;
}

// ---- HNHTTPResponseSerializer ----

std::shared_ptr<HNHTTPResponseSerializer> HNHTTPResponseSerializer::serializer() {
    return std::make_shared<HNHTTPResponseSerializer>();
}

HNHTTPResponseSerializer::HNHTTPResponseSerializer()
    : stringEncoding_(NSUTF8StringEncoding), acceptableStatusCodes_(successCodes()) {}

NSStringEncoding HNHTTPResponseSerializer::stringEncoding() const {
    std::lock_guard lock(mutex_);
    return stringEncoding_;
}

void HNHTTPResponseSerializer::setStringEncoding(NSStringEncoding encoding) {
    std::lock_guard lock(mutex_);
    stringEncoding_ = encoding;
}

std::optional<std::set<int64_t>> HNHTTPResponseSerializer::acceptableStatusCodes() const {
    // The set is copied under the lock, so a caller can search it while another thread replaces
    // the original. nullopt means that validateResponse skips this check, whereas an empty set
    // refuses every code.
    std::lock_guard lock(mutex_);
    return acceptableStatusCodes_;
}

void HNHTTPResponseSerializer::setAcceptableStatusCodes(std::optional<std::set<int64_t>> codes) {
    std::lock_guard lock(mutex_);
    acceptableStatusCodes_ = std::move(codes);
}

std::optional<std::set<std::string>> HNHTTPResponseSerializer::acceptableContentTypes() const {
    std::lock_guard lock(mutex_);
    return acceptableContentTypes_;
}

void HNHTTPResponseSerializer::setAcceptableContentTypes(
    std::optional<std::set<std::string>> types) {
    std::lock_guard lock(mutex_);
    acceptableContentTypes_ = std::move(types);
}

// Runs the type check and then the status check, so that a reply failing both reports the status
// with the type error underneath. Responses that are not HTTP pass unchecked. The error is written
// only on refusal: for a valid reply, whatever the caller had in *error stays there, so it should
// be empty before the call.
bool HNHTTPResponseSerializer::validateResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    if (!http) return true;
    // Each set is fetched once, so a setter called meanwhile cannot change it halfway through its
    // check. The two getters lock separately, so types and codes may come from different moments.
    const auto types = acceptableContentTypes();
    const auto codes = acceptableStatusCodes();
    bool valid = true;
    std::optional<NSError> validationError;

    if (types && !types->contains(http->MIMEType())) {
        // The type is refused even without a body or URL, but an error object is made only when
        // both exist. The method can therefore return false with *error set to nullopt.
        valid = false;
        if (data && !data->empty() && hasURL(*http)) {
            NSError::UserInfo info;
            info[NSLocalizedDescriptionKey] = hn::detail::format(
                hn::detail::localizedString("Request failed: unacceptable content-type: %@"),
                {http->MIMEType()});
            info[NSURLErrorFailingURLErrorKey] = http->URL();
            info[HNNetworkingOperationFailingURLResponseErrorKey] = response;
            info[HNNetworkingOperationFailingURLResponseDataErrorKey] = *data;
            validationError = NSError(HNURLResponseSerializationErrorDomain,
                                      NSURLErrorCannotDecodeContentData, std::move(info));
        }
    }

    // Unlike the type check, this one does not refuse a response without a URL, whatever its
    // status.
    if (codes && !codes->contains(http->statusCode()) && hasURL(*http)) {
        NSError::UserInfo info;
        info[NSLocalizedDescriptionKey] =
            hn::detail::format(hn::detail::localizedString("Request failed: %@ (%ld)"),
                               {NSHTTPURLResponse::localizedStringForStatusCode(http->statusCode()),
                                std::to_string(http->statusCode())});
        info[NSURLErrorFailingURLErrorKey] = http->URL();
        info[HNNetworkingOperationFailingURLResponseErrorKey] = response;
        // The body may be absent here, as a refused status needs no data; the type check above has
        // already tested the pointer before it copies the bytes.
        if (data) info[HNNetworkingOperationFailingURLResponseDataErrorKey] = *data;
        // The type error, if there is one, becomes the underlying error of the status error.
        // HNErrorIsContentTypeRejection relies on finding it there to stop the subclasses from
        // decoding.
        validationError =
            HNErrorChainedToUnderlyingError(NSError(HNURLResponseSerializationErrorDomain,
                                                    NSURLErrorBadServerResponse, std::move(info)),
                                            std::move(validationError));
        valid = false;
    }

    if (!valid && error) *error = std::move(validationError);
    return valid;
}

HNResponseObject HNHTTPResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // The result is ignored on purpose of the raw form: the bytes are returned even for a refused
    // reply, and the refusal shows only in *error. Callers that pass no error pointer cannot tell
    // the two cases apart.
    validateResponse(response, data, error);
    return data ? HNResponseObject(*data) : HNResponseObject();
}

// Reads and writes through the accessors, so the locks of the two objects are taken one after the
// other and never held together. The target's content types are replaced too, including those its
// constructor has just set.
void HNHTTPResponseSerializer::copySettingsTo(HNHTTPResponseSerializer& other) const {
    other.setStringEncoding(stringEncoding());
    other.setAcceptableStatusCodes(acceptableStatusCodes());
    other.setAcceptableContentTypes(acceptableContentTypes());
}

std::shared_ptr<HNHTTPResponseSerializer> HNHTTPResponseSerializer::copy() const {
    auto copy = std::make_shared<HNHTTPResponseSerializer>();
    copySettingsTo(*copy);
    return copy;
}

void HNHTTPResponseSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    // A nullopt set is expressed by leaving its key out, while an empty set is written as an empty
    // array. initWithCoder depends on this difference to restore a switched-off check.
    if (auto codes = acceptableStatusCodes()) {
        Value::Array items(codes->begin(), codes->end());
        coder.encodeObject(Value(std::move(items)), "acceptableStatusCodes");
    }
    if (auto types = acceptableContentTypes()) {
        Value::Array items(types->begin(), types->end());
        coder.encodeObject(Value(std::move(items)), "acceptableContentTypes");
    }
    coder.encodeInt64(static_cast<int64_t>(stringEncoding()), "stringEncoding");
}

// A missing or non-array entry restores as nullopt and so turns that check off; the constructor's
// 200 to 299 do not survive. Array items of the wrong kind are skipped.
bool HNHTTPResponseSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    std::optional<std::set<int64_t>> codes;
    if (auto items = coder.decodeObjectForKey("acceptableStatusCodes"); items && items->isArray()) {
        codes.emplace();
        for (const Value& item : items->asArray())
            if (item.isInteger()) codes->insert(item.integerValue());
    }
    std::optional<std::set<std::string>> types;
    if (auto items = coder.decodeObjectForKey("acceptableContentTypes");
        items && items->isArray()) {
        types.emplace();
        for (const Value& item : items->asArray())
            if (item.isString()) types->insert(item.asString());
    }
    setAcceptableStatusCodes(std::move(codes));
    setAcceptableContentTypes(std::move(types));
    // Here a missing key keeps the constructor's UTF-8, in contrast to the two sets above.
    if (coder.containsValueForKey("stringEncoding"))
        setStringEncoding(static_cast<NSStringEncoding>(coder.decodeInt64ForKey("stringEncoding")));
    return true;
}

// ---- HNJSONResponseSerializer ----

std::shared_ptr<HNJSONResponseSerializer> HNJSONResponseSerializer::serializerWithReadingOptions(
    unsigned readingOptions) {
    auto serializer = std::make_shared<HNJSONResponseSerializer>();
    serializer->setReadingOptions(readingOptions);
    return serializer;
}

HNJSONResponseSerializer::HNJSONResponseSerializer() {
    setAcceptableContentTypes(
        std::set<std::string>{"application/json", "text/json", "text/javascript"});
}

unsigned HNJSONResponseSerializer::readingOptions() const {
    // The JSON settings have their own mutex, apart from the one the base class uses for its
    // fields. A change that touches both groups is therefore not atomic.
    std::lock_guard lock(jsonMutex_);
    return readingOptions_;
}

void HNJSONResponseSerializer::setReadingOptions(unsigned options) {
    std::lock_guard lock(jsonMutex_);
    readingOptions_ = options;
}

bool HNJSONResponseSerializer::removesKeysWithNullValues() const {
    std::lock_guard lock(jsonMutex_);
    return removesKeysWithNullValues_;
}

void HNJSONResponseSerializer::setRemovesKeysWithNullValues(bool removes) {
    std::lock_guard lock(jsonMutex_);
    removesKeysWithNullValues_ = removes;
}

HNResponseObject HNJSONResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // Without an error pointer any refusal ends the call, because the caller could not learn that
    // the object came from a refused reply. With one, a 404 carrying application/json yields both
    // the decoded body and the status error, while a 404 carrying text/html yields no object.
    if (!validateResponse(response, data, error)) {
        // A refused status still decodes (the server's error body); a refused type not.
        if (!error || HNErrorIsContentTypeRejection(*error)) return HNResponseObject();
    }
    const unsigned options = readingOptions();

    // The charset named by the reply wins over the serializer's own encoding; a name that cannot
    // be converted leaves the serializer's encoding in force.
    NSStringEncoding encoding = stringEncoding();
    if (response && response->textEncodingName()) {
        const CFStringEncoding named =
            CFString::convertIANACharSetNameToEncoding(*response->textEncodingName());
        if (named != kCFStringEncodingInvalidId)
            encoding = CFString::convertEncodingToNSStringEncoding(named);
    }

    std::optional<Value> object;
    std::optional<NSError> decodingError;
    {
        // The text and its UTF-8 form live only in this scope.
        std::optional<std::string> text =
            data ? NSString::initWithData(*data, encoding) : std::nullopt;
        if (!text && data && !data->empty()) {
            // Bytes that are no text in the encoding (a reply cut inside a character, a stray
            // byte) are an unreadable reply like any other, not an empty one.
            NSError::UserInfo info;
            info[NSLocalizedDescriptionKey] =
                hn::detail::localizedString("Data failed decoding as a UTF-8 string");
            decodingError = NSError(HNURLResponseSerializationErrorDomain,
                                    NSURLErrorCannotDecodeContentData, std::move(info));
        } else if (text && *text != " ") {
            // Reached for text other than exactly one space; that single space counts as an empty
            // reply, giving neither an object nor a decoding error. The text is encoded again as
            // UTF-8 so that the JSON reader gets the same form whatever charset the reply used.
            std::optional<Data> utf8 = NSString::dataUsingEncoding(*text, NSUTF8StringEncoding);
            if (!utf8) {
                NSError::UserInfo info;
                info[NSLocalizedDescriptionKey] =
                    hn::detail::localizedString("Data failed decoding as a UTF-8 string");
                info[NSLocalizedFailureReasonErrorKey] = hn::detail::format(
                    hn::detail::localizedString("Could not decode string: %@"), {*text});
                decodingError = NSError(HNURLResponseSerializationErrorDomain,
                                        NSURLErrorCannotDecodeContentData, std::move(info));
            } else if (utf8->empty()) {
                return HNResponseObject();  // the out-parameter keeps what validation left
            } else {
                NSError readError;
                object = NSJSONSerialization::JSONObjectWithData(*utf8, options, &readError);
                if (!object) decodingError = std::move(readError);
            }
        }
    }

    if (object && removesKeysWithNullValues())
        object = HNJSONObjectWithoutNullValues(*object, options);
    // A decoding failure goes on top of what validation left: a 500 with malformed JSON reports
    // the reader's error with the bad-server-response error underneath, provided the reader's
    // error has no underlying error of its own. If decoding succeeded, the validation error stays
    // unchanged.
    if (error) *error = HNErrorChainedToUnderlyingError(std::move(decodingError), *error);
    return object ? HNResponseObject(std::move(*object)) : HNResponseObject();
}

// Builds a fresh object and fills it through the setters, since the mutexes cannot be copied. Each
// serializer with its own settings needs such an override, or copies would lose its class and
// those settings.
std::shared_ptr<HNHTTPResponseSerializer> HNJSONResponseSerializer::copy() const {
    auto copy = std::make_shared<HNJSONResponseSerializer>();
    copySettingsTo(*copy);
    copy->setReadingOptions(readingOptions());
    copy->setRemovesKeysWithNullValues(removesKeysWithNullValues());
    return copy;
}

void HNJSONResponseSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNHTTPResponseSerializer::encodeWithCoder(coder);
    // Both settings are written as objects, and initWithCoder reads them back as objects. A
    // missing key there keeps the value the serializer was constructed with.
    coder.encodeObject(Value(static_cast<uint64_t>(readingOptions())), "readingOptions");
    coder.encodeObject(Value(removesKeysWithNullValues()), "removesKeysWithNullValues");
}

bool HNJSONResponseSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    if (!HNHTTPResponseSerializer::initWithCoder(coder)) return false;
    if (auto options = coder.decodeObjectForKey("readingOptions"))
        setReadingOptions(static_cast<unsigned>(options->integerValue()));
    if (auto removes = coder.decodeObjectForKey("removesKeysWithNullValues"))
        setRemovesKeysWithNullValues(removes->boolValue());
    return true;
}

// ---- the other serializers ----

namespace {

// The common first step of the XML, property-list and image serializers: whether the
// class goes on to decode. It does when the reply is valid, or refused only for its
// status (the error then stays in the out-parameter); not without an out-parameter or
// for a refused content type.
bool validatesForDecoding(const HNHTTPResponseSerializer& serializer,
                          const std::shared_ptr<const NSURLResponse>& response, const Data* data,
                          std::optional<NSError>* error) {
    if (serializer.validateResponse(response, data, error)) return true;
    // The pointer test must come first, as the call after it dereferences the pointer.
    return error && !HNErrorIsContentTypeRejection(*error);
}

unsigned decodeUnsigned(NSKeyedUnarchiver& coder, std::string_view key, unsigned fallback) {
    // Written either as a number object or as a plain integer.
    if (!coder.containsValueForKey(key)) return fallback;
    // The number object is tried first, and whatever else is stored under the key is read as a
    // plain integer. The fallback serves only for a key that is absent.
    std::optional<Value> value = coder.decodeObjectForKey(key);
    if (value && value->isNumber()) return static_cast<unsigned>(value->integerValue());
    return static_cast<unsigned>(coder.decodeInt64ForKey(key));
}

}  // namespace

// ---- HNXMLParserResponseSerializer ----

HNXMLParserResponseSerializer::HNXMLParserResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/xml", "text/xml"});
}

HNResponseObject HNXMLParserResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // Hands back a parser over the bytes, not a parsed document. No decoding error is added here,
    // so *error holds at most what validation put there.
    if (!validatesForDecoding(*this, response, data, error) || !data) return HNResponseObject();
    return HNResponseObject(NSXMLParser::initWithData(*data));
}

std::shared_ptr<HNHTTPResponseSerializer> HNXMLParserResponseSerializer::copy() const {
    auto copy = std::make_shared<HNXMLParserResponseSerializer>();
    copySettingsTo(*copy);
    return copy;
}

// ---- HNPropertyListResponseSerializer ----

std::shared_ptr<HNPropertyListResponseSerializer>
HNPropertyListResponseSerializer::serializerWithFormat(unsigned format, unsigned readOptions) {
    auto serializer = std::make_shared<HNPropertyListResponseSerializer>();
    serializer->setFormat(format);
    serializer->setReadOptions(readOptions);
    return serializer;
}

HNPropertyListResponseSerializer::HNPropertyListResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{"application/x-plist"});
}

HNResponseObject HNPropertyListResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // Null data ends the call here, so the dereference below is valid; any refusal error stays
    // with the caller.
    if (!validatesForDecoding(*this, response, data, error) || !data) return HNResponseObject();
    NSError readError;
    std::optional<Value> list = NSPropertyListSerialization::propertyListWithData(
        *data, readOptions(), nullptr, &readError);
    std::optional<NSError> decodingError;
    if (!list) decodingError = std::move(readError);
    // Chained as in the JSON serializer: the reader's failure on the outside, a refused status
    // beneath it, and the status error alone when the list could be read.
    if (error) *error = HNErrorChainedToUnderlyingError(std::move(decodingError), *error);
    return list ? HNResponseObject(std::move(*list)) : HNResponseObject();
}

std::shared_ptr<HNHTTPResponseSerializer> HNPropertyListResponseSerializer::copy() const {
    auto copy = serializerWithFormat(format(), readOptions());
    copySettingsTo(*copy);
    return copy;
}

void HNPropertyListResponseSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeObject(Value(static_cast<uint64_t>(format())), "format");
    coder.encodeObject(Value(static_cast<uint64_t>(readOptions())), "readOptions");
}

bool HNPropertyListResponseSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    if (!HNHTTPResponseSerializer::initWithCoder(coder)) return false;
    // An absent key resets the option to 0, unlike the JSON options, which keep their constructed
    // value.
    setFormat(decodeUnsigned(coder, "format", 0));
    setReadOptions(decodeUnsigned(coder, "readOptions", 0));
    return true;
}

// ---- images ----

std::shared_ptr<UIImage> HNImageFromDataAtScale(const Data& data, CGFloat scale) {
    std::shared_ptr<UIImage> image = UIImage::imageWithData(data);
    // A failed decode or an animated image is returned as it is, so the requested scale is not
    // applied to an animation. Wrapping its CGImage again would leave a single frame.
    if (!image || !image->images().empty()) return image;
    // The new wrapper changes only the scale; the orientation has to be handed over, or a rotated
    // photo would lose its turn.
    return UIImage::imageWithCGImage(image->CGImage(), scale, image->imageOrientation());
}

// How an image is inflated. A bitmap comes from the reply's own decoder (PNG or JPEG
// by MIME type) or else from the decoded image; it is drawn once into a device-RGB
// bitmap context whose alpha kind is the source's with these rewrites: none -> none
// skip first; skip first / skip last stay; every other kind -> premultiplied first.
// Bitmaps above HNMaximumInflatedImagePixels pixels or stored with more than 8 bits per
// component keep the drawing buffer bounded by not being drawn at all.
// The data is decoded once: for the reply's own type the stored size, depth and
// orientation are read from the source before any pixel is, so a picture that will not
// be drawn is decoded only as the plain image that is handed back.
std::shared_ptr<UIImage> HNInflatedImageFromResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data, CGFloat scale) {
    if (!data || data->empty()) return nullptr;

    // bitmap is the picture to draw, and image is the undrawn form to hand back. When the bitmap
    // comes straight from the source, image stays null until plainImage needs it.
    std::shared_ptr<CGImage> bitmap;
    std::shared_ptr<UIImage> image;
    size_t bitsPerComponent = 8;
    UIImageOrientation orientation = UIImageOrientationUp;
    const std::string mimeType = response ? response->MIMEType() : std::string();
    const char* ownType = mimeType == "image/png"    ? "public.png"
                          : mimeType == "image/jpeg" ? "public.jpeg"
                                                     : nullptr;
    // The declared type must match what the bytes really are. JPEG data labelled image/png does
    // not take this path and is decoded by the general route below.
    if (ownType && CGImageSource::typeOfData(*data) == ownType) {
        auto source = CGImageSource::createWithData(*data);
        std::optional<CGImageProperties> properties = source->copyPropertiesAtIndex(0);
        // CMYK JPEGs are also left to the general route, which may still draw them into the RGB
        // context.
        const bool cmyk =
            mimeType == "image/jpeg" && properties && properties->colorModel == "CMYK";
        if (properties && !cmyk) {
            // A picture of exactly the limit is still drawn. The test has to precede
            // createImageAtIndex, so that an oversized picture never gets a bitmap here.
            if (properties->pixelWidth * properties->pixelHeight > HNMaximumInflatedImagePixels ||
                properties->depth > 8)
                return HNImageFromDataAtScale(*data, scale);
            // If the source yields no bitmap, the general route below takes over and sets the
            // depth and orientation anew.
            bitmap = source->createImageAtIndex(0);
            bitsPerComponent = properties->depth;
            if (properties->orientation)
                orientation = UIImage::orientationFromEXIF(*properties->orientation);
        }
    }

    // The plain image, made at most once: what is handed back when nothing is drawn.
    auto plainImage = [&]() -> std::shared_ptr<UIImage> {
        // The lambda captures by reference, so it sees the bitmap, image and orientation as they
        // are when it is called, including values the general route assigns later.
        if (!image && bitmap) image = UIImage::imageWithCGImage(bitmap, scale, orientation);
        return image;
    };
    if (!bitmap) {
        image = HNImageFromDataAtScale(*data, scale);
        // Animated images leave here undrawn, since a bitmap context would keep only one frame.
        if (!image || !image->images().empty()) return image;
        bitmap = image->CGImage();
        if (!bitmap) return nullptr;
        bitsPerComponent = bitmap->bitsPerComponent();
        orientation = image->imageOrientation();
    }

    const size_t width = bitmap->width();
    const size_t height = bitmap->height();
    // Repeats the limits on the bitmap itself, which also covers the general route, where nothing
    // has been measured yet. The context below holds 8 bits per component, so a deeper picture
    // would lose precision if drawn.
    if (width * height > HNMaximumInflatedImagePixels || bitsPerComponent > 8) return plainImage();

    CGBitmapInfo info = bitmap->bitmapInfo();
    // Only the alpha bits are rewritten, because bitmap contexts support neither RGB without a
    // fourth byte nor alpha that is not premultiplied. Byte-order bits survive: 0x2003 (32-bit
    // little-endian, alpha last) becomes 0x2002 (premultiplied first), and alpha 0 (none) becomes
    // 6 (none, skip first).
    uint32_t alpha = info & kCGBitmapAlphaInfoMask;
    if (alpha == kCGImageAlphaNone)
        alpha = kCGImageAlphaNoneSkipFirst;
    else if (alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast)
        alpha = kCGImageAlphaPremultipliedFirst;
    info = (info & ~kCGBitmapAlphaInfoMask) | alpha;
    // The 0 for bytes per row lets the context choose the row size. At four bytes a pixel, a 1000
    // by 1000 picture needs at least 4,000,000 bytes.
    auto context =
        CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(), info);
    if (!context) return plainImage();
    // Drawing forces the pixels to be decompressed now, on the calling thread, and not when the
    // image is first shown.
    context->drawImage(
        CGRect::make(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)), *bitmap);
    std::shared_ptr<CGImage> drawn = context->createImage();
    if (!drawn) return plainImage();
    // The pixels were drawn as stored, without rotation, so the orientation must travel with the
    // new image. Width and height above are likewise those of the unrotated bitmap.
    return UIImage::imageWithCGImage(std::move(drawn), scale, orientation);
}

HNImageResponseSerializer::HNImageResponseSerializer() {
    setAcceptableContentTypes(std::set<std::string>{
        "image/tiff", "image/jpeg", "image/gif", "image/png", "image/ico", "image/x-icon",
        "image/bmp", "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"});
    // The scale is read once, at construction; a later change of screen does not reach it. Without
    // a main screen the member keeps its initial value.
    if (auto screen = UIScreen::mainScreen()) imageScale_ = screen->scale();
}

HNResponseObject HNImageResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // Null data is not stopped here, as each branch deals with it: the inflating routine returns a
    // null image, and the plain branch tests the pointer. Neither branch adds a decoding error.
    if (!validatesForDecoding(*this, response, data, error)) return HNResponseObject();
    if (automaticallyInflatesResponseImage())
        return HNResponseObject(HNInflatedImageFromResponse(response, data, imageScale()));
    return data ? HNResponseObject(HNImageFromDataAtScale(*data, imageScale()))
                : HNResponseObject();
}

std::shared_ptr<HNHTTPResponseSerializer> HNImageResponseSerializer::copy() const {
    auto copy = std::make_shared<HNImageResponseSerializer>();
    copySettingsTo(*copy);
    // Replaces the screen scale that the copy's constructor picked up.
    copy->setImageScale(imageScale());
    copy->setAutomaticallyInflatesResponseImage(automaticallyInflatesResponseImage());
    return copy;
}

void HNImageResponseSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeObject(Value(imageScale()), "imageScale");
    coder.encodeBool(automaticallyInflatesResponseImage(), "automaticallyInflatesResponseImage");
}

// Missing entries keep the constructor's values, so an archive without a scale takes that of the
// current main screen. The scale is accepted only as a number.
bool HNImageResponseSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    if (!HNHTTPResponseSerializer::initWithCoder(coder)) return false;
    if (auto scale = coder.decodeObjectForKey("imageScale"); scale && scale->isNumber())
        setImageScale(scale->doubleValue());
    if (coder.containsValueForKey("automaticallyInflatesResponseImage"))
        setAutomaticallyInflatesResponseImage(
            coder.decodeBoolForKey("automaticallyInflatesResponseImage"));
    return true;
}

// ---- HNCompoundResponseSerializer ----

std::shared_ptr<HNCompoundResponseSerializer>
HNCompoundResponseSerializer::compoundSerializerWithResponseSerializers(Serializers serializers) {
    auto serializer = std::make_shared<HNCompoundResponseSerializer>();
    serializer->setResponseSerializers(std::move(serializers));
    return serializer;
}

HNCompoundResponseSerializer::Serializers HNCompoundResponseSerializer::responseSerializers()
    const {
    std::lock_guard lock(compoundMutex_);
    // Copies the list but not the serializers in it: the pointers are shared, so a change made to
    // a child through the result affects this compound too.
    return serializers_;
}

void HNCompoundResponseSerializer::setResponseSerializers(Serializers serializers) {
    std::lock_guard lock(compoundMutex_);
    serializers_ = std::move(serializers);
}

// The first child to deliver an object wins, so the order of the list matters. With a JSON child
// before an XML one, a 200 reply of type application/xml is refused by the first and answered by
// the second. This object's own codes and types count only when no child delivers.
HNResponseObject HNCompoundResponseSerializer::responseObjectForResponse(
    const std::shared_ptr<const NSURLResponse>& response, const Data* data,
    std::optional<NSError>* error) const {
    // Loops over a copy of the list, so no lock is held while children decode, and replacing the
    // list meanwhile does not disturb the loop.
    for (const auto& candidate : responseSerializers()) {
        // Skips null entries as well as children that do not derive from HNHTTPResponseSerializer.
        if (!std::dynamic_pointer_cast<HNHTTPResponseSerializer>(candidate)) continue;
        // Each child gets a fresh error, so a failed attempt leaves no trace in the caller's.
        // Passing a real pointer also lets children decode bodies whose status was refused.
        std::optional<NSError> candidateError;
        HNResponseObject object =
            candidate->responseObjectForResponse(response, data, &candidateError);
        if (object) {
            // The winner may still carry an error, such as a refused status with a readable body,
            // and this passes it on.
            if (error) *error = HNErrorChainedToUnderlyingError(std::move(candidateError), *error);
            return object;
        }
    }
    // No child delivered an object: the raw bytes are returned, checked against this object's own
    // settings, and the children's errors are gone.
    return HNHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

std::shared_ptr<HNHTTPResponseSerializer> HNCompoundResponseSerializer::copy() const {
    // The copy has its own list but shares the child serializers with the original.
    auto copy = compoundSerializerWithResponseSerializers(responseSerializers());
    copySettingsTo(*copy);
    return copy;
}

void HNCompoundResponseSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeObject(responseSerializers(), "responseSerializers");
}

bool HNCompoundResponseSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    if (!HNHTTPResponseSerializer::initWithCoder(coder)) return false;
    auto serializers =
        coder.decodeArrayOfObjectsOfClass<HNURLResponseSerialization>("responseSerializers");
    // An absent list becomes an empty one, with which the serializer behaves like its base class.
    setResponseSerializers(serializers ? std::move(*serializers) : Serializers());
    return true;
}
