#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UITextInput.h"
#include "platform/uikit/UIView.h"
#include "platform/urlloading/NSURLRequest.h"

class UIWebView;
namespace detail {
class ScrollIndicatorView;
class WebPage;
class WebPolicy;
struct WebNavigationAction;
struct WebScrollMetrics;
}  // namespace detail

// Why a navigation starts (the platform's values).
enum UIWebViewNavigationType {
    UIWebViewNavigationTypeLinkClicked,
    UIWebViewNavigationTypeFormSubmitted,
    UIWebViewNavigationTypeBackForward,
    UIWebViewNavigationTypeReload,
    UIWebViewNavigationTypeFormResubmitted,
    UIWebViewNavigationTypeOther,
};

// The web engine's own errors (the platform's codes, and one of the kit's).
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
enum WebKitErrorCode : int64_t {
    // The reply is of a type the engine cannot show (it is not downloaded either).
    WebKitErrorCannotShowMIMEType = 100,
    WebKitErrorCannotShowURL = 101,
    // A load stopped because a navigation of it went elsewhere: its delegate refused a
    // redirect, or the redirect led to the app's own URL scheme and was handed to the app.
    WebKitErrorFrameLoadInterruptedByPolicyChange = 102,
    WebKitErrorCannotUseRestrictedPort = 103,
    // The kit's: the browser engine cannot run here (no X display, or its process ended);
    // the description names the cause.
    WebKitErrorEngineUnavailable = 300,
};

// What a web view asks and tells its delegate. Optional methods with defaults.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Asked before every navigation: a load of a request, of HTML or data (their base URL,
    // or "about:blank"), each redirect, each link followed, each form sent, going back or
    // forward, a reload, a page's own moves (scripts, frames). False: the navigation does
    // not happen (for a redirect, the load stops).
    virtual bool webViewShouldStartLoadWithRequest(UIWebView& /*webView*/,
                                                   const NSURLRequest& /*request*/,
                                                   UIWebViewNavigationType /*type*/) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(UIWebView& /*webView*/) {}
    virtual void webViewDidFailLoadWithError(UIWebView& /*webView*/, const NSError& /*error*/) {}
};

// The platform's web view (UIWebView), carried by a real browser engine (WebKitGTK, see
// detail/WebEngine.h): pages are laid out, run their scripts and are drawn into the view's
// layer; taps on the view click at their point, pans scroll the page, and the keyboard
// types into the page's focused field. As on a phone, the page shows no scrollbars: while
// a finger scrolls it, thin bars at the right and bottom edges show where the visible part
// lies, and fade once the finger lifts, as a scroll view's do.
//
// Navigations: every one asks webViewShouldStartLoadWithRequest first: those the app
// starts (loadRequest, loadHTMLString, loadData, reload, goBack, goForward) before this
// call returns, those of the page (links, forms, scripts, redirects) when the engine is
// about to make them. Then by scheme:
//  - http and https load (GET, with the request's header fields; the kit's cookies for the
//    URL are copied into the engine before it asks for it);
//  - the app's own URL schemes (those of the main bundle's information dictionary) are
//    handed to the application (UIApplication::openURL), which routes them back into the
//    app; nothing loads;
//  - "about:blank" shows an empty page;
//  - any other scheme ("file:", "data:", "javascript:", other apps' schemes) is refused
//    before anything is read: the delegate hears webViewDidFailLoadWithError with
//    NSURLErrorUnsupportedURL, and the page shown stays.
// A load reports webViewDidStartLoad (for one the app starts, before the call returns),
// then exactly one of webViewDidFinishLoad (any HTTP status: an error page is a page) and
// webViewDidFailLoadWithError. Redirects are navigations of type Other: a refused one, or
// one handed to the app, fails the load with WebKitErrorFrameLoadInterruptedByPolicyChange;
// one to another scheme fails it with NSURLErrorUnsupportedURL. A new load, stopLoading or
// the web view's destruction ends the load under way; the first two report
// NSURLErrorCancelled. A request with another method than GET fails with
// NSURLErrorUnsupportedURL (the engine loads pages by GET; an app that must post loads
// the reply itself and shows it with loadData). A failed load leaves the page shown.
// When the engine cannot run (no X display), loads start and then fail with
// WebKitErrorEngineUnavailable naming the cause.
// History is the engine's: each page loaded from an address goes on the back list when
// another is shown. A page shown from HTML or data (loadHTMLString, loadData) has no address
// to load again and is not kept there.
// Thread: main thread only; delegate calls arrive on the main run loop, never during a
// synchronous script (they wait for its end).
class UIWebView : public UIView, public UIKeyInput {
public:
    explicit UIWebView(const CGRect& frame = CGRectZero);
    ~UIWebView() override;

    // A certificate exception of the device, as a person grants one: pages of the host that
    // present exactly this certificate (DER) load as if it were publicly trusted, in every
    // web view of the app, for the life of the process. Tests trust their loopback servers'
    // certificates so. False when the bytes are no certificate or the host is empty.
    static bool allowCertificateForHost(const Data& certificateDER, const std::string& host);
    // Starts the browser engine and its web process soon, unless they already run, so that a
    // web view about to come (a screen whose rows open pages has appeared) shows its page
    // without waiting for them. The library loads on a worker; the start then holds the main
    // thread for about a tenth of a second. Unused, the process ends after a while, as after
    // the last page closes.
    static void startEngineAhead();

    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UIWebViewDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UIWebViewDelegate* delegate() const { return delegate_.get(); }

    void loadRequest(const NSURLRequest& request);
    // Shows the HTML as a page at baseURL (links resolve against it, and it is the page's
    // origin when it is http or https); "about:blank" when there is none.
    void loadHTMLString(std::string_view html, const std::optional<NSURL>& baseURL);
    // Shows the bytes as a page of the MIME type, decoded by the text encoding name (empty:
    // the page's own or UTF-8).
    void loadData(const Data& data, std::string_view MIMEType, std::string_view textEncodingName,
                  const std::optional<NSURL>& baseURL);
    // The request of the load under way (after its redirects), else of the page shown;
    // nullopt before the first load.
    std::optional<NSURLRequest> request() const;
    bool isLoading() const { return load_ != nullptr; }
    void stopLoading();
    // Loads the page shown again (navigation type Reload).
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();

    // Follows a link of the page shown as a tap on it would (navigation type LinkClicked):
    // href resolved against the page's address. False when it does not resolve to a URL.
    bool followLink(std::string_view href);

    // The page shown (empty before the first): its address, and its title as the page has
    // it now (asked of the page, as a synchronous script is).
    std::optional<NSURL> pageURL() const;
    std::string pageTitle() const;
    // The kit's (the platform's web view does not tell it): the HTTP status of the reply the
    // page shown came in (200, 404, ...), so that an app can tell a server's error page from
    // the page it asked for; 0 for a page that came in no HTTP reply (HTML or data,
    // "about:blank") and before the first page.
    int64_t pageStatusCode() const { return shownStatusCode_; }

    // Runs the script in the page shown and answers its value as text ("" for undefined,
    // null, an exception, or no answer within the engine's time-out). The engine's events
    // run meanwhile; the kit's (and the delegate's calls) wait.
    std::string stringByEvaluatingJavaScriptFromString(std::string_view script);

    // Whether a page wider than the view is zoomed out to fit its width (applied when a
    // load finishes); else pages show at their size.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales);

    // --- The view
    void drawRect(const CGRect& rect) override;
    void layoutSubviews() override;
    void willMoveToWindow(UIWindow* window) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;
    // The first responder while a field of the page has the focus: the keyboard types into
    // it ("\n" presses return, delete deletes backward).
    bool canBecomeFirstResponder() const override { return editing_; }
    bool resignFirstResponder() override;
    bool hasText() const override { return true; }
    void insertText(std::string_view text) override;
    void deleteBackward() override;

    // For benchmarks: how many times the page's pixels have been drawn into the layer.
    uint64_t pageDrawCount() const { return drawCount_; }

protected:
    void firstResponderWasDropped() override;

private:
    class EngineClient;
    struct Load;
    // A navigation the app started, waiting for the engine to ask about it: its URL as the
    // engine spells it, and its load.
    struct Expected {
        std::string uri;
        uint64_t loadId = 0;
    };

    // The engine's page, made on first need; nullptr (with engineError_) when the engine
    // cannot run.
    detail::WebPage* page();
    // Runs a navigation the app starts: the delegate, then the scheme rules above.
    void navigate(const NSURLRequest& request, UIWebViewNavigationType type);
    // Begins a load the app starts, whose navigation the engine will spell expectedURI;
    // engineCall makes the engine go.
    void beginOwnLoad(const NSURLRequest& request, const std::string& expectedURI,
                      const std::function<void(detail::WebPage&)>& engineCall);
    // Ends the load under way; with report, the delegate hears NSURLErrorCancelled.
    void endLoad(bool report);
    void fail(const NSError& error);
    void refuseScheme(const NSURL& url);
    bool isAppScheme(const std::string& scheme) const;
    void finishEditing();
    void fitPage();
    // The scroll indicators: placed each time the page scrolls while a finger pans it,
    // faded when the pan ends.
    void placeScrollIndicators(const detail::WebScrollMetrics& metrics);
    void hideScrollIndicators();

    // From the engine (EngineClient).
    void decide(const detail::WebNavigationAction& action, detail::WebPolicy policy);
    void engineStarted(const std::string& uri);
    void engineCommitted(int64_t statusCode);
    void engineFailed(const NSError& error);
    void engineFinished();
    // The page's focus moved: to a field that takes text or not, and by a person's tap or
    // key (only those bring the keyboard up, as a page's own focus() does not).
    void engineFocusChanged(bool field, bool userGesture);
    void engineScrolled(const detail::WebScrollMetrics& metrics);

    DelegateRef<UIWebViewDelegate> delegate_;
    std::unique_ptr<EngineClient> client_;
    std::unique_ptr<detail::WebPage> page_;
    std::optional<NSError> engineError_;
    std::unique_ptr<Load> load_;
    uint64_t nextLoadId_ = 1;
    std::vector<Expected> expected_;
    bool engineOpen_ = false;   // the engine has a load between started and finished
    bool engineStale_ = false;  // that load was ended here: its events until finished go
    std::vector<std::string> staleStarts_;  // loads ended here whose start is still to come
    std::optional<NSURLRequest> allowed_;   // the last navigation of the page allowed
    std::optional<NSURLRequest> shown_;     // the request of the page shown
    int64_t shownStatusCode_ = 0;           // and its reply's HTTP status
    bool scalesPageToFit_ = false;
    bool editing_ = false;
    // A touch on the page: where it went down, where it was last, whether it pans.
    std::optional<CGPoint> touchStart_;
    CGPoint touchLast_;
    bool panning_ = false;
    std::shared_ptr<detail::ScrollIndicatorView> verticalIndicator_, horizontalIndicator_;
    uint64_t drawCount_ = 0;
};
