/*
 * Builds the address of the login page from a request and then watches the page's navigations for
 * the one that brings the answer. Both steps cast the base request to VZAuthorizeRequest and step
 * aside when it is something else. A navigation is compared with the redirect URI first and parsed
 * for an answer only after it matches. An error or a token then becomes a response, which is
 * filled in and passed to dismissAndSend.
 */
#include "sdk/vozo/ui/VZSDKAuthorizeWebViewController.h"

#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZOAuthRedirect.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"

VZSDKAuthorizeWebViewController::VZSDKAuthorizeWebViewController(
    std::shared_ptr<VZAuthorizeRequest> request)
    : VZSDKBasicWebViewController(std::move(request)) {}

std::optional<NSURLRequest> VZSDKAuthorizeWebViewController::urlRequestFromVozovAVARequest(
    const std::shared_ptr<VZBaseRequest>& request, const Value::Dictionary*) {
    // A null request or one of another type leaves the cast null, and no page request is made.
    auto login = std::dynamic_pointer_cast<VZAuthorizeRequest>(request);
    if (!login) return std::nullopt;
    const VozovAVA3rdApp* app = login->app.get();
    Value::Dictionary params;
    params.set("response_type", "code");
    params.set("version", VozovAVA::getSDKVersion());
    // Values that are not set are left out of the query instead of being sent empty.
    if (app && app->appKey) params.set("client_id", *app->appKey);
    if (login->redirectURI) params.set("redirect_uri", *login->redirectURI);
    if (login->scope) params.set("scope", *login->scope);
    if (app && app->bundleID) params.set("packagename", *app->bundleID);
    params.set("key_hash", VozovAVA::hashKey());
    if (auto aid = VozovAVA::getVozoAid()) params.set("aid", *aid);
    auto address = VozovAVA::serializeURLString(
        VZSDKSettings::current().authorizePageHost + "/oauth2/authorize", params);
    auto url = address ? NSURL::URLWithString(*address) : std::nullopt;
    if (!url) return std::nullopt;
    return NSURLRequest(*url);
}

bool VZSDKAuthorizeWebViewController::isAtRedirectURI(std::string_view urlString,
                                                      std::string_view redirectURI) {
    // An empty redirect URI is a prefix of every address, so it is refused here; back() below also
    // relies on it not being empty.
    if (redirectURI.empty() || !urlString.starts_with(redirectURI)) return false;
    if (urlString.size() == redirectURI.size()) return true;
    // "https://app.example" must not let "https://app.example.evil.test" through.
    const char last = redirectURI.back();
    if (last == '/' || last == '?' || last == '#' || last == '&') return true;
    const char next = urlString[redirectURI.size()];
    return next == '/' || next == '?' || next == '#';
}

bool VZSDKAuthorizeWebViewController::vzsdk_webViewShouldStartLoadWithRequest(
    VZSDKWebView&, const NSURLRequest& request, UIWebViewNavigationType) {
    auto login = std::dynamic_pointer_cast<VZAuthorizeRequest>(vozovavaRequest());
    // A request without a URL gives an empty address, which matches no redirect URI and so loads.
    const std::string address = request.URL() ? request.URL()->absoluteString() : std::string();
    if (!login || !login->redirectURI || !isAtRedirectURI(address, *login->redirectURI))
        return true;
    const VZOAuthRedirect answer = VZOAuthRedirect::read(address);
    switch (answer.kind) {
        case VZOAuthRedirect::Kind::Error:
            authorizeDidFinishWithResponseCode(VZResponseStatusCodeAuthDeny, answer.info);
            return false;
        case VZOAuthRedirect::Kind::Token:
            authorizeDidFinishWithResponseCode(VZResponseStatusCodeSuccess, answer.info);
            return false;
        case VZOAuthRedirect::Kind::None:
            return true;
    }
    return true;
}

void VZSDKAuthorizeWebViewController::authorizeDidFinishWithResponseCode(
    int64_t code, const Value::Dictionary& info) {
    std::shared_ptr<VZAuthorizeResponse> response = code == VZResponseStatusCodeSuccess
                                                        ? authorizeResponseWithInfo(info)
                                                        : VZAuthorizeResponse::response();
    response->statusCode = code;
    // The pairs go along with either kind of response, and the response is complete before
    // dismissAndSend takes it.
    response->setUserInfo(Value(info));
    if (vozovavaRequest()) response->requestID = vozovavaRequest()->objectID();
    dismissAndSend(response);
}
