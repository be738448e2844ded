#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWebView.h"
#include "platform/urlloading/NSURLRequest.h"

struct NSNotification;
class UIButton;
class VZSDKWebView;
class VZSDKWebViewErrorView;
class VZSDKWebViewProgressView;

// What the library's web view tells its owner; every operation is optional. The view
// passed is always the VZSDKWebView, never the page view inside it.
class VZSDKWebViewDelegate {
public:
    virtual ~VZSDKWebViewDelegate() = default;
    // Decides whether a navigation happens; all happen when not implemented.
    virtual bool vzsdk_webViewShouldStartLoadWithRequest(VZSDKWebView& /*webView*/,
                                                         const NSURLRequest& /*request*/,
                                                         UIWebViewNavigationType /*type*/) {
        return true;
    }
    virtual void vzsdk_webViewDidStartLoad(VZSDKWebView& /*webView*/) {}
    virtual void vzsdk_webViewDidFinishLoad(VZSDKWebView& /*webView*/) {}
    virtual void vzsdk_webViewDidFailLoadWithError(VZSDKWebView& /*webView*/,
                                                   const NSError& /*error*/) {}
    // The error panel's "重新加载" button was pressed; nothing reloads unless the owner does.
    virtual void vzsdk_webViewDidPressErrorViewReloadButton(VZSDKWebView& /*webView*/,
                                                            UIButton& /*button*/) {}
};

// The page view of the library's web screens: the kit's UIWebView with a 3-point progress
// bar along its top while a page loads and an error panel over it after a failed load.
//
// The bar is not measured: a load that starts runs it to 0.8 in 1.0 s, then creeps to 0.9
// over 10 s; a finished load takes it to 1.0 from where it is (0.4 s) and hides it 0.3 s
// later; a failed load empties and hides it and shows the panel. The bar sits 64 points
// down (32 in landscape) from system 7 on, under the status and navigation bars that lie
// over the view, and at the top before 7; the page view starts at the bar, so the bars
// cover none of the page. Both are placed again whenever the device turns (landscape by
// the device's orientation, or by the status bar's when the device lies flat or does not
// know).
//
// Time: every animation and delay reads the kit's clock. Main thread.
class VZSDKWebView : public UIView, public UIWebViewDelegate {
public:
    static constexpr double kStartProgress = 0.8;
    static constexpr NSTimeInterval kStartDuration = 1.0;
    static constexpr double kCreepProgress = 0.9;
    static constexpr NSTimeInterval kCreepDuration = 10.0;
    static constexpr NSTimeInterval kHideDelay = 0.3;
    static constexpr CGFloat kProgressHeight = 3.0;

    explicit VZSDKWebView(const CGRect& frame = CGRectZero);
    ~VZSDKWebView() override;

    void setDelegate(std::weak_ptr<VZSDKWebViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<VZSDKWebViewDelegate> delegate() const { return delegate_.lock(); }

    const std::shared_ptr<UIWebView>& internalWebView() const { return internalWebView_; }
    const std::shared_ptr<VZSDKWebViewProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<VZSDKWebViewErrorView>& errorView() const { return errorView_; }

    void loadRequest(const NSURLRequest& request) { internalWebView_->loadRequest(request); }
    void loadHTMLString(std::string_view html, const std::optional<NSURL>& baseURL) {
        internalWebView_->loadHTMLString(html, baseURL);
    }
    void reload() { internalWebView_->reload(); }
    // The page view's current request: of the load under way, else of the page shown.
    std::optional<NSURLRequest> request() const { return internalWebView_->request(); }

    // The bar's distance from the top: 64 (32 in landscape) from system 7 on, else 0.
    static CGFloat progressTopOffset(bool landscape);
    // Whether the device is held sideways, by the rule above.
    static bool isLandscapeNow();

    // The panel's button: passed on to the delegate.
    void errorViewRetryButtonPressed(UIButton& button);

    // UIWebViewDelegate.
    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const NSURLRequest& request,
                                           UIWebViewNavigationType type) override;
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const NSError& error) override;

private:
    void deviceOrientationDidChange(const NSNotification& notification);
    // The page view's frame: the view below top (the bars' room).
    CGRect pageFrame(CGFloat top) const;

    std::weak_ptr<VZSDKWebViewDelegate> delegate_;
    std::shared_ptr<UIWebView> internalWebView_;
    std::shared_ptr<VZSDKWebViewErrorView> errorView_;
    std::shared_ptr<VZSDKWebViewProgressView> progressView_;
    // Counts loads that started, so that a delayed hide meant for one load leaves the
    // bar of the next alone.
    uint64_t loadGeneration_ = 0;
};
