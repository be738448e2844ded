/*
 * Turns a web request into a page address, and the page's special links back into a response. The
 * navigation hook picks out close and data-transfer links and hands other addresses on to be
 * loaded. Values gather in resultResponseInfo_, which finishing copies into the response for the
 * delegate.
 */
#include "sdk/vozo/ui/VZSDKNormalWebViewController.h"

#include "sdk/vozo/VZSDKNormalWebRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"

VZSDKNormalWebViewController::VZSDKNormalWebViewController(
    std::shared_ptr<VZSDKNormalWebRequest> request)
    : VZSDKBasicWebViewController(std::move(request)) {}

std::optional<NSURLRequest> VZSDKNormalWebViewController::urlRequestFromVozovAVARequest(
    const std::shared_ptr<VZBaseRequest>& request, const Value::Dictionary*) {
    auto page = std::dynamic_pointer_cast<VZSDKNormalWebRequest>(request);
    if (!page) return std::nullopt;
    Value::Dictionary params;
    if (auto info = page->userInfo(); info && info->isDictionary()) params = info->asDictionary();
    const Value::Dictionary library = defaultPageParameters(page->app.get());
    // Library parameters are set last, so they win over a userInfo entry of the same name.
    for (const auto& [name, value] : library.entries()) params.set(name, value);
    auto address = VozovAVA::serializeURLString(page->url, params);
    auto url = address ? NSURL::URLWithString(*address) : std::nullopt;
    if (!url) return std::nullopt;
    return NSURLRequest(*url);
}

bool VZSDKNormalWebViewController::vzsdk_webViewShouldStartLoadWithRequest(
    VZSDKWebView& webView, const NSURLRequest& request, UIWebViewNavigationType) {
    const std::string address = request.URL() ? request.URL()->absoluteString() : std::string();
    const bool close = isCloseLink(address);
    if (close || isDataTransferLink(address)) {
        // Off the service host, or once the screen is leaving, the link is swallowed without its
        // values being read.
        if (!pageIsOnServiceHost() || isLeaving()) return false;
        // Stored before finishing, because the response is built from resultResponseInfo_ and must
        // include the close link's own values.
        didReceiveWithResponseInfo(linkQueryDictionary(address));
        if (close) didFinishAndPassDataToUser();
        return false;
    }
    return loadWithUserAgent(webView, request);
}

void VZSDKNormalWebViewController::setResultResponseInfo(const Value::Dictionary& info) {
    if (resultResponseInfo_ && *resultResponseInfo_ == info) return;
    Value::Dictionary merged = resultResponseInfo_.value_or(Value::Dictionary());
    for (const auto& [name, value] : info.entries()) merged.set(name, value);
    resultResponseInfo_ = std::move(merged);
}

void VZSDKNormalWebViewController::didFinishAndPassDataToUser() {
    auto response = VZSDKNormalWebResponse::response();
    if (resultResponseInfo_) response->setUserInfo(Value(*resultResponseInfo_));
    if (vozovavaRequest()) response->requestID = vozovavaRequest()->objectID();
    response->statusCode = statusCodeWithInfo(resultResponseInfo_.value_or(Value::Dictionary()));
    // The lambda holds its own references to delegate and response, so delivery does not depend on
    // this controller still being alive.
    dismissThen([delegate = delegate_, response] {
        if (delegate) delegate->didFinishBrowsingWithResultResponse(response);
    });
}
