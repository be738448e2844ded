/*
 * Carries out a share request through the service's web page. A message with an image is uploaded
 * first, and the reply's picture information becomes a parameter of the page; other messages open
 * the page at once. The page ends the share by navigating to the close link, whose query becomes
 * the response. A failed upload ends the screen too, with an error response. Both endings go
 * through the base's dismissAndSend, so whichever ending comes first, a tap on the close button
 * included, is the one the application hears.
 */
#include "sdk/vozo/ui/VZSDKComposerWebViewController.h"

#include "platform/graphics/UIImage.h"
#include "sdk/vozo/NSData+VZSDKBase64.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/ui/UIImage+VZSDKResize.h"
#include "sdk/vozo/ui/VZComposerHttpRequest.h"

namespace {

// Null for a null request and for one of another type, so callers test the result before using it.
std::shared_ptr<VZSendMessageToVozoRequest> composerShareOf(
    const std::shared_ptr<VZBaseRequest>& r) {
    return std::dynamic_pointer_cast<VZSendMessageToVozoRequest>(r);
}

// The error's user info as the response carries it: its texts and numbers (what a
// keyed archive can hold); other entries are left out.
Value composerUserInfoOf(const NSError& error) {
    Value::Dictionary info;
    // any_cast matches the exact stored type, which is why int and int64_t each have their own
    // branch: an int entry would not be found by the int64_t one. A null C string is stored as
    // empty text.
    for (const auto& [key, any] : error.userInfo) {
        if (const auto* text = std::any_cast<std::string>(&any))
            info.set(key, *text);
        else if (const auto* chars = std::any_cast<const char*>(&any))
            info.set(key, std::string(*chars ? *chars : ""));
        else if (const auto* number = std::any_cast<int64_t>(&any))
            info.set(key, *number);
        else if (const auto* small = std::any_cast<int>(&any))
            info.set(key, *small);
        else if (const auto* real = std::any_cast<double>(&any))
            info.set(key, *real);
    }
    return Value(std::move(info));
}

}  // namespace

VZSDKComposerWebViewController::VZSDKComposerWebViewController(
    std::shared_ptr<VZSendMessageToVozoRequest> request)
    : VZSDKBasicWebViewController(std::move(request)) {}

// The base call has already started the upload or the page load when the title is set. The title
// replaces the base's default, and also one set before the view loaded.
void VZSDKComposerWebViewController::viewDidLoad() {
    VZSDKBasicWebViewController::viewDidLoad();
    setNavigationBarTitle("Vozo分享");
}

// Used for both the upload and the page, so the service gets the same description of the share in
// each. The app comes from the share itself, else from its authorization request, else there is
// none. The raw pointer is good while share is held.
Value::Dictionary VZSDKComposerWebViewController::defaultParaDictsForRequest() {
    auto share = composerShareOf(vozovavaRequest());
    const VozovAVA3rdApp* app = nullptr;
    if (share)
        app = share->app           ? share->app.get()
              : share->authRequest ? share->authRequest->app.get()
                                   : nullptr;
    Value::Dictionary params = defaultPageParameters(app);
    if (share && share->access_token) params.set("access_token", *share->access_token);
    if (share && share->message && share->message->text) params.set("title", *share->message->text);
    return params;
}

// In the image case nothing is loaded into the web view yet; requestDidFinishLoadingWithResult
// opens the page once the upload has been answered.
void VZSDKComposerWebViewController::startWebViewRequest() {
    auto share = composerShareOf(vozovavaRequest());
    if (share && share->message && share->message->imageObject)
        postImageToServer();
    else
        loadComposerPage(defaultParaDictsForRequest());
}

// Loads nothing when the address cannot be built or parsed.
void VZSDKComposerWebViewController::loadComposerPage(Value::Dictionary params) {
    auto address = VozovAVA::serializeURLString(
        VZSDKSettings::current().shareHost + "/share/mobilesdk.php", params);
    if (auto url = address ? NSURL::URLWithString(*address) : std::nullopt)
        webView()->loadRequest(NSURLRequest(*url));
}

// The image is scaled down before it is encoded as JPEG at quality 0.9. None when either step
// gives nothing.
std::optional<Data> VZSDKComposerWebViewController::compressImage(const UIImage& image) {
    auto reduced = vzsdk_resizedImageWithCompressionLevelHighResolution(image);
    return reduced ? reduced->JPEGRepresentation(0.9) : std::nullopt;
}

void VZSDKComposerWebViewController::postImageToServer() {
    VZHttpParams params;
    const Value::Dictionary page = defaultParaDictsForRequest();
    // The upload form carries text, so page parameters that are numbers are converted here.
    for (const auto& [name, value] : page.entries()) params.set(name, value.stringValue());
    auto share = composerShareOf(vozovavaRequest());
    if (share && share->message && share->message->imageObject) {
        auto image = share->message->imageObject->image();
        auto jpeg = image ? compressImage(*image) : std::nullopt;
        // If the image cannot be read or encoded, the upload still goes out without "img", and the
        // service's reply decides what follows.
        if (jpeg) params.set("img", vzsdk_base64EncodedString(*jpeg));
    }
    // The request keeps itself alive while it runs; the screen hears it weakly.
    VZComposerHttpRequest::requestWithURL(
        VZSDKSettings::current().shareHost + "/share/mobilesdk_uppic.php", "POST", params,
        sharedFromThis<VZSDKComposerWebViewController>(), kUploadTag);
}

// The reply {"data":"abc"} opens the page with picinfo=abc added to the usual parameters. An empty
// reply, one that is not a JSON dictionary, or one whose "data" is missing or not a string ends in
// uploadFailed without user info.
void VZSDKComposerWebViewController::requestDidFinishLoadingWithResult(
    const std::shared_ptr<VZHttpRequest>&, const std::optional<std::string>& result) {
    const VZSDKJNObject reply = vozovava_objectFromVZSDKJSONString(result.value_or(""));
    if (reply.isDictionary()) {
        const VZSDKJNObject data = reply.dictionary()->objectForKey("data");
        if (data.isString()) {
            Value::Dictionary params = defaultParaDictsForRequest();
            params.set("picinfo", std::string(data.stringValue()));
            loadComposerPage(std::move(params));
            return;
        }
    }
    uploadFailed(std::nullopt);
}

void VZSDKComposerWebViewController::requestDidFailWithError(const std::shared_ptr<VZHttpRequest>&,
                                                             const NSError& error) {
    uploadFailed(composerUserInfoOf(error));
}

// The request's objectID goes back as requestID so that the application can match the answer to
// its request. If the screen is already leaving, dismissAndSend drops this response.
void VZSDKComposerWebViewController::uploadFailed(std::optional<Value> userInfo) {
    auto response = VZSendMessageToVozoResponse::response();
    response->statusCode = VZResponseStatusCodeWebOperationFailed;
    if (vozovavaRequest()) response->requestID = vozovavaRequest()->objectID();
    response->setUserInfo(std::move(userInfo));
    dismissAndSend(response);
}

bool VZSDKComposerWebViewController::vzsdk_webViewShouldStartLoadWithRequest(
    VZSDKWebView& webView, const NSURLRequest& request, UIWebViewNavigationType) {
    const std::string address = request.URL() ? request.URL()->absoluteString() : std::string();
    if (isCloseLink(address)) {
        // A close link from a page on another host has no effect, but it is still refused below
        // like the rest.
        if (pageIsOnServiceHost()) shardDidFinishWithResponseInfo(linkQueryDictionary(address));
        return false;
    }
    if (isDataTransferLink(address)) return false;  // no meaning here; never loaded
    return loadWithUserAgent(webView, request);
}

// For the query "code=0&uid=7" the status is success and the login's userID is "7". authResponse
// is attached even when the page sent no login; its userID and tokens are then empty. The whole
// query is also passed on as user info.
void VZSDKComposerWebViewController::shardDidFinishWithResponseInfo(const Value::Dictionary& info) {
    auto response = VZSendMessageToVozoResponse::response();
    response->setUserInfo(Value(info));
    if (vozovavaRequest()) response->requestID = vozovavaRequest()->objectID();
    response->authResponse = authorizeResponseWithInfo(info);
    response->statusCode = statusCodeWithInfo(info);
    dismissAndSend(response);
}
