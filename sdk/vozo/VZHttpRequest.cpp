/*
 * Turns a URL, a method and parameters into one signed transfer and reports the outcome to a
 * delegate or a completion handler. The token factories first settle the cookie or "access_token",
 * then pass on to requestWithURL, which signs the parameters, and initWithURL, which stores them
 * and starts the transfer. Both forms share buildURLRequest for query, body and headers. They part
 * afterwards: the delegate form gathers bytes in responseData_ through the connection callbacks,
 * while the handler form gets the whole reply at once and decodes it as JSON.
 */
#include "sdk/vozo/VZHttpRequest.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSHTTPCookie.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLResponse.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSDKSignature.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"

namespace {

// "post" and "get" in upper case; any other spelling stays as it is.
std::string vzHttpNormalisedMethod(std::string method) {
    // Later checks compare with "POST" and "GET" exactly, so the spelling settled here decides
    // whether buildURLRequest attaches a body.
    if (method == "post") return "POST";
    if (method == "get") return "GET";
    return method;
}

// The service's "SUB" cookie holding the token: for every host of its domain, sent over
// https only and never shown to pages' scripts.
std::shared_ptr<const NSHTTPCookie> vzHttpGuestCookie(const std::string& token) {
    // Name and domain are the pair cleanSubCookies() matches on; change them here and there
    // together, or stored guest cookies outlive the cleaning.
    Value properties = Value::dictionary({
        {NSHTTPCookieName, VZHttpRequest::kSubCookieName},
        {NSHTTPCookieValue, token},
        {NSHTTPCookieDomain, VZSDKSettings::current().cookieDomain},
        {NSHTTPCookiePath, "/"},
        {NSHTTPCookieVersion, "0"},
        {NSHTTPCookieSecure, "TRUE"},
        {NSHTTPCookieHTTPOnly, "TRUE"},
    });
    return NSHTTPCookie::cookieWithProperties(properties);
}

// The parameters of a token request: the guest cookie stored, or "access_token" set.
VZHttpParams vzHttpTokenParams(const std::optional<std::string>& accessToken,
                               const VZHttpParams& params, bool isGuest) {
    // A missing token counts as empty text, so the cookie or the parameter is still made. Work
    // goes on in a copy because the caller's parameters are const and stay as they were.
    const std::string token = accessToken.value_or("");
    VZHttpParams copy = params;
    if (isGuest) {
        // Without a cookie the request still goes out, with only a log line to tell that the guest
        // token is not stored.
        if (auto cookie = vzHttpGuestCookie(token))
            NSHTTPCookieStorage::sharedHTTPCookieStorage().setCookie(cookie);
        else
            NSLog("VZHttpRequest: the guest token can not be kept as a cookie");
    } else {
        // Cookies go first, so that a guest token left from an earlier request does not travel
        // beside this "access_token".
        VZHttpRequest::cleanSubCookies();
        copy.set("access_token", token);
    }
    return copy;
}

// The service's error object of a reply, as an error: its "error" text as the domain,
// "error_code" as the code (read as integerValue reads it, also from text), the reply's
// entries as the user info.
std::optional<NSError> vzHttpServiceError(const VZSDKJNObject& reply) {
    // A nil result, as from a reply that is not JSON, stops here, and so does an array: only a
    // dictionary with "error" counts as a service error. For example {"error": "expired",
    // "error_code": "42"} gives domain "expired", code 42 and both entries as user info.
    if (!reply.isDictionary()) return std::nullopt;
    const VZSDKJNObject domain = reply.objectForKey("error");
    if (domain.isNil()) return std::nullopt;
    const Value contents = reply.toValue();
    const VZSDKJNObject code = reply.objectForKey("error_code");
    // An "error" that is not text is still reported, with the text form of its value as the
    // domain.
    NSError error(
        domain.isString() ? std::string(domain.stringValue()) : domain.toValue().stringValue(),
        code.isString() ? NSString::longLongValue(code.stringValue()) : code.longLongValue());
    if (contents.isDictionary())
        for (const auto& [key, value] : contents.asDictionary()) error.setObject(key, value);
    return error;
}

}  // namespace

std::shared_ptr<VZHttpRequest> VZHttpRequest::requestWithURL(
    std::string url, std::string httpMethod, const VZHttpParams& params,
    std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag) {
    // Signing comes before the parameters are stored, because query and body are both built from
    // the stored set and must carry the signature. Calling initWithURL directly skips this step.
    VZHttpParams signedParams = VZSDKSignature::signedParams(params);
    auto request = std::make_shared<VZHttpRequest>();
    request->initWithURL(std::move(url), std::move(httpMethod), std::move(signedParams),
                         std::move(delegate), std::move(tag));
    return request;
}

std::shared_ptr<VZHttpRequest> VZHttpRequest::requestWithURL(
    std::string url, std::string httpMethod, const VZHttpParams& params,
    std::shared_ptr<NSOperationQueue> queue, CompletionHandler handler) {
    VZHttpParams signedParams = VZSDKSignature::signedParams(params);
    auto request = std::make_shared<VZHttpRequest>();
    request->initWithURL(std::move(url), std::move(httpMethod), std::move(signedParams),
                         std::move(queue), std::move(handler));
    return request;
}

std::shared_ptr<VZHttpRequest> VZHttpRequest::requestWithAccessToken(
    const std::optional<std::string>& accessToken, std::string url, std::string httpMethod,
    const VZHttpParams& params, std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag,
    bool isGuest) {
    // The parameter helper runs while the arguments are evaluated, so the cookie store is already
    // changed when the transfer starts and "access_token" is already present when requestWithURL
    // signs.
    return requestWithURL(std::move(url), std::move(httpMethod),
                          vzHttpTokenParams(accessToken, params, isGuest), std::move(delegate),
                          std::move(tag));
}

std::shared_ptr<VZHttpRequest> VZHttpRequest::requestWithAccessToken(
    const std::optional<std::string>& accessToken, std::string url, std::string httpMethod,
    const VZHttpParams& params, std::shared_ptr<NSOperationQueue> queue, CompletionHandler handler,
    bool isGuest) {
    return requestWithURL(std::move(url), std::move(httpMethod),
                          vzHttpTokenParams(accessToken, params, isGuest), std::move(queue),
                          std::move(handler));
}

std::string VZHttpRequest::serializeURL(std::string_view url, const VZHttpParams& params,
                                        std::string_view httpMethod) {
    std::string pairs;
    // With "path?a=1" and the text parameter b = "x y", the result is "path?a=1&b=x%20y"; with
    // plain "path" it is "path?b=x%20y".
    for (const auto& [name, value] : params.entries()) {
        if (VZHttpParams::isFile(value)) {
            // A file in a GET is only logged and left out; the request itself goes ahead without
            // it.
            if (httpMethod == "GET") NSLog("can not use GET to upload a file");
            continue;
        }
        // Testing the gathered text rather than a position keeps a skipped file from leaving a
        // stray "&".
        if (!pairs.empty()) pairs += '&';
        pairs += name + "=" +
                 CFURL::createStringByAddingPercentEscapes(std::get<std::string>(value), "",
                                                           "!*'();:@&=+$,/?%#[]");
    }
    const char* joiner = url.find('?') != std::string_view::npos ? "&" : "?";
    return std::string(url) + joiner + pairs;
}

void VZHttpRequest::cleanSubCookies() {
    // The store is shared with other users of the process, so domain and name must both match
    // before a cookie is deleted.
    auto& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    const std::string domain = VZSDKSettings::current().cookieDomain;
    for (const auto& cookie : storage.cookies())
        if (cookie->domain() == domain && cookie->name() == kSubCookieName)
            storage.deleteCookie(cookie);
}

void VZHttpRequest::appendUTF8Body(Data& body, std::string_view text) {
    body.appendBytes(text.data(), text.size());
}

void VZHttpRequest::initWithURL(std::string url, std::string httpMethod, VZHttpParams params,
                                std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag) {
    // Every field is set before connect(), which builds the request from them and starts a
    // transfer whose callbacks read delegate_.
    url_ = std::move(url);
    httpMethod_ = vzHttpNormalisedMethod(std::move(httpMethod));
    params_ = std::move(params);
    delegate_ = std::move(delegate);
    tag_ = std::move(tag);
    connect();
}

void VZHttpRequest::initWithURL(std::string url, std::string httpMethod, VZHttpParams params,
                                std::shared_ptr<NSOperationQueue> queue,
                                CompletionHandler handler) {
    // delegate_ and tag_ stay empty in this form; the outcome goes to the handler alone.
    url_ = std::move(url);
    httpMethod_ = vzHttpNormalisedMethod(std::move(httpMethod));
    params_ = std::move(params);
    connectOnQueue(std::move(queue), std::move(handler));
}

VZHttpRequest::~VZHttpRequest() {
    if (connection_) connection_->cancel();
}

// The body, B the boundary:
//   "--B" CRLF
//   per text parameter: Content-Disposition: form-data; name="n" CRLF CRLF value CRLF "--B" CRLF
//   per file: Content-Disposition: form-data; name="n"; filename="file" CRLF
//             Content-Type and Content-Transfer-Encoding CRLF CRLF bytes, then
//             CRLF "--B" CRLF before the next file, or CRLF "--B--" CRLF after the last.
// One file gives the service's long-standing body byte for byte; several stay inside
// one well-formed multipart body.
Data VZHttpRequest::postBodyHasRawData(bool* hasRawData) const {
    Data body;
    const std::string delimiter = NSString::format("--%s\r\n", kBoundary);
    appendUTF8Body(body, delimiter);
    // Files are set aside and written after all text parts, whatever their order among the
    // parameters. Each text part ends with a delimiter line that opens whatever follows, so the
    // first file needs none of its own.
    std::vector<const VZHttpParams::Entry*> files;
    for (const auto& entry : params_.entries()) {
        if (VZHttpParams::isFile(entry.second)) {
            files.push_back(&entry);
            continue;
        }
        appendUTF8Body(body, "Content-Disposition: form-data; name=\"" + entry.first +
                                 "\"\r\n\r\n" + std::get<std::string>(entry.second) + "\r\n");
        appendUTF8Body(body, delimiter);
    }
    if (hasRawData) *hasRawData = !files.empty();
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& [name, value] = *files[i];
        // The opening delimiter, or the one after the last text part, already introduces file 0.
        // For files f and g the body runs: delimiter, f, CRLF, delimiter, g, CRLF, closing
        // delimiter.
        if (i > 0) appendUTF8Body(body, "\r\n" + delimiter);
        appendUTF8Body(
            body, "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"file\"\r\n");
        if (const auto* image = std::get_if<std::shared_ptr<UIImage>>(&value)) {
            appendUTF8Body(body,
                           "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n");
            // A null picture, or one that yields no PNG, leaves a part with headers and no bytes,
            // so the multipart structure still holds.
            if (*image)
                if (auto png = (*image)->PNGRepresentation()) body.appendData(*png);
        } else {
            appendUTF8Body(
                body, "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n");
            body.appendData(std::get<Data>(value));
        }
    }
    if (!files.empty()) appendUTF8Body(body, NSString::format("\r\n--%s--\r\n", kBoundary));
    return body;
}

NSMutableURLRequest VZHttpRequest::buildURLRequest() {
    NSMutableURLRequest request(NSURL::URLWithString(classSerializeURL(url_, params_, httpMethod_)),
                                NSURLRequestReloadIgnoringLocalCacheData, kTimeoutInterval);
    request.setHTTPMethod(httpMethod_);
    // Text parameters of a POST travel twice, in the query built above and in this body.
    if (httpMethod_ == "POST") {
        bool hasRawData = false;
        request.setHTTPBody(postBodyHasRawData(&hasRawData));
        if (hasRawData)
            request.setValue(NSString::format("multipart/form-data; boundary=%s", kBoundary),
                             "Content-Type");
    }
    // The hook runs last, so a subclass sees the finished request and can override the method,
    // body or Content-Type set here.
    setHttpHeaderForRequest(request);
    return request;
}

void VZHttpRequest::connect() {
    const NSMutableURLRequest request = buildURLRequest();
    // shared_from_this() needs a shared_ptr that already owns the request, which is why this
    // cannot run from a constructor.
    connection_ = NSURLConnection::connectionWithRequest(request, shared_from_this());
}

void VZHttpRequest::connectOnQueue(std::shared_ptr<NSOperationQueue> queue,
                                   CompletionHandler handler) {
    const NSMutableURLRequest request = buildURLRequest();
    // The pending completion keeps the request alive until it has run.
    NSURLConnection::sendAsynchronousRequest(
        request, std::move(queue),
        [self = shared_from_this(), handler = std::move(handler)](
            std::shared_ptr<const NSURLResponse>, std::optional<Data> data,
            std::optional<NSError> error) {
            // Decoding comes before the error choice: a service error found in the reply takes
            // precedence over the transfer's own error, and the handler then gets a nil result.
            const VZSDKJNObject result =
                data ? vozovava_objectFromVZSDKJSONData(*data) : VZSDKJNObject();
            if (!handler) return;
            if (auto serviceError = vzHttpServiceError(result))
                handler(self, VZSDKJNObject(), serviceError);
            else
                handler(self, result, error);
        });
}

void VZHttpRequest::disconnect() {
    responseData_.reset();
    dropConnection();
}

void VZHttpRequest::dropConnection() {
    // Moving the pointer out empties connection_ before cancel() runs, so a repeated call finds
    // nothing to do.
    if (auto connection = std::move(connection_)) connection->cancel();
}

void VZHttpRequest::failedWithError(const NSError& error) {
    if (auto delegate = delegate_.lock())
        delegate->requestDidFailWithError(shared_from_this(), error);
}

void VZHttpRequest::handleResponseData(const Data& data) {
    // The delegate is locked once for both calls, so it stays alive from the bytes to the text
    // even if its owner lets go in between. With no delegate left, the reply is dropped.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    auto self = shared_from_this();
    delegate->requestDidFinishLoadingWithDataResult(self, data);
    delegate->requestDidFinishLoadingWithResult(self,
                                                NSString::initWithData(data, NSUTF8StringEncoding));
}

void VZHttpRequest::connectionDidReceiveResponse(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<const NSURLResponse>& response) {
    cleanSubCookies();
    // A new head starts with an empty buffer, discarding bytes gathered under an earlier one.
    responseData_.emplace();
    if (auto delegate = delegate_.lock())
        delegate->requestDidReceiveResponse(shared_from_this(), response);
}

void VZHttpRequest::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                             const Data& data) {
    if (!responseData_) responseData_.emplace();
    responseData_->appendData(data);
}

void VZHttpRequest::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) {
    auto self = shared_from_this();  // the delegate may drop the last other reference
    // Moving the bytes out leaves the optional engaged, hence the reset that follows. Buffer and
    // connection are both cleared before the delegate is told; if it calls connect() from its
    // callback, a later dropConnection() here would cancel the new transfer.
    const Data data = responseData_ ? std::move(*responseData_) : Data();
    responseData_.reset();
    dropConnection();
    handleResponseData(data);
}

void VZHttpRequest::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                               const NSError& error) {
    // Dropping the connection may release the last other owner, and failedWithError still needs
    // the request. As on success, the state is cleared before the delegate hears of it.
    auto self = shared_from_this();
    cleanSubCookies();
    responseData_.reset();
    dropConnection();
    failedWithError(error);
}
