#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/urlloading/NSURLConnection.h"
#include "sdk/vozo/VZHttpParams.h"
#include "sdk/vozo/json/VZSDKJNObject.h"

class NSMutableURLRequest;
class NSOperationQueue;
class NSURL;
class NSURLResponse;
class VZHttpRequest;

// What a request of the delegate form tells its delegate. Every operation is optional;
// the first argument is always the request. Calls arrive on the run loop of the thread
// that started the request.
class VZHttpRequestDelegate {
public:
    virtual ~VZHttpRequestDelegate() = default;
    // The reply's head arrived.
    virtual void requestDidReceiveResponse(
        const std::shared_ptr<VZHttpRequest>& /*request*/,
        const std::shared_ptr<const NSURLResponse>& /*response*/) {}
    // The transfer failed; the platform's error as it came.
    virtual void requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& /*request*/,
                                         const NSError& /*error*/) {}
    // The reply is complete, as UTF-8 text (none when its bytes are not UTF-8). Sent
    // right after requestDidFinishLoadingWithDataResult.
    virtual void requestDidFinishLoadingWithResult(
        const std::shared_ptr<VZHttpRequest>& /*request*/,
        const std::optional<std::string>& /*result*/) {}
    // The reply is complete: its bytes.
    virtual void requestDidFinishLoadingWithDataResult(
        const std::shared_ptr<VZHttpRequest>& /*request*/, const Data& /*result*/) {}
    // Never sent by VZHttpRequest, which follows redirects itself; for delegates that
    // drive a request of their own that stops at a redirect.
    virtual void requestDidReciveRedirectResponseWithURI(
        const std::shared_ptr<VZHttpRequest>& /*request*/, const NSURL& /*uri*/) {}
};

// The Vozo library's one HTTP client. A request is made from a base URL, a method and
// parameters, with either a delegate and a tag or a completion handler and an operation
// queue; the factories sign the parameters (VZSDKSignature) and start the transfer at
// once.
//
// Wire form:
// - Every text parameter goes into the URL query (after "&" when the base URL has a
//   query, else "?", which stays even with no parameters), the value percent-escaped
//   in UTF-8 with upper-case digits (also "!*'();:@&=+$,/?%#[]"), the name as it is.
//   File parameters (bytes or a picture) never go into the query.
// - Only the method "POST" (exactly; "post" is taken as "POST", "Post" is sent as it
//   is) carries a body: "--B" CRLF, then per text parameter a form-data part followed
//   by "--B" CRLF. With files, each file part (a picture as PNG) comes after its own
//   "--B" line, the body ends with the closing delimiter, and the request says
//   "multipart/form-data; boundary=B"; without files it ends after the last "--B"
//   CRLF and carries no Content-Type of its own.
// - 180 s time-out, no cached reply; redirects are followed.
//
// Delegate form: the transfer's connection keeps the request alive until the end or
// failure; the delegate (held weakly) hears requestDidReceiveResponse, then either
// requestDidFailWithError or the two finishing calls (bytes, then text). Every head
// and every failure clears the guest "SUB" cookie.
// Handler form: the completion runs once on the given queue (the main queue when none)
// with the reply decoded by the library's JSON decoder (nil when it is not JSON); a
// reply dictionary holding "error" becomes an error of that domain, with "error_code"
// as its code (0 when absent) and the reply's entries as its user info, and a nil
// result.
//
// The guest form stores a "SUB" cookie holding the token for the service's cookie
// domain (Secure and HttpOnly) instead of sending "access_token"; a form with a token
// that is not a guest clears such cookies first and sends "access_token" (empty for
// none), which also signs the request.
//
// Subclasses change the wire form through the protected hooks and make instances of
// their own class with their own factories (the ones here always make VZHttpRequest).
//
// Thread: make and use a request on one thread with a run loop (the main thread in the
// library). Nothing here logs a token, a parameter value or a cookie.
class VZHttpRequest : public NSURLConnectionDelegate,
                      public std::enable_shared_from_this<VZHttpRequest> {
public:
    using CompletionHandler =
        std::function<void(const std::shared_ptr<VZHttpRequest>& request,
                           const VZSDKJNObject& result, const std::optional<NSError>& error)>;

    static constexpr const char* kBoundary = "293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";
    static constexpr NSTimeInterval kTimeoutInterval = 180;
    static constexpr const char* kSubCookieName = "SUB";

    // ---- Factories: each signs the parameters and returns the started request.
    static std::shared_ptr<VZHttpRequest> requestWithURL(
        std::string url, std::string httpMethod, const VZHttpParams& params,
        std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag);
    static std::shared_ptr<VZHttpRequest> requestWithURL(std::string url, std::string httpMethod,
                                                         const VZHttpParams& params,
                                                         std::shared_ptr<NSOperationQueue> queue,
                                                         CompletionHandler handler);
    // With a token (none counts as ""): a guest stores the "SUB" cookie and sends no
    // token; otherwise the "SUB" cookies go and "access_token" is set.
    static std::shared_ptr<VZHttpRequest> requestWithAccessToken(
        const std::optional<std::string>& accessToken, std::string url, std::string httpMethod,
        const VZHttpParams& params, std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag,
        bool isGuest = false);
    static std::shared_ptr<VZHttpRequest> requestWithAccessToken(
        const std::optional<std::string>& accessToken, std::string url, std::string httpMethod,
        const VZHttpParams& params, std::shared_ptr<NSOperationQueue> queue,
        CompletionHandler handler, bool isGuest = false);

    // The full URL text of a request (the wire form above); logs "can not use GET to
    // upload a file" when a GET holds a file.
    static std::string serializeURL(std::string_view url, const VZHttpParams& params,
                                    std::string_view httpMethod);
    // Deletes every "SUB" cookie of the service's cookie domain.
    static void cleanSubCookies();
    // Appends the text's bytes to the body.
    static void appendUTF8Body(Data& body, std::string_view text);

    // ---- Initialisers: store the values (the method normalised) and start the
    // transfer. They do not sign. Call once, on a request made with make_shared.
    void initWithURL(std::string url, std::string httpMethod, VZHttpParams params,
                     std::weak_ptr<VZHttpRequestDelegate> delegate, std::string tag);
    void initWithURL(std::string url, std::string httpMethod, VZHttpParams params,
                     std::shared_ptr<NSOperationQueue> queue, CompletionHandler handler);

    // Builds and starts the transfer of the delegate form.
    void connect();
    // Builds the transfer and sends it once, completing on the queue.
    void connectOnQueue(std::shared_ptr<NSOperationQueue> queue, CompletionHandler handler);
    // Drops the reply gathered so far and cancels the transfer; the delegate hears
    // nothing more.
    void disconnect();

    const std::string& url() const { return url_; }
    const std::string& httpMethod() const { return httpMethod_; }
    const VZHttpParams& params() const { return params_; }
    std::shared_ptr<VZHttpRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VZHttpRequestDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

    ~VZHttpRequest() override;

protected:
    // The URL text of this request: serializeURL of the request's class.
    virtual std::string classSerializeURL(std::string_view url, const VZHttpParams& params,
                                          std::string_view httpMethod) const {
        return serializeURL(url, params, httpMethod);
    }
    // The POST body; *hasRawData tells whether it holds files (and so is multipart).
    virtual Data postBodyHasRawData(bool* hasRawData) const;
    // Called with the built request just before it starts; adds nothing here.
    virtual void setHttpHeaderForRequest(NSMutableURLRequest& /*request*/) {}
    // Sends requestDidFailWithError.
    void failedWithError(const NSError& error);
    // Sends the finishing calls: the bytes, then the text.
    void handleResponseData(const Data& data);

private:
    // The platform request of the transfer (wire form above, then the header hook).
    NSMutableURLRequest buildURLRequest();
    void dropConnection();

    // NSURLConnectionDelegate.
    void connectionDidReceiveResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<const NSURLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const Data& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const NSError& error) override;

    std::string url_;
    std::string httpMethod_;
    VZHttpParams params_;
    std::weak_ptr<VZHttpRequestDelegate> delegate_;
    std::string tag_;
    std::shared_ptr<NSURLConnection> connection_;
    std::optional<Data> responseData_;
};
