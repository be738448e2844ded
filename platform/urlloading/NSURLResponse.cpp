/*
 * Models the head of a reply and derives from its headers what a reader of the body wants to know:
 * type, charset, length and a file name. For HTTP replies the headers are the source of truth, and
 * the derived fields are recomputed from them both on construction and after unarchiving. That is
 * why an archived HTTP reply stores its headers but not the derived values, while a plain reply
 * stores its fields directly. Small parsing helpers trim, unquote and split header values. Both
 * classes register factories with the unarchiver during static initialization, and a factory
 * yields null when decoding fails.
 */
#include "platform/urlloading/NSURLResponse.h"

#include <charconv>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"

namespace {

// Lower case of a header token. MIME types are ASCII in practice: those are lowered
// byte by byte, anything else goes through the full Unicode mapping.
std::string lowercaseToken(std::string_view text) {
    // The cast to unsigned char matters where char is signed: bytes from 0x80 up would be negative
    // there and miss the test. On the first such byte the partly lowered copy is dropped and the
    // untouched input is converted as a whole.
    std::string lowered(text);
    for (char& c : lowered) {
        if (static_cast<unsigned char>(c) >= 0x80) return NSString::lowercaseString(text);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string_view headerTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string unquote(std::string_view s) {
    s = headerTrim(s);
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one. Backslash escapes inside the quotes are kept as they are.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// Splits "type/subtype; a=b; c=d" into the lower-case type and the parameter named name.
std::optional<std::string> headerParameter(std::string_view value, std::string_view name) {
    // The search starts at the first semicolon, so the leading type is skipped and a value without
    // parameters gives nullopt. Each round handles the text between start and next. The first
    // parameter with a matching name wins.
    size_t start = value.find(';');
    while (start != std::string_view::npos) {
        const size_t next = value.find(';', start + 1);
        // In "a; b=c; d=e" the first round has start 1 and next 6, so it takes 4 characters from
        // index 2, " b=c", and trims them to "b=c". The last parameter has no semicolon after it,
        // and npos then means up to the end.
        std::string_view param = headerTrim(
            value.substr(start + 1, next == std::string_view::npos ? next : next - start - 1));
        const size_t eq = param.find('=');
        // A piece without "=" is passed over, which also covers the empty piece after a trailing
        // semicolon.
        if (eq != std::string_view::npos &&
            HTTPHeaderFields::namesEqual(headerTrim(param.substr(0, eq)), name))
            return unquote(param.substr(eq + 1));
        start = next;
    }
    return std::nullopt;
}

// A file name never leaves its folder: separators and leading dots become "_".
std::string safeFileName(std::string name) {
    // Both kinds of slash are replaced first, so the tests below see a single component.
    // "../../etc/passwd" becomes ".._.._etc_passwd" here and "_._.._etc_passwd" after the leading
    // dot is replaced.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    // These names cannot serve as a file: the dot forms mean the folder itself and its parent.
    if (name.empty() || name == "." || name == "..") return "Unknown";
    if (name.front() == '.') name.front() = '_';
    return name;
}

}  // namespace

NSURLResponse::NSURLResponse(NSURL url, std::string MIMEType, int64_t expectedContentLength,
                             std::optional<std::string> textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(MIMEType)),
      expectedContentLength_(expectedContentLength),
      textEncodingName_(std::move(textEncodingName)) {}

// url_ is not optional, so it needs some valid URL until initWithCoder replaces it; about:blank
// fills that place.
NSURLResponse::NSURLResponse() : url_(*NSURL::URLWithString("about:blank")) {}

std::string NSURLResponse::suggestedFilename() const {
    std::string last = url_.lastPathComponent();
    // A URL that ends at its host or root has no component to use as a name.
    if (last.empty() || last == "/") return "Unknown";
    return safeFileName(std::move(last));
}

// The base receives placeholders for type, length and charset. They can be derived only once
// headers_ has been initialized, which happens after the base is built, so the body of the
// constructor fills them in.
NSHTTPURLResponse::NSHTTPURLResponse(NSURL url, int64_t statusCode, std::string HTTPVersion,
                                     HTTPHeaderFields headerFields)
    : NSURLResponse(std::move(url), std::string(), NSURLResponseUnknownLength, std::nullopt),
      statusCode_(statusCode),
      httpVersion_(std::move(HTTPVersion)),
      headers_(std::move(headerFields)) {
    readHeaders();
}

// Must run after each change of headers_. It resets the three derived fields first, so a header
// that is absent or unusable leaves "unknown" and not an earlier value.
void NSHTTPURLResponse::readHeaders() {
    mimeType_.clear();
    textEncodingName_.reset();
    expectedContentLength_ = NSURLResponseUnknownLength;
    if (auto type = headers_.valueForField("Content-Type")) {
        std::string_view v = *type;
        // For "Text/HTML; charset=utf-8" this gives "text/html". Without a semicolon find returns
        // npos, and substr then takes the whole value.
        mimeType_ = lowercaseToken(headerTrim(v.substr(0, v.find(';'))));
        // An empty charset counts as none. The name keeps the letter case that the server sent.
        if (auto charset = headerParameter(v, "charset"); charset && !charset->empty())
            textEncodingName_ = std::move(charset);
    }
    // A body with a content encoding arrives decoded, so its announced length
    // (of the encoded bytes) says nothing about what the reader gets.
    const auto encoding = headers_.valueForField("Content-Encoding");
    // "identity" means that no encoding was applied, so the announced length still holds.
    const bool encoded =
        encoding && !encoding->empty() && !HTTPHeaderFields::namesEqual(*encoding, "identity");
    if (auto length = headers_.valueForField("Content-Length"); length && !encoded) {
        std::string_view v = headerTrim(*length);
        int64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole trimmed value must be one non-negative number that fits in 64 bits. "1024" is
        // taken; "12 bytes", "-5", an empty value and an overflowing number all leave the length
        // unknown.
        if (ec == std::errc() && end == v.data() + v.size() && n >= 0) expectedContentLength_ = n;
    }
}

std::string NSHTTPURLResponse::suggestedFilename() const {
    if (auto disposition = headers_.valueForField("Content-Disposition")) {
        // The server chooses this name, so it goes through the same cleaning as one taken from the
        // URL. A missing or empty filename falls back to the URL.
        if (auto name = headerParameter(*disposition, "filename"); name && !name->empty())
            return safeFileName(std::move(*name));
    }
    return NSURLResponse::suggestedFilename();
}

// Codes are matched exactly first and by their hundred afterwards, so 404 gives "not found" while
// 418, which has no case, gives "client error".
std::string NSHTTPURLResponse::localizedStringForStatusCode(int64_t statusCode) {
    switch (statusCode) {
        case 100:
            return "continue";
        case 101:
            return "switching protocols";
        case 200:
            return "no error";
        case 201:
            return "created";
        case 202:
            return "accepted";
        case 203:
            return "non-authoritative information";
        case 204:
            return "no content";
        case 205:
            return "reset content";
        case 206:
            return "partial content";
        case 300:
            return "multiple choices";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 303:
            return "see other";
        case 304:
            return "not modified";
        case 305:
            return "needs proxy";
        case 307:
            return "temporarily redirected";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 402:
            return "payment required";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 406:
            return "unacceptable";
        case 407:
            return "proxy authentication required";
        case 408:
            return "request timed out";
        case 409:
            return "conflict";
        case 410:
            return "no longer exists";
        case 411:
            return "length required";
        case 412:
            return "precondition failed";
        case 413:
            return "request too large";
        case 414:
            return "requested URL too long";
        case 415:
            return "unsupported media type";
        case 416:
            return "requested range not satisfiable";
        case 417:
            return "expectation failed";
        case 500:
            return "internal server error";
        case 501:
            return "unimplemented";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        case 505:
            return "unsupported version";
        default:
            break;
    }
    if (statusCode >= 100 && statusCode < 200) return "informational";
    if (statusCode >= 200 && statusCode < 300) return "success";
    if (statusCode >= 300 && statusCode < 400) return "redirected";
    if (statusCode >= 400 && statusCode < 500) return "client error";
    if (statusCode >= 500 && statusCode < 600) return "server error";
    // Codes outside 100 to 599 end here. The decoder accepts status codes up to 999, so a value
    // such as 700 can reach this line.
    return "server error";
}

// Being a static member gives these lambdas access to the protected constructor, and the friend
// declaration opens the private one of NSHTTPURLResponse.
const bool NSURLResponse::kArchiveClassesRegistered = [] {
    NSKeyedUnarchiver::setClass(
        "NSURLResponse", [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
            // Uses new directly because std::make_shared would construct the object from outside
            // the class, where this constructor is not accessible.
            auto response = std::shared_ptr<NSURLResponse>(new NSURLResponse());
            return response->initWithCoder(coder) ? response : nullptr;
        });
    NSKeyedUnarchiver::setClass(
        "NSHTTPURLResponse", [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
            auto response = std::shared_ptr<NSHTTPURLResponse>(new NSHTTPURLResponse());
            return response->initWithCoder(coder) ? response : nullptr;
        });
    return true;
}();

void NSURLResponse::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeString(url_.absoluteString(), "URL");
    coder.encodeString(mimeType_, "MIMEType");
    coder.encodeInt64(expectedContentLength_, "expectedContentLength");
    // The key is left out when there is no charset, and decoding turns the missing key back into
    // nullopt.
    if (textEncodingName_) coder.encodeString(*textEncodingName_, "textEncodingName");
}

bool NSURLResponse::initWithCoder(NSKeyedUnarchiver& coder) {
    auto url = NSURL::URLWithString(coder.decodeStringForKey("URL").value_or(""));
    if (!url) return false;
    url_ = *url;
    mimeType_ = coder.decodeStringForKey("MIMEType").value_or("");
    // Any value below -1 is raised to -1, the marker for an unknown length, so readers meet no
    // other negative length.
    expectedContentLength_ =
        std::max<int64_t>(coder.decodeInt64ForKey("expectedContentLength"), -1);
    textEncodingName_ = coder.decodeStringForKey("textEncodingName");
    return true;
}

// Does not call the base version: type, charset and length are left out because decoding derives
// them from the headers again.
void NSHTTPURLResponse::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeString(url_.absoluteString(), "URL");
    coder.encodeInt64(statusCode_, "statusCode");
    coder.encodeString(httpVersion_, "HTTPVersion");
    Value headers = Value::emptyDictionary();
    for (const auto& [name, value] : headers_) headers.set(name, value);
    coder.encodeObject(headers, "headers");
}

bool NSHTTPURLResponse::initWithCoder(NSKeyedUnarchiver& coder) {
    auto url = NSURL::URLWithString(coder.decodeStringForKey("URL").value_or(""));
    if (!url) return false;
    url_ = *url;
    statusCode_ = coder.decodeInt64ForKey("statusCode");
    // An HTTP status code has three digits, so anything else fails the decode.
    if (statusCode_ < 100 || statusCode_ > 999) return false;
    httpVersion_ = coder.decodeStringForKey("HTTPVersion").value_or("HTTP/1.1");
    headers_ = HTTPHeaderFields();
    // Entries whose value is not a string are dropped without failing the decode.
    if (auto headers = coder.decodeObjectForKey("headers"); headers && headers->isDictionary())
        for (const auto& [name, value] : headers->asDictionary())
            if (value.isString()) headers_.setValue(value.asString(), name);
    // Has to follow the loop above, since it reads the restored headers.
    readHeaders();
    return true;
}
