#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "sdk/vozo/VZHttpRequest.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

class UIImage;
class VZSendMessageToVozoRequest;

// Sharing without the Vozo app: the service's web composer ("/share/mobilesdk.php" on the
// share host) titled "Vozo分享", filled with the message's text and the app's parameters.
// A message with a picture first uploads it ("/share/mobilesdk_uppic.php", an unsigned
// multipart POST whose "img" holds the picture as Base64 of a JPEG at most 1600 pixels a
// side) and opens the composer with the service's picture reference as "picinfo"; an
// upload that fails ends the screen with -8.
// The page's close link answers a VZSendMessageToVozoResponse with the page's values and
// the login it made (status 0 when "code" is 0, else -8); the close button answers -1.
// Main thread.
class VZSDKComposerWebViewController : public VZSDKBasicWebViewController,
                                       public VZHttpRequestDelegate {
public:
    static constexpr const char* kUploadTag = "VZ_TAG_SDK_SHARE_UPLOAD_IMAGE";

    explicit VZSDKComposerWebViewController(std::shared_ptr<VZSendMessageToVozoRequest> request);

    void viewDidLoad() override;
    // "version", "source" and "packagename" (of the request's app, else of its login
    // request's), "key_hash", "aid", "access_token" and "title" (the text), each when set.
    Value::Dictionary defaultParaDictsForRequest();
    void startWebViewRequest() override;
    void postImageToServer();
    // The picture at most 1600 a side, as JPEG of quality 0.9.
    static std::optional<Data> compressImage(const UIImage& image);

    bool vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView& webView, const NSURLRequest& request,
                                                 UIWebViewNavigationType type) override;
    void shardDidFinishWithResponseInfo(const Value::Dictionary& info);

    // The upload's outcome.
    void requestDidFinishLoadingWithResult(const std::shared_ptr<VZHttpRequest>& request,
                                           const std::optional<std::string>& result) override;
    void requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& request,
                                 const NSError& error) override;

private:
    void loadComposerPage(Value::Dictionary params);
    void uploadFailed(std::optional<Value> userInfo);
};
