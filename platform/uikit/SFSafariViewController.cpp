/*
 * Shows a web page in a browser screen with a Done button, and covers the page with a message when
 * loading fails. The outer controller pushes a single Page and forwards its queries to it. Page
 * builds the web view when its view loads, starts the request on first appearance, and from then
 * on follows the web view's delegate calls to update the title and the failure panel. A static
 * entry point finds the frontmost controller of the application and presents a new browser there.
 */
#include "platform/uikit/SFSafariViewController.h"

#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/SystemTexts.h"
#include "platform/urlloading/NSURLError.h"

// The browser's one screen: the page below the bar, the failure panel over it.
class SFSafariViewController::Page : public UIViewController, public UIWebViewDelegate {
public:
    explicit Page(NSURL URL) : URL_(std::move(URL)) {
        setEdgesForExtendedLayout(UIRectEdgeNone);  // the page's first line shows below the bar
        // The host stands in as the title until a page has finished loading.
        setTitle(URL_.host());
    }

    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    // The panel is created at the first failure, so a missing panel also means that no error is
    // showing.
    bool isShowingLoadError() const { return errorView_ && !errorView_->isHidden(); }
    std::string loadErrorText() const { return errorText_ ? errorText_->text() : std::string(); }

    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        auto done = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone);
        done->setTarget(this, &Page::onTapDone);
        navigationItem()->setLeftBarButtonItem(done);
        webView_ = std::make_shared<UIWebView>(view()->bounds());
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
        webView_->setDelegate(this);
        view()->addSubview(webView_);
    }

    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        if (loaded_) return;  // shown again after a screen over it went: the page stays
        // Set before the request and not reset afterwards, so a failed first load is not retried
        // when the screen appears again.
        loaded_ = true;
        webView_->loadRequest(NSURLRequest(URL_));
    }

    void onTapDone() {
        // The page sits inside the browser's navigation controller, so dismissing through that
        // controller takes the whole browser away and not just this page.
        if (auto navigation = navigationController())
            navigation->dismissViewControllerAnimated(true);
    }

    void webViewDidStartLoad(UIWebView&) override {
        // A new load hides the message of the previous one; the panel itself is kept for reuse.
        if (errorView_) errorView_->setHidden(true);
    }
    void webViewDidFinishLoad(UIWebView& webView) override {
        const std::string title = webView.pageTitle();
        const std::optional<NSURL> shown = webView.pageURL();
        // Prefers the page's own title, then the host of the address now shown, which may differ
        // from the requested one after a redirect, and last the host first asked for.
        setTitle(!title.empty() ? title : shown ? shown->host() : URL_.host());
    }
    void webViewDidFailLoadWithError(UIWebView&, const NSError& error) override {
        // A cancelled load, for example one replaced by another navigation, and a load interrupted
        // by a policy decision are not failures to report, so the page stays uncovered.
        const bool cancelled =
            error.domain == NSURLErrorDomain && error.code == NSURLErrorCancelled;
        const bool handedOver = error.domain == WebKitErrorDomain &&
                                error.code == WebKitErrorFrameLoadInterruptedByPolicyChange;
        // The class name is needed: Page has its own loadErrorText() without arguments, which
        // hides the outer static one.
        if (!cancelled && !handedOver) showLoadError(SFSafariViewController::loadErrorText(error));
    }

private:
    // The panel covers the page, its two lines a little above the middle.
    void showLoadError(const std::string& text) {
        // Without a loaded view there is no page to cover, and the failure is not shown.
        if (!isViewLoaded()) return;
        if (!errorView_) {
            const CGRect bounds = view()->bounds();
            // Rounded down to keep the labels on whole points: a height of 667 gives 240.12, so
            // the title starts at 240 and the message 36 lower, at 276.
            const CGFloat top = std::floor(bounds.size.height * 0.36);
            errorView_ = std::make_shared<UIView>(bounds);
            errorView_->setBackgroundColor(UIColor::whiteColor());
            errorView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                            UIViewAutoresizingFlexibleHeight);
            auto title =
                std::make_shared<UILabel>(CGRect::make(20, top, bounds.size.width - 40, 28));
            title->setText(detail::systemText("Cannot Open Page"));
            title->setFont(UIFont::boldSystemFontOfSize(20));
            title->setTextColor(UIColor::colorWithWhite(0.2, 1));
            title->setTextAlignment(NSTextAlignment::Center);
            title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            errorView_->addSubview(title);
            errorText_ =
                std::make_shared<UILabel>(CGRect::make(30, top + 36, bounds.size.width - 60, 60));
            errorText_->setFont(UIFont::systemFontOfSize(14));
            errorText_->setTextColor(UIColor::colorWithWhite(0.5, 1));
            errorText_->setTextAlignment(NSTextAlignment::Center);
            errorText_->setNumberOfLines(3);
            errorText_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            errorView_->addSubview(errorText_);
            view()->addSubview(errorView_);
        }
        // Runs on later failures as well, so the reused panel carries the latest message.
        errorText_->setText(text);
        errorView_->setHidden(false);
        view()->bringSubviewToFront(errorView_.get());
    }

    NSURL URL_;
    bool loaded_ = false;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIView> errorView_;
    std::shared_ptr<UILabel> errorText_;
};

// The page is made from the stored URL_, as the parameter has been moved from by then. This relies
// on URL_ being declared before page_.
SFSafariViewController::SFSafariViewController(NSURL URL)
    : URL_(std::move(URL)), page_(std::make_shared<Page>(URL_)) {
    pushViewController(page_, false);
}

SFSafariViewController::~SFSafariViewController() = default;

// Null until the page's view has loaded, since viewDidLoad() creates the web view.
std::shared_ptr<UIWebView> SFSafariViewController::webView() const { return page_->webView(); }

bool SFSafariViewController::isShowingLoadError() const { return page_->isShowingLoadError(); }

std::string SFSafariViewController::loadErrorText() const { return page_->loadErrorText(); }

std::string SFSafariViewController::loadErrorText(const NSError& error) {
    return detail::systemText(error.localizedDescription());
}

void SFSafariViewController::onTapDone() { page_->onTapDone(); }

// Answers nullptr when no window offers a root controller to present from. The page starts loading
// when it is about to appear, not here.
std::shared_ptr<SFSafariViewController> SFSafariViewController::presentOverApplication(
    const NSURL& URL) {
    assertMainThread();
    std::shared_ptr<UIWindow> window = UIWindow::keyWindow();
    // A key window at another level, such as an alert's, is passed over for the first visible
    // normal window with a root controller. If there is none, the key window is still used.
    if (!window || window->windowLevel() != UIWindowLevelNormal) {
        for (const auto& candidate : UIWindow::allWindows())
            if (!candidate->isHidden() && candidate->windowLevel() == UIWindowLevelNormal &&
                candidate->rootViewController()) {
                window = candidate;
                break;
            }
    }
    std::shared_ptr<UIViewController> front = window ? window->rootViewController() : nullptr;
    if (!front) return nullptr;
    // Climbs to the topmost presented controller, because one that already presents another cannot
    // present the browser as well.
    while (auto presented = front->presentedViewController()) {
        // Stops below a controller that is on its way out, as the browser would otherwise be
        // presented from a screen about to vanish.
        if (presented->isBeingDismissed()) break;
        front = presented;
    }
    auto browser = std::make_shared<SFSafariViewController>(URL);
    front->presentViewController(browser, true);
    return browser;
}
