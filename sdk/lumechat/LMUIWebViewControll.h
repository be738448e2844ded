#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWebView.h"

// What the web-login screen tells its owner as pages come: whether the page about to load
// wants the cancel button hidden ("#hide" in its address) or shown. Both optional.
class LMUIWebViewControllDelegate {
public:
    virtual ~LMUIWebViewControllDelegate() = default;
    virtual void onHiddenLeftBar() {}
    virtual void onShowLeftBar() {}
};

// The web-login screen: one web view filling the screen's view, showing the Lumechat
// open platform's login pages. It loads only http and https pages; an address on the
// application's own scheme (appScheme, the app id: the pages' continue and answer URLs) is
// let through to the web view, which hands it to the application; anything else is
// refused. Made by WapAuthHandler, which presents it inside a navigation controller.
// Main thread.
class LMUIWebViewControll : public UIViewController, public UIWebViewDelegate {
public:
    // initWithDelegate:; the delegate is held weakly.
    explicit LMUIWebViewControll(std::weak_ptr<LMUIWebViewControllDelegate> delegate);

    // Loads the address in the web view (loading the view first); an address that does not
    // parse is ignored.
    void refresh(std::string_view url);

    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    void setAppScheme(std::string scheme) { appScheme_ = std::move(scheme); }

    void viewDidLoad() override;
    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const NSURLRequest& request,
                                           UIWebViewNavigationType type) override;

private:
    std::weak_ptr<LMUIWebViewControllDelegate> delegate_;
    std::shared_ptr<UIWebView> webView_;
    std::string appScheme_;
};
