#include "sdk/lumechat/LMUIWebViewControll.h"

#include "platform/foundation/NSString.h"
#include "platform/uikit/UIScreen.h"

LMUIWebViewControll::LMUIWebViewControll(std::weak_ptr<LMUIWebViewControllDelegate> delegate)
    : delegate_(std::move(delegate)) {
    // The page starts below the navigation bar rather than under it.
    setEdgesForExtendedLayout(UIRectEdgeNone);
}

void LMUIWebViewControll::viewDidLoad() {
    // The main screen's size to begin with; then the screen's view, wherever its container
    // puts it, so no part of a page lies off screen.
    webView_ = std::make_shared<UIWebView>(UIScreen::mainScreen()->bounds());
    webView_->setFrame(view()->bounds());
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
    webView_->setDelegate(this);
    webView_->setUserInteractionEnabled(true);
    view()->addSubview(webView_);
}

void LMUIWebViewControll::refresh(std::string_view url) {
    view();  // the web view comes with the view
    const auto address = NSURL::URLWithString(url);
    if (!address || !webView_) return;
    webView_->loadRequest(NSURLRequest(*address));
}

bool LMUIWebViewControll::webViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest& request,
                                                            UIWebViewNavigationType) {
    const auto& url = request.URL();
    const std::string text = url ? url->absoluteString() : std::string();
    if (auto delegate = delegate_.lock()) {
        if (text.find("#hide") != std::string::npos)
            delegate->onHiddenLeftBar();
        else
            delegate->onShowLeftBar();
    }
    if (!url) return false;
    const std::string scheme = NSString::lowercaseString(url->scheme());
    if (scheme == "http" || scheme == "https") return true;
    return !appScheme_.empty() && scheme == NSString::lowercaseString(appScheme_);
}
