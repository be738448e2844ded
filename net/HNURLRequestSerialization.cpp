/*
 * Builds URL requests from a method, a URL and parameters, with default headers, and places the
 * parameters in the query, in a form body, in a multipart body or in a JSON or property-list
 * document. The path runs from requestWithMethod, which applies the changed settings, into the
 * virtual requestBySerializingRequest, where each serializer class chooses its encoding. The base
 * class keeps its settings in one struct behind a mutex, and request building works on a copy
 * taken under that lock. The document serializers share one template and fall back to the base
 * class for methods that carry parameters in the URL. Copying and archiving carry only part of the
 * state.
 */
#include "net/HNURLRequestSerialization.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>

#include "net/HNQueryStringPair.h"
#include "net/HNStreamingMultipartFormData.h"
#include "net/detail/HNStrings.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/security/Base64.h"
#include "platform/uikit/UIScreen.h"
#include "platform/urlloading/NSOutputStream.h"
#include "platform/urlloading/NSURLError.h"

namespace {

using SerializerGuard = std::lock_guard<std::mutex>;

constexpr size_t kMaxAcceptLanguages = 6;
constexpr size_t kSpoolBufferSize = 1024;

// "en;q=1, zh-Hans;q=0.9, ..." down to q=0.5. The quality is computed in single
// precision and printed with "%0.1g", as the platform's clients send it.
std::string acceptLanguage() {
    std::string out;
    const std::vector<std::string> languages = DeviceFacts::current().preferredLanguages;
    // The list order is the preference order, so the position alone sets the quality: en, fr, de
    // become "en;q=1, fr;q=0.9, de;q=0.8". An empty list gives an empty string.
    for (size_t i = 0; i < languages.size() && i < kMaxAcceptLanguages; ++i) {
        const float q = 1.0f + static_cast<float>(i) * -0.1f;
        if (i > 0) out += ", ";
        out += NSString::format("%s;q=%0.1g", languages[i].c_str(), static_cast<double>(q));
        // The sixth entry (i = 5) computes to exactly 0.5 and ends the loop, which is the same
        // bound as kMaxAcceptLanguages. If the cap is raised, this test still stops the list
        // there.
        if (q <= 0.5f) break;
    }
    return out;
}

// UIScreen belongs to the main thread; elsewhere read the device fact it is made from.
double mainScreenScale() {
    if (NSThread::isMainThread()) return UIScreen::mainScreen()->scale();
    const double scale = DeviceFacts::current().screenScale;
    // An unset or nonsensical scale would print as "Scale/0.00" in the user agent, so 2 stands in
    // for it.
    return scale > 0 ? scale : 2;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
// comparison as if they were ASCII.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts in three steps: other scripts to Latin letters, accented Latin to plain ASCII, then
// removal of whatever is still not ASCII. The result can therefore be shorter than the input, or
// empty. Answers nullopt when ICU cannot build the transliterator, and the caller then keeps its
// own text.
std::optional<std::string> transliteratedToASCII(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII; [:^ASCII:] Remove", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transliterator) return std::nullopt;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    transliterator->transliterate(unicode);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// The fallback key is read when the first value is missing or is not a string. With neither usable
// the answer is empty, so the caller can concatenate it without a check.
std::string infoText(const NSBundle& bundle, std::string_view key, std::string_view fallbackKey) {
    Value value = bundle.objectForInfoDictionaryKey(key);
    if (!value.isString()) value = bundle.objectForInfoDictionaryKey(fallbackKey);
    return value.isString() ? value.asString() : std::string();
}

// Yields text of the form "MyApp/1.2 (iPhone; iOS 17.0; Scale/3.00)". Without a main bundle the
// name and version stay empty but the "/" remains.
std::string userAgent() {
    std::string executable, version;
    if (auto bundle = NSBundle::mainBundle()) {
        executable = bundle->objectForInfoDictionaryKey("CFBundleExecutable").stringValue();
        if (executable.empty()) executable = bundle->bundleIdentifier();
        version = infoText(*bundle, "CFBundleShortVersionString", "CFBundleVersion");
    }
    auto device = UIDevice::currentDevice();
    std::string text = executable + "/" + version + " (" + device->model() + "; iOS " +
                       device->systemVersion() + "; Scale/" +
                       NSString::format("%0.2f", mainScreenScale()) + ")";
    // App names may hold any Unicode text, while header values are expected to be ASCII.
    // Conversion runs on the whole assembled string, and only when needed, because building a
    // transliterator costs far more than the scan.
    if (!isASCII(text)) {
        if (auto ascii = transliteratedToASCII(text)) text = std::move(*ascii);
    }
    return text;
}

// One localized text serves as both the description and the failure reason, so callers see the
// same message whichever key they read.
NSError requestError(int64_t code, std::string_view reason) {
    NSError error(HNURLRequestSerializationErrorDomain, code);
    const std::string text = hn::detail::localizedString(reason);
    error.setObject(NSLocalizedDescriptionKey, text);
    error.setObject(NSLocalizedFailureReasonErrorKey, text);
    return error;
}

// Carries the rejected text as a string under the failing-URL key, since no NSURL exists for it.
NSError badURLStringError(std::string_view URLString) {
    NSError error = NSURLErrorMake(NSURLErrorBadURL, std::nullopt);
    error.setObject(NSURLErrorFailingURLStringErrorKey, std::string(URLString));
    return error;
}

// The URL with the query appended ("?" or "&" after what is there), before any
// fragment, so that the parameters are sent and not taken for part of the fragment.
std::optional<NSURL> URLByAppendingQuery(const NSURL& url, const std::string& query) {
    std::string text = url.absoluteString();
    std::string fragment;
    if (const size_t hash = text.find('#'); hash != std::string::npos) {
        fragment = text.substr(hash);
        text.erase(hash);
    }
    text += url.query() ? "&" : "?";
    text += query;
    text += fragment;
    return NSURL::URLWithString(text);
}

}  // namespace

// These names are the keys that requestWithMethod looks up in changedSettings, and the setters
// below pass the same spellings. A new setting needs its name here, in its setter and in the chain
// of tests in requestWithMethod; otherwise its value does not reach the request.
const std::vector<std::string>& HNObservedRequestSettingNames() {
    // Allocated once and never freed, so the list stays valid for code that runs while static
    // objects are being destroyed.
    static const auto* names = new std::vector<std::string>{
        "allowsCellularAccess",    "cachePolicy",        "HTTPShouldHandleCookies",
        "HTTPShouldUsePipelining", "networkServiceType", "timeoutInterval"};
    return *names;
}

// The initializer runs for its side effect: it ties the archived class name to this type so that
// the unarchiver can create it. Changing the string would leave existing archives without a
// matching class.
const bool HNHTTPRequestSerializer::registeredForArchiving_ = [] {
    NSKeyedUnarchiver::setClass<HNHTTPRequestSerializer>("HNHTTPRequestSerializer");
    return true;
}();

std::shared_ptr<HNHTTPRequestSerializer> HNHTTPRequestSerializer::serializer() {
    return std::make_shared<HNHTTPRequestSerializer>();
}

// The language list and user agent are computed once, here. A serializer that lives on does not
// pick up a later change of language or screen scale; headers set by the caller replace these
// values.
HNHTTPRequestSerializer::HNHTTPRequestSerializer() {
    (void)registeredForArchiving_;
    settings_.stringEncoding = NSUTF8StringEncoding;
    settings_.headers.setValue(acceptLanguage(), "Accept-Language");
    settings_.headers.setValue(userAgent(), "User-Agent");
    settings_.methodsEncodingParametersInURI = {"GET", "HEAD", "DELETE"};
}

// Returns a full copy so that callers can work on a consistent state without holding the lock.
// This matters for the query block: it runs on the copy, and may call back into the serializer
// without deadlocking on the non-recursive mutex.
HNHTTPRequestSerializer::Settings HNHTTPRequestSerializer::settings() const {
    SerializerGuard guard(mutex_);
    return settings_;
}

// Takes no lock itself, so the caller must already hold mutex_, which guards settings_. Repeated
// names are harmless because changedSettings is a set.
void HNHTTPRequestSerializer::markChanged(const char* name) {
    settings_.changedSettings.insert(name);
}

NSStringEncoding HNHTTPRequestSerializer::stringEncoding() const {
    return setting(&Settings::stringEncoding);
}

// Not recorded as a changed setting, since the encoding is used while making the parameters' bytes
// and is not a property of the request.
void HNHTTPRequestSerializer::setStringEncoding(NSStringEncoding encoding) {
    SerializerGuard guard(mutex_);
    settings_.stringEncoding = encoding;
}

bool HNHTTPRequestSerializer::allowsCellularAccess() const {
    return setting(&Settings::allowsCellularAccess);
}

// The name has to match the entry in HNObservedRequestSettingNames exactly, because
// requestWithMethod finds the change by that string. The same holds for the other five setters
// that pass a name.
void HNHTTPRequestSerializer::setAllowsCellularAccess(bool allows) {
    setSetting(&Settings::allowsCellularAccess, allows, "allowsCellularAccess");
}

NSURLRequestCachePolicy HNHTTPRequestSerializer::cachePolicy() const {
    return setting(&Settings::cachePolicy);
}

void HNHTTPRequestSerializer::setCachePolicy(NSURLRequestCachePolicy policy) {
    setSetting(&Settings::cachePolicy, policy, "cachePolicy");
}

bool HNHTTPRequestSerializer::HTTPShouldHandleCookies() const {
    return setting(&Settings::HTTPShouldHandleCookies);
}

void HNHTTPRequestSerializer::setHTTPShouldHandleCookies(bool handle) {
    setSetting(&Settings::HTTPShouldHandleCookies, handle, "HTTPShouldHandleCookies");
}

bool HNHTTPRequestSerializer::HTTPShouldUsePipelining() const {
    return setting(&Settings::HTTPShouldUsePipelining);
}

void HNHTTPRequestSerializer::setHTTPShouldUsePipelining(bool pipelining) {
    setSetting(&Settings::HTTPShouldUsePipelining, pipelining, "HTTPShouldUsePipelining");
}

NSURLRequestNetworkServiceType HNHTTPRequestSerializer::networkServiceType() const {
    return setting(&Settings::networkServiceType);
}

void HNHTTPRequestSerializer::setNetworkServiceType(NSURLRequestNetworkServiceType type) {
    setSetting(&Settings::networkServiceType, type, "networkServiceType");
}

NSTimeInterval HNHTTPRequestSerializer::timeoutInterval() const {
    return setting(&Settings::timeoutInterval);
}

void HNHTTPRequestSerializer::setTimeoutInterval(NSTimeInterval seconds) {
    setSetting(&Settings::timeoutInterval, seconds, "timeoutInterval");
}

HTTPHeaderFields HNHTTPRequestSerializer::HTTPRequestHeaders() const {
    return setting(&Settings::headers);
}

// nullopt removes the field, while an empty string is stored as a value. The authorization methods
// below all go through here and so share its locking.
void HNHTTPRequestSerializer::setValue(std::optional<std::string> value, std::string_view field) {
    SerializerGuard guard(mutex_);
    if (value)
        settings_.headers.setValue(*value, field);
    else
        settings_.headers.remove(field);
}

std::optional<std::string> HNHTTPRequestSerializer::valueForHTTPHeaderField(
    std::string_view field) const {
    SerializerGuard guard(mutex_);
    return settings_.headers.valueForField(field);
}

// Joins the two with a colon and encodes the result: "a" and "b" give "a:b" and the header "Basic
// YTpi". Basic authentication splits at the first colon, so a username must not contain one,
// though a password may.
void HNHTTPRequestSerializer::setAuthorizationHeaderFieldWithUsername(std::string_view username,
                                                                      std::string_view password) {
    const std::string credentials = std::string(username) + ":" + std::string(password);
    setValue("Basic " + Base64::encode(std::string_view(credentials)), "Authorization");
}

// Writes the same field as the username variant, so whichever is called last wins. The token goes
// between the quotes as it is, with no escaping.
void HNHTTPRequestSerializer::setAuthorizationHeaderFieldWithToken(std::string_view token) {
    setValue("Token token=\"" + std::string(token) + "\"", "Authorization");
}

void HNHTTPRequestSerializer::clearAuthorizationHeader() {
    setValue(std::nullopt, "Authorization");
}

std::set<std::string> HNHTTPRequestSerializer::HTTPMethodsEncodingParametersInURI() const {
    SerializerGuard guard(mutex_);
    return settings_.methodsEncodingParametersInURI;
}

// Entries must be in upper case: the request's method is uppercased before the lookup but the set
// is not, so "get" in the set would match nothing. Adding "POST" moves its parameters from the
// body into the URL.
void HNHTTPRequestSerializer::setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods) {
    SerializerGuard guard(mutex_);
    settings_.methodsEncodingParametersInURI = std::move(methods);
}

HNHTTPRequestQueryStringSerializationStyle HNHTTPRequestSerializer::queryStringSerializationStyle()
    const {
    SerializerGuard guard(mutex_);
    return settings_.style;
}

void HNHTTPRequestSerializer::setQueryStringSerializationWithStyle(
    HNHTTPRequestQueryStringSerializationStyle style) {
    SerializerGuard guard(mutex_);
    settings_.style = style;
    // A block takes precedence over the style during serialization, so it has to be dropped for
    // the chosen style to take effect.
    settings_.queryStringBlock = nullptr;
}

void HNHTTPRequestSerializer::setQueryStringSerializationWithBlock(
    QueryStringSerializationBlock block) {
    SerializerGuard guard(mutex_);
    // The style is left as it was, so passing an empty block brings back the built-in encoding.
    settings_.queryStringBlock = std::move(block);
}

std::optional<NSMutableURLRequest> HNHTTPRequestSerializer::requestWithMethod(
    std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
    NSError* error) const {
    auto url = NSURL::URLWithString(URLString);
    if (!url) {
        if (error) *error = badURLStringError(URLString);
        return std::nullopt;
    }
    NSMutableURLRequest request(*url);
    request.setHTTPMethod(std::string(method));
    // One snapshot serves the whole loop, so a setter running on another thread cannot mix old and
    // new values in this request.
    const Settings s = settings();
    for (const std::string& name : HNObservedRequestSettingNames()) {
        // Settings nobody changed are skipped, which leaves the request's own defaults in place
        // instead of overwriting them with the serializer's.
        if (!s.changedSettings.contains(name)) continue;
        if (name == "allowsCellularAccess") request.setAllowsCellularAccess(s.allowsCellularAccess);
        if (name == "cachePolicy") request.setCachePolicy(s.cachePolicy);
        if (name == "HTTPShouldHandleCookies")
            request.setHTTPShouldHandleCookies(s.HTTPShouldHandleCookies);
        if (name == "HTTPShouldUsePipelining")
            request.setHTTPShouldUsePipelining(s.HTTPShouldUsePipelining);
        if (name == "networkServiceType") request.setNetworkServiceType(s.networkServiceType);
        if (name == "timeoutInterval") request.setTimeoutInterval(s.timeoutInterval);
    }
    // The receiver's own version, so a subclass's encoding applies.
    return requestBySerializingRequest(request, parameters, error);
}

std::optional<NSMutableURLRequest> HNHTTPRequestSerializer::requestBySerializingRequest(
    const NSURLRequest& request, const HNRequestParameters& parameters, NSError* error) const {
    NSMutableURLRequest mutableRequest(request);
    const Settings s = settings();
    for (const auto& [field, value] : s.headers)
        if (!request.valueForHTTPHeaderField(field)) mutableRequest.setValue(value, field);
    // Having no parameters is a normal case, not an error: the request goes back with its headers
    // and with URL and body untouched.
    if (parameters.isNone()) return mutableRequest;

    std::string query;
    if (s.queryStringBlock) {
        NSError blockError;
        std::optional<std::string> made = s.queryStringBlock(request, parameters, &blockError);
        // nullopt is the block's sign of failure; an empty string counts as a valid query. If the
        // block failed without filling in its error, recognised by the empty domain, a general one
        // is reported in its place.
        if (!made) {
            if (error) {
                *error = blockError.domain.empty()
                             ? requestError(NSURLErrorBadURL, "The query string could not be made.")
                             : std::move(blockError);
            }
            return std::nullopt;
        }
        query = std::move(*made);
    } else {
        // The default style; no other style exists, so any value encodes this way.
        query = HNQueryStringFromParametersWithEncoding(parameters, s.stringEncoding);
    }

    // Chooses where the query goes. With the default set, "get" is uppercased, matches and extends
    // the URL, while "POST" does not match and gets a form body.
    if (s.methodsEncodingParametersInURI.contains(
            NSString::uppercaseString(request.HTTPMethod()))) {
        if (!request.URL()) return mutableRequest;
        auto url = URLByAppendingQuery(*request.URL(), query);
        if (!url) {
            if (error) *error = badURLStringError(request.URL()->absoluteString());
            return std::nullopt;
        }
        mutableRequest.setURL(std::move(url));
    } else {
        // A Content-Type from the caller or the default headers is kept, so the form type is only
        // a fallback.
        if (!mutableRequest.valueForHTTPHeaderField("Content-Type"))
            mutableRequest.setValue("application/x-www-form-urlencoded", "Content-Type");
        // When the query cannot be expressed in the chosen encoding, the string's own bytes become
        // the body, so the parameters are still sent.
        std::optional<Data> body = NSString::dataUsingEncoding(query, s.stringEncoding);
        mutableRequest.setHTTPBody(body ? std::move(*body) : Data::fromString(query));
    }
    return mutableRequest;
}

std::optional<NSMutableURLRequest> HNHTTPRequestSerializer::multipartFormRequestWithMethod(
    std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
    ConstructingBodyBlock block, NSError* error) const {
    // Empty parameters are passed on purpose: this call should set up the URL, settings and
    // headers only. Passing the real ones would also encode them into the URL or a plain body, in
    // addition to the form parts below.
    std::optional<NSMutableURLRequest> request =
        requestWithMethod(method, URLString, HNRequestParameters(), error);
    if (!request) return std::nullopt;
    HNStreamingMultipartFormData form(*request, NSUTF8StringEncoding);
    if (!parameters.isNone()) {
        const NSStringEncoding encoding = stringEncoding();
        // Nested parameters are flattened first, so each leaf becomes a form part under its own
        // field name. Data goes in as raw bytes, null as an empty part, and other values as their
        // text in the serializer's encoding.
        for (const HNQueryStringPair& pair :
             HNFlattenedQueryStringPairs(std::nullopt, parameters)) {
            std::optional<Data> data;
            if (pair.value.isData())
                data = pair.value.asData();
            else if (pair.value.isNull())
                data = Data();
            else
                data = NSString::dataUsingEncoding(HNQueryStringDescription(pair.value), encoding);
            if (data) form.appendPartWithFormData(std::move(*data), pair.field);
        }
    }
    // Runs after the parameter parts are added, so the caller's parts follow them. It must finish
    // before the next line, which turns the collected parts into the request's body.
    if (block) block(form);
    return form.requestByFinalizingMultipartFormData();
}

// Writes the body stream into a file in the background and at once returns the same request
// without its stream. The file is not ready on return: wait for the completion handler before
// using it. The stream is read to its end and closed, so it cannot serve a second call.
NSMutableURLRequest HNHTTPRequestSerializer::requestWithMultipartFormRequest(
    const NSURLRequest& request, const NSURL& fileURL,
    SpoolCompletionHandler completionHandler) const {
    NSMutableURLRequest withoutStream(request);
    withoutStream.setHTTPBodyStream(nullptr);
    // Results are posted to the main queue, also for the argument errors below, so the handler
    // does not run inside this call, even when it fails early. The handler is captured by value
    // because it outlives the caller's frame.
    auto complete = [completionHandler](std::optional<NSError> error) {
        if (!completionHandler) return;
        DispatchQueue::main()->async([completionHandler, error] { completionHandler(error); });
    };
    std::shared_ptr<NSInputStream> input = request.HTTPBodyStream();
    if (!fileURL.isFileURL()) {
        complete(requestError(NSURLErrorBadURL, "Expected URL to be a file URL"));
        return withoutStream;
    }
    if (!input) {
        complete(requestError(NSURLErrorRequestBodyStreamExhausted,
                              "The request has no body stream to write."));
        return withoutStream;
    }
    // The closure owns the stream, the path and the handler, since the method has returned by the
    // time it runs. Nothing from the serializer is captured, so the serializer may be destroyed
    // meanwhile.
    DispatchQueue::global()->async([input, path = fileURL.path(), complete] {
        auto output = NSOutputStream::outputStreamToFileAtPath(path, false);
        // A stream that was opened before is used as it stands; opening is only for one not yet
        // started.
        if (input->streamStatus() == NSStreamStatusNotOpen) input->open();
        output->open();
        std::optional<NSError> error;
        uint8_t buffer[kSpoolBufferSize];
        while (!error) {
            // A positive count is data, zero the end of the stream and a negative count a failure.
            // With full reads, a body of 2500 bytes arrives as 1024, 1024 and 452, followed by a
            // zero that ends the loop.
            const NSInteger n = input->read(buffer, sizeof buffer);
            if (n < 0) {
                error = input->streamError().value_or(requestError(
                    NSURLErrorRequestBodyStreamExhausted, "A body part could not be read."));
                break;
            }
            if (n == 0) break;
            // A write may take fewer bytes than read: the rest goes in further writes.
            for (NSInteger written = 0; written < n && !error;) {
                const NSInteger w =
                    output->write(buffer + written, static_cast<uint64_t>(n - written));
                // Zero counts as a failure too: without progress, written would not grow and the
                // loop would spin forever. The break leaves only the inner loop; the error it has
                // set ends the outer one.
                if (w <= 0) {
                    error = output->streamError().value_or(NSError(NSPOSIXErrorDomain, EIO));
                    break;
                }
                written += w;
            }
        }
        // Both streams are closed before completion is reported, on success and failure alike, so
        // the handler does not find the file still open for writing.
        output->close();
        input->close();
        complete(std::move(error));
    });
    return withoutStream;
}

std::shared_ptr<HNHTTPRequestSerializer> HNHTTPRequestSerializer::copy() const {
    auto other = std::make_shared<HNHTTPRequestSerializer>();
    copySettingsTo(*other);
    return other;
}

// Carries over the headers, the style and the query block. The remaining settings, such as
// timeout, cache policy, string encoding and the method set, keep the values the other serializer
// already has.
void HNHTTPRequestSerializer::copySettingsTo(HNHTTPRequestSerializer& other) const {
    // The snapshot releases this object's lock before the other's is taken. The two are never held
    // together, so copying in both directions at once, or onto itself, cannot deadlock.
    const Settings s = settings();
    SerializerGuard guard(other.mutex_);
    other.settings_.headers = s.headers;
    other.settings_.style = s.style;
    other.settings_.queryStringBlock = s.queryStringBlock;
}

// Archives the headers and the style only. The query block is code and has no archived form, so it
// must be set again after decoding. The key strings are shared with initWithCoder and must change
// together with it.
void HNHTTPRequestSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    const Settings s = settings();
    Value::Dictionary headers;
    for (const auto& [field, value] : s.headers) headers.set(field, Value(value));
    coder.encodeObject(Value(std::move(headers)), "mutableHTTPRequestHeaders");
    coder.encodeInt64(static_cast<int64_t>(s.style), "queryStringSerializationStyle");
}

bool HNHTTPRequestSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    std::optional<Value> headers = coder.decodeObjectForKey("mutableHTTPRequestHeaders");
    const int64_t style = coder.decodeInt64ForKey("queryStringSerializationStyle");
    SerializerGuard guard(mutex_);
    // If the archive holds no header dictionary, the headers made by the constructor remain. If it
    // does, they are replaced as a whole, not merged, and entries whose value is not a string are
    // left out.
    if (headers && headers->isDictionary()) {
        HTTPHeaderFields fields;
        for (const auto& [field, value] : headers->asDictionary())
            if (value.isString()) fields.setValue(value.asString(), field);
        settings_.headers = std::move(fields);
    }
    settings_.style = static_cast<HNHTTPRequestQueryStringSerializationStyle>(style);
    return true;
}

// ---- JSON and property-list bodies ----

namespace {

// The parameters as one Value for a document writer; nullopt when they hold a set,
// which neither JSON nor a property list can hold.
std::optional<Value> documentValue(const HNRequestParameters& parameters) {
    switch (parameters.kind()) {
        case HNRequestParameters::Kind::Value:
            return *parameters.value();
        case HNRequestParameters::Kind::Set:
            return std::nullopt;
        case HNRequestParameters::Kind::Array: {
            Value::Array items;
            for (const auto& [unused, element] : parameters.children()) {
                auto item = documentValue(element);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return Value(std::move(items));
        }
        case HNRequestParameters::Kind::Dictionary: {
            Value::Dictionary members;
            for (const auto& [key, child] : parameters.children()) {
                auto member = documentValue(child);
                if (!member) return std::nullopt;
                members.set(key, std::move(*member));
            }
            return Value(std::move(members));
        }
    }
    return std::nullopt;
}

// The shared steps of the document serializers. A request of a URI method goes to
// the base class; otherwise the default headers are added, and with parameters the
// Content-Type (unless set) and the body the writer makes. write answers the body or
// nullopt with its error.
template <class Writer>
std::optional<NSMutableURLRequest> serializeDocument(const HNHTTPRequestSerializer& serializer,
                                                     const NSURLRequest& request,
                                                     const HNRequestParameters& parameters,
                                                     NSError* error, const char* contentType,
                                                     int64_t writeErrorCode, Writer write) {
    if (serializer.HTTPMethodsEncodingParametersInURI().contains(
            NSString::uppercaseString(request.HTTPMethod())))
        return serializer.HNHTTPRequestSerializer::requestBySerializingRequest(request, parameters,
                                                                               error);
    NSMutableURLRequest mutableRequest(request);
    for (const auto& [field, value] : serializer.HTTPRequestHeaders())
        if (!request.valueForHTTPHeaderField(field)) mutableRequest.setValue(value, field);
    // Returning here keeps a request without parameters free of both a body and the document
    // Content-Type.
    if (parameters.isNone()) return mutableRequest;

    if (!mutableRequest.valueForHTTPHeaderField("Content-Type"))
        mutableRequest.setValue(contentType, "Content-Type");
    NSError writeError;
    std::optional<Value> document = documentValue(parameters);
    std::optional<Data> body;
    if (document) {
        body = write(*document, &writeError);
    } else {
        // Uses the writer's own error code, so callers can treat a set like any other content the
        // format refuses.
        writeError = NSError(NSCocoaErrorDomain, writeErrorCode,
                             {{NSDebugDescriptionErrorKey,
                               std::string("A set cannot be written into a document body.")}});
    }
    if (!body) {
        // The request cannot carry its parameters; handing it back would send it
        // without them, so the caller gets the writer's error instead.
        if (error) *error = std::move(writeError);
        return std::nullopt;
    }
    mutableRequest.setHTTPBody(std::move(*body));
    return mutableRequest;
}

// Registers the two subclasses under their archived names, as the base class does for itself; the
// constant exists only to make this run during static initialization.
[[maybe_unused]] const bool kDocumentSerializersRegistered = [] {
    NSKeyedUnarchiver::setClass<HNJSONRequestSerializer>("HNJSONRequestSerializer");
    NSKeyedUnarchiver::setClass<HNPropertyListRequestSerializer>("HNPropertyListRequestSerializer");
    return true;
}();

// Returns the fallback only when the key is absent. Both stored forms occur here: format is
// archived as an integer and writeOptions as a number object.
unsigned unsignedObject(NSKeyedUnarchiver& coder, std::string_view key, unsigned fallback) {
    // Written either as a number object or as a plain integer.
    if (!coder.containsValueForKey(key)) return fallback;
    std::optional<Value> value = coder.decodeObjectForKey(key);
    if (value && value->isNumber()) return static_cast<unsigned>(value->integerValue());
    return static_cast<unsigned>(coder.decodeInt64ForKey(key));
}

}  // namespace

std::shared_ptr<HNJSONRequestSerializer> HNJSONRequestSerializer::serializerWithWritingOptions(
    unsigned writingOptions) {
    auto serializer = std::make_shared<HNJSONRequestSerializer>();
    serializer->setWritingOptions(writingOptions);
    return serializer;
}

// The options are a single atomic value kept outside the mutex-guarded settings, so reading or
// setting them needs no lock.
unsigned HNJSONRequestSerializer::writingOptions() const { return writingOptions_.load(); }
void HNJSONRequestSerializer::setWritingOptions(unsigned options) { writingOptions_ = options; }

std::optional<NSMutableURLRequest> HNJSONRequestSerializer::requestBySerializingRequest(
    const NSURLRequest& request, const HNRequestParameters& parameters, NSError* error) const {
    // Read once and captured by value, so a change made on another thread during serialization
    // does not affect this document.
    const unsigned options = writingOptions();
    return serializeDocument(
        *this, request, parameters, error, "application/json", NSJSONSerialization::kWriteErrorCode,
        [options](const Value& document, NSError* writeError) {
            return NSJSONSerialization::dataWithJSONObject(document, options, writeError);
        });
}

// Creates its own type, because the base version would return a plain form serializer. The options
// are copied separately since copySettingsTo knows only the base state; a new field in this class
// needs a line here and in both coder methods.
std::shared_ptr<HNHTTPRequestSerializer> HNJSONRequestSerializer::copy() const {
    auto other = std::make_shared<HNJSONRequestSerializer>();
    copySettingsTo(*other);
    other->setWritingOptions(writingOptions());
    return other;
}

void HNJSONRequestSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNHTTPRequestSerializer::encodeWithCoder(coder);
    coder.encodeInt64(writingOptions(), "writingOptions");
}

bool HNJSONRequestSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    // The base state is decoded first, and its failure ends decoding before the options are
    // touched.
    if (!HNHTTPRequestSerializer::initWithCoder(coder)) return false;
    setWritingOptions(unsignedObject(coder, "writingOptions", 0));
    return true;
}

std::shared_ptr<HNPropertyListRequestSerializer>
HNPropertyListRequestSerializer::serializerWithFormat(unsigned format, unsigned writeOptions) {
    auto serializer = std::make_shared<HNPropertyListRequestSerializer>();
    serializer->setFormat(format);
    serializer->setWriteOptions(writeOptions);
    return serializer;
}

unsigned HNPropertyListRequestSerializer::format() const { return format_.load(); }
void HNPropertyListRequestSerializer::setFormat(unsigned format) { format_ = format; }
unsigned HNPropertyListRequestSerializer::writeOptions() const { return writeOptions_.load(); }
void HNPropertyListRequestSerializer::setWriteOptions(unsigned options) { writeOptions_ = options; }

std::optional<NSMutableURLRequest> HNPropertyListRequestSerializer::requestBySerializingRequest(
    const NSURLRequest& request, const HNRequestParameters& parameters, NSError* error) const {
    const unsigned format = this->format();
    const unsigned options = writeOptions();
    return serializeDocument(
        *this, request, parameters, error, "application/x-plist",
        NSPropertyListSerialization::NSPropertyListWriteInvalidError,
        [format, options](const Value& document, NSError* writeError) -> std::optional<Data> {
            using Serialization = NSPropertyListSerialization;
            // The format is a plain unsigned and may hold any number, so it is checked before the
            // cast to the enumeration. Only XML and binary pass; for others the error is filled in
            // here, because the template hands writeError to the caller when no body comes back.
            if (format != Serialization::NSPropertyListXMLFormat_v1_0 &&
                format != Serialization::NSPropertyListBinaryFormat_v1_0) {
                *writeError =
                    NSError(NSCocoaErrorDomain, Serialization::NSPropertyListWriteInvalidError,
                            {{NSDebugDescriptionErrorKey,
                              std::string("Property-list format not written.")}});
                return std::nullopt;
            }
            return Serialization::dataWithPropertyList(
                document, static_cast<Serialization::NSPropertyListFormat>(format), options,
                writeError);
        });
}

// Follows the JSON version: shared settings through copySettingsTo, then the two fields this class
// adds.
std::shared_ptr<HNHTTPRequestSerializer> HNPropertyListRequestSerializer::copy() const {
    auto other = std::make_shared<HNPropertyListRequestSerializer>();
    copySettingsTo(*other);
    other->setFormat(format());
    other->setWriteOptions(writeOptions());
    return other;
}

void HNPropertyListRequestSerializer::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNHTTPRequestSerializer::encodeWithCoder(coder);
    coder.encodeInt64(format(), "format");
    coder.encodeObject(Value(static_cast<uint64_t>(writeOptions())), "writeOptions");
}

// Reads back the same keys encodeWithCoder writes, with 0 for either one that is absent. Both
// stored forms are accepted for both keys through unsignedObject.
bool HNPropertyListRequestSerializer::initWithCoder(NSKeyedUnarchiver& coder) {
    if (!HNHTTPRequestSerializer::initWithCoder(coder)) return false;
    setFormat(unsignedObject(coder, "format", 0));
    setWriteOptions(unsignedObject(coder, "writeOptions", 0));
    return true;
}
