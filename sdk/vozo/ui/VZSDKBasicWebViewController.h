#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"
#include "platform/urlloading/NSURLRequest.h"
#include "sdk/vozo/ui/VZSDKWebView.h"

class UIColor;
class VZBaseRequest;
class VZAuthorizeResponse;
class VZBaseResponse;
class VozovAVA3rdApp;

// The user-agent text the library's pages and uploads send as "X-User-Agent":
// "VozovAVA/<library version> (<device model, or null>; iOS <system version>;
// Scale/<main screen's scale, 1.00 when it has none>)".
std::string VZSDKUserAgentString();
// The same text for a device of that model and system whose screen has that scale (none,
// or not above 0: 1.00).
std::string VZSDKUserAgentStringFor(std::string_view model, std::string_view systemVersion,
                                    std::optional<double> scale);

// The base of the library's web screens: a title bar with a "关闭" button over a
// full-size VZSDKWebView, showing either a fixed address (initWithURL: the screen answers
// nothing) or a page its subclass builds for an SDK request (the screen answers the
// request when it closes, through VozovAVA::directlySendResponseToCurrentApp, as if the
// Vozo app had answered).
//
// Presenting: the caller wraps the screen in a UINavigationController and presents it;
// the screen leaves by an animated dismissal and hands its answer over only in the
// dismissal's completion, after it is gone. A screen answers at most once: a close or an
// answer while it is leaving changes nothing.
//
// The page's two links, "rezazorer://browser/close" and "rezazorer://browser/datatransfer"
// (compared without case, at the start of the address), are never loaded. A subclass acts
// on them only while the page shown (and the load under way, if any) is on one of the
// service's hosts (VZSDKSettings), so a page from elsewhere cannot end the screen with
// answers of its own.
//
// Main thread.
class VZSDKBasicWebViewController : public UIViewController, public VZSDKWebViewDelegate {
public:
    static constexpr const char* kCloseLink = "rezazorer://browser/close";
    static constexpr const char* kDataTransferLink = "rezazorer://browser/datatransfer";
    static constexpr const char* kUserAgentHeader = "X-User-Agent";

    // A screen for the SDK request; it answers when it closes.
    explicit VZSDKBasicWebViewController(std::shared_ptr<VZBaseRequest> request);
    // A screen showing the page at url under the title; it answers nothing.
    VZSDKBasicWebViewController(NSURL url, std::string title);
    ~VZSDKBasicWebViewController() override;

    const std::shared_ptr<VZBaseRequest>& vozovavaRequest() const { return vozovavaRequest_; }
    const std::optional<NSURL>& loadUrl() const { return loadUrl_; }
    bool needResponse() const { return needResponse_; }
    // Made on first read, the size of the screen's view, with the screen as its delegate.
    const std::shared_ptr<VZSDKWebView>& webView();

    // "Vozo登录" until set.
    const std::string& navigationBarTitle();
    void setNavigationBarTitle(const std::string& title);
    // White until set.
    const std::shared_ptr<UIColor>& navigationBarTintColor();
    void setNavigationBarTintColor(std::shared_ptr<UIColor> color);
    // 82/82/82 until set.
    const std::shared_ptr<UIColor>& navigationBarTitleColor();
    void setNavigationBarTitleColor(std::shared_ptr<UIColor> color);
    // 250/130/0 until set.
    const std::shared_ptr<UIColor>& navigationBarButtonColor();
    void setNavigationBarButtonColor(std::shared_ptr<UIColor> color);

    void viewDidLoad() override;

    // Loads the fixed address.
    void loadWebViewUrl();
    // Loads what urlRequestFromVozovAVARequest builds for the request (nothing for none).
    virtual void startWebViewRequest();
    // The page for the request; none here.
    virtual std::optional<NSURLRequest> urlRequestFromVozovAVARequest(
        const std::shared_ptr<VZBaseRequest>& request, const Value::Dictionary* extraPara);
    // Whether the screen has begun to leave (it answers nothing more).
    bool isLeaving() const { return leaving_; }
    // Loads the page again when there is one, otherwise starts over.
    void reload();
    // Without a request: leaves. For a request: leaves, then answers VZAuthorizeResponse -1.
    virtual void closeBtnClicked();

    // VZSDKWebViewDelegate.
    bool vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView& webView, const NSURLRequest& request,
                                                 UIWebViewNavigationType type) override;
    void vzsdk_webViewDidPressErrorViewReloadButton(VZSDKWebView& webView,
                                                    UIButton& button) override;

    // ---- The page's links.
    // Whether the URL text, lower-cased, begins with the close (data-transfer) link.
    static bool isCloseLink(std::string_view urlString);
    static bool isDataTransferLink(std::string_view urlString);
    // The link's query, decoded (UTF-8) into a dictionary.
    static Value::Dictionary linkQueryDictionary(std::string_view urlString);
    // Whether the address is on one of the service's page hosts (scheme, host and port).
    static bool isServiceHostURL(const NSURL& url);
    // Whether the page's links count now (see above).
    bool pageIsOnServiceHost() const;

    // The user-agent step for a navigation that is not one of the links: true when the
    // request carries "X-User-Agent"; otherwise false, and the same request with the header
    // is loaded a moment later (by way of a background queue and the main queue).
    static bool loadWithUserAgent(VZSDKWebView& webView, const NSURLRequest& request);

    // A login read from a page's answer: "uid", "access_token", "refresh_token" and an
    // expiry "expires_in" seconds from now, each none when absent.
    static std::shared_ptr<VZAuthorizeResponse> authorizeResponseWithInfo(
        const Value::Dictionary& info);
    // 0 when the answer's "code" reads as the integer 0, else -8.
    static int64_t statusCodeWithInfo(const Value::Dictionary& info);
    // The parameters every service page gets: "version", "source" and "packagename" of the
    // app (when set), "key_hash" and "aid" (when the library has one).
    static Value::Dictionary defaultPageParameters(const VozovAVA3rdApp* app);

protected:
    // Leaves, then runs deliver (on the main queue, in the dismissal's completion). Answers
    // false, doing nothing, when the screen is already leaving.
    bool dismissThen(std::function<void()> deliver);
    // Leaves, then hands the response to the application as the Vozo app's answer.
    bool dismissAndSend(std::shared_ptr<VZBaseResponse> response);

private:
    void startOver();
    UINavigationBar* navigationBar() const;

    std::shared_ptr<VZBaseRequest> vozovavaRequest_;
    std::optional<NSURL> loadUrl_;
    bool needResponse_ = false;
    bool leaving_ = false;
    std::shared_ptr<VZSDKWebView> webView_;
    std::optional<std::string> navigationBarTitle_;
    std::shared_ptr<UIColor> navigationBarTintColor_;
    std::shared_ptr<UIColor> navigationBarTitleColor_;
    std::shared_ptr<UIColor> navigationBarButtonColor_;
};

// The navigation controller that keeps the library's native screens upright.
class VZSDKPortraitOnlyNavigationController : public UINavigationController {
public:
    using UINavigationController::UINavigationController;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override {
        return UIInterfaceOrientationMaskPortrait;
    }
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return UIInterfaceOrientationPortrait;
    }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return orientation == UIInterfaceOrientationPortrait;
    }
};
