/*
 * Builds the address of the invitation page, loads it in the web screen and turns the way the user
 * leaves it into a response. The parameters choose the page, so startWebViewRequest collects them
 * first and reads the case from them. Later loads pass through
 * vzsdk_webViewShouldStartLoadWithRequest, where the close link leads to
 * appReconmendDidFinishWithResponseInfo; that ending and the close button both finish in
 * dismissAndSend.
 */
#include "sdk/vozo/ui/VZSDKAppRecommendWebViewController.h"

#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"

VZSDKAppRecommendWebViewController::VZSDKAppRecommendWebViewController(
    std::shared_ptr<VZSDKAppRecommendRequest> request)
    : VZSDKBasicWebViewController(std::move(request)) {}

Value::Dictionary VZSDKAppRecommendWebViewController::defaultParaDictsForRequest() {
    auto app = VozovAVA3rdApp::currentApp();
    Value::Dictionary params = defaultPageParameters(app.get());
    // A request of another type, or none, leaves just the app's own parameters.
    auto request = std::dynamic_pointer_cast<VZSDKAppRecommendRequest>(vozovavaRequest());
    if (!request) return params;
    if (request->access_token) params.set("access_token", *request->access_token);
    if (!request->uids.empty()) {
        std::string joined;
        // Users "a" and "b" give "a,b". With no users the key stays out, which startWebViewRequest
        // relies on to pick the page.
        for (const auto& uid : request->uids) joined += (joined.empty() ? "" : ",") + uid;
        params.set("uids", joined);
    }
    return params;
}

void VZSDKAppRecommendWebViewController::startWebViewRequest() {
    const Value::Dictionary params = defaultParaDictsForRequest();
    const bool invite = params.contains("uids");
    setNavigationBarTitle(invite ? "邀请好友" : "应用请求");
    const std::string page = VZSDKSettings::current().invitationHost +
                             (invite ? "/invitation/appinfo.php?" : "/invitation/app.php?");
    auto address = VozovAVA::serializeURLString(page, params);
    // An address that can't be built or parsed loads nothing.
    if (auto url = address ? NSURL::URLWithString(*address) : std::nullopt)
        webView()->loadRequest(NSURLRequest(*url));
}

void VZSDKAppRecommendWebViewController::closeBtnClicked() {
    auto response = VZSDKAppRecommendResponse::response();
    response->statusCode = VZResponseStatusCodeUserCancel;
    dismissAndSend(response);
}

bool VZSDKAppRecommendWebViewController::vzsdk_webViewShouldStartLoadWithRequest(
    VZSDKWebView& webView, const NSURLRequest& request, UIWebViewNavigationType) {
    const std::string address = request.URL() ? request.URL()->absoluteString() : std::string();
    // The close link is not loaded on any page, but its values count only when the page is on the
    // service's host.
    if (isCloseLink(address)) {
        if (pageIsOnServiceHost())
            appReconmendDidFinishWithResponseInfo(linkQueryDictionary(address));
        return false;
    }
    if (isDataTransferLink(address)) return false;  // no meaning here; never loaded
    return loadWithUserAgent(webView, request);
}

void VZSDKAppRecommendWebViewController::appReconmendDidFinishWithResponseInfo(
    const Value::Dictionary& info) {
    auto response = VZSDKAppRecommendResponse::response();
    response->setUserInfo(Value(info));
    if (vozovavaRequest()) response->requestID = vozovavaRequest()->objectID();
    response->authResponse = authorizeResponseWithInfo(info);
    response->statusCode = statusCodeWithInfo(info);
    dismissAndSend(response);
}
