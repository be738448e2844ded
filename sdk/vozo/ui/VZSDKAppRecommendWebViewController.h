#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

class VZSDKAppRecommendRequest;

// The service's invitation page for a VZSDKAppRecommendRequest: "/invitation/appinfo.php?"
// titled "邀请好友" when the request names users to invite, else "/invitation/app.php?"
// titled "应用请求", on the invitation host, with the running app's parameters. The close
// link answers a VZSDKAppRecommendResponse with the page's values and login (status 0 when
// "code" is 0, else -8); the close button answers -1. Main thread.
class VZSDKAppRecommendWebViewController : public VZSDKBasicWebViewController {
public:
    explicit VZSDKAppRecommendWebViewController(std::shared_ptr<VZSDKAppRecommendRequest> request);

    // "version", "source", "packagename", "key_hash", "aid", "access_token" and "uids"
    // (joined with ","), each when it has a value.
    Value::Dictionary defaultParaDictsForRequest();
    void startWebViewRequest() override;
    void closeBtnClicked() override;
    bool vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView& webView, const NSURLRequest& request,
                                                 UIWebViewNavigationType type) override;
    void appReconmendDidFinishWithResponseInfo(const Value::Dictionary& info);
};
