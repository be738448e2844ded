#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

class VZSDKNormalWebRequest;
class VZSDKNormalWebResponse;

// Hears how a plain service page ended.
class VZSDKNormalWebRequestDelegate {
public:
    virtual ~VZSDKNormalWebRequestDelegate() = default;
    virtual void didFinishBrowsingWithResultResponse(
        const std::shared_ptr<VZSDKNormalWebResponse>& /*response*/) {}
};

// A service page for a VZSDKNormalWebRequest (the follow and comment widgets): its
// address from the request, with the request's userInfo and the library's parameters
// appended. The page hands values over by data-transfer links, which gather (a later
// value of a name replaces the earlier one) while the screen stays; the close link or the
// close button ends the screen with what was gathered, status 0 when "code" is 0, else -8.
// The answer goes to the screen's own delegate, held strongly, and never through the
// facade; without a delegate the screen closes silently. Main thread.
class VZSDKNormalWebViewController : public VZSDKBasicWebViewController {
public:
    explicit VZSDKNormalWebViewController(std::shared_ptr<VZSDKNormalWebRequest> request);

    const std::shared_ptr<VZSDKNormalWebRequestDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<VZSDKNormalWebRequestDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // What the page handed over so far; none before the first data-transfer link.
    const std::optional<Value::Dictionary>& resultResponseInfo() const {
        return resultResponseInfo_;
    }
    // Adds the entries over the stored ones.
    void setResultResponseInfo(const Value::Dictionary& info);
    void didReceiveWithResponseInfo(const Value::Dictionary& info) { setResultResponseInfo(info); }
    // Leaves; then the delegate hears the response.
    void didFinishAndPassDataToUser();

    std::optional<NSURLRequest> urlRequestFromVozovAVARequest(
        const std::shared_ptr<VZBaseRequest>& request, const Value::Dictionary* extraPara) override;
    void closeBtnClicked() override { didFinishAndPassDataToUser(); }
    bool vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView& webView, const NSURLRequest& request,
                                                 UIWebViewNavigationType type) override;

private:
    std::shared_ptr<VZSDKNormalWebRequestDelegate> delegate_;
    std::optional<Value::Dictionary> resultResponseInfo_;
};
