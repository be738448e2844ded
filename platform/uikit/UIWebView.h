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
#include "platform/uikit/UIView.h"
#include "platform/uikit/detail/DelegateRef.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"

class UIWebView;
class NSURLConnection;

// Why a navigation starts (the platform's values).
enum UIWebViewNavigationType {
    UIWebViewNavigationTypeLinkClicked,
    UIWebViewNavigationTypeFormSubmitted,
    UIWebViewNavigationTypeBackForward,
    UIWebViewNavigationTypeReload,
    UIWebViewNavigationTypeFormResubmitted,
    UIWebViewNavigationTypeOther,
};

// The web engine's own errors.
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
enum WebKitErrorCode : int64_t {
    // A load stopped because a navigation of it went elsewhere: its delegate refused a
    // redirect, or the redirect led to the app's own URL scheme and was handed to the app.
    WebKitErrorFrameLoadInterruptedByPolicyChange = 102,
};

// What a web view asks and tells its delegate. Optional methods with defaults.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Asked before every navigation: a load of a request, of HTML or data (their base URL,
    // or "about:blank"), each redirect, each link followed, going back or forward, a
    // reload. False: the navigation does not happen (for a redirect, the load stops).
    virtual bool webViewShouldStartLoadWithRequest(UIWebView& /*webView*/,
                                                   const NSURLRequest& /*request*/,
                                                   UIWebViewNavigationType /*type*/) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(UIWebView& /*webView*/) {}
    virtual void webViewDidFailLoadWithError(UIWebView& /*webView*/, const NSError& /*error*/) {}
};

// The stand-in for the platform's web view (UIWebView): it loads pages through URL loading
// and keeps what the application reads of them (address, HTML, title, history); it neither
// lays pages out nor runs their scripts. Tests follow a page's links with followLink and
// answer scripts with a JavaScript evaluator of their own.
//
// Navigations: every one asks webViewShouldStartLoadWithRequest first. Then by scheme:
//  - http and https load through URL loading (cookies, redirects, TLS as it does);
//  - the app's own URL schemes (those of the main bundle's information dictionary) are
//    handed to the application (UIApplication::openURL), which routes them back into the
//    app; nothing loads;
//  - "about:blank" shows an empty page;
//  - any other scheme ("file:", "data:", "javascript:", other apps' schemes) is refused
//    before anything is read: the delegate hears webViewDidFailLoadWithError with
//    NSURLErrorUnsupportedURL, and the page shown stays.
// A load that starts reports webViewDidStartLoad, then exactly one of webViewDidFinishLoad
// (any HTTP status: an error page is a page) and webViewDidFailLoadWithError. Redirects are
// navigations of type Other: a refused one, or one handed to the app, fails the load with
// WebKitErrorFrameLoadInterruptedByPolicyChange. A new load, stopLoading or the web view's
// destruction ends the load under way; the first two report NSURLErrorCancelled.
// Loads of HTML, data, history entries and reloads of such pages read nothing and finish on
// the next turn of the main run loop.
// History: each finished load that is not a reload or a move in history becomes the current
// page, the page before going on the back list; goBack and goForward show the pages kept
// (without loading them again).
// Pages: the text is decoded by the response's character set (else UTF-8, else Latin-1);
// pageTitle() is the text of the HTML <title>, entities decoded and white space collapsed.
// A page larger than kMaxPageBytes fails to load.
// Thread: main thread only; delegate calls arrive on the main run loop.
class UIWebView : public UIView {
public:
    static constexpr size_t kMaxPageBytes = 32u << 20;

    // Answers a script evaluated in the page shown.
    using JavaScriptEvaluator =
        std::function<std::string(UIWebView& webView, const std::string& script)>;

    explicit UIWebView(const CGRect& frame = CGRectZero);
    ~UIWebView() override;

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
    // Shows the HTML as a page at baseURL (links resolve against it); "about:blank" when
    // there is none.
    void loadHTMLString(std::string_view html, const std::optional<NSURL>& baseURL);
    // Shows the bytes as a page of the MIME type, decoded by the text encoding name (empty:
    // UTF-8).
    void loadData(const Data& data, std::string_view MIMEType, std::string_view textEncodingName,
                  const std::optional<NSURL>& baseURL);
    // The request of the load under way (after its redirects), else of the page shown;
    // nullopt before the first load.
    std::optional<NSURLRequest> request() const;
    bool isLoading() const { return load_ != nullptr; }
    void stopLoading();
    // Loads the page shown again (navigation type Reload).
    void reload();
    bool canGoBack() const { return !back_.empty(); }
    bool canGoForward() const { return !forward_.empty(); }
    void goBack();
    void goForward();

    // Follows a link of the page shown, as a tap on it would: href resolved against the
    // page's address. False when it does not resolve to a URL.
    bool followLink(std::string_view href,
                    UIWebViewNavigationType type = UIWebViewNavigationTypeLinkClicked);

    // The page shown (empty before the first): its address, its text and its title.
    std::optional<NSURL> pageURL() const;
    std::string pageHTML() const;
    std::string pageTitle() const;

    // The evaluator's answer for the page shown. Without an evaluator the web view answers
    // "document.title" itself and anything else with an empty string.
    std::string stringByEvaluatingJavaScriptFromString(std::string_view script);
    void setJavaScriptEvaluator(JavaScriptEvaluator evaluator) {
        evaluator_ = std::move(evaluator);
    }

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // For the kit: the title of an HTML text, as pageTitle() reads it.
    static std::string titleOfHTML(std::string_view html);

private:
    class Loader;
    enum class Kind { New, Reload, History };
    struct Page {
        NSURLRequest request;
        std::optional<NSURL> url;  // what links resolve against
        std::string mimeType;
        std::string html;
        std::string title;
        bool fetched = false;  // read through URL loading (a reload reads it again)
    };
    struct Load {
        uint64_t id = 0;
        Kind kind = Kind::New;
        NSURLRequest request;
        std::shared_ptr<NSURLConnection> connection;
        std::shared_ptr<const NSURLResponse> response;
        Data body;
        int historySteps = 0;  // for a move in history: -1 back, +1 forward
    };

    // Runs a navigation: the delegate, then the scheme rules above.
    void navigate(const NSURLRequest& request, UIWebViewNavigationType type, Kind kind);
    // Shows a page without reading anything, on the next turn of the main run loop.
    void showLocally(Page page, Kind kind, int historySteps);
    // Ends the load under way; with report, the delegate hears NSURLErrorCancelled.
    void endLoad(bool report);
    void begin(std::unique_ptr<Load> load);
    void commit(Page page, Kind kind, int historySteps);
    void fail(const NSError& error);
    void callDidStart();
    bool isAppScheme(const std::string& scheme) const;
    Page pageFrom(const Data& body, std::string_view mimeType, std::string_view encodingName,
                  const NSURLRequest& request, const std::optional<NSURL>& url) const;

    // From the connection (Loader), for the load of that id.
    std::optional<NSURLRequest> redirect(uint64_t id, const NSURLRequest& request);
    void received(uint64_t id, const std::shared_ptr<const NSURLResponse>& response);
    void appendData(uint64_t id, const Data& data);
    void finished(uint64_t id);
    void failed(uint64_t id, const NSError& error);

    detail::DelegateRef<UIWebViewDelegate> delegate_;
    JavaScriptEvaluator evaluator_;
    std::unique_ptr<Load> load_;
    uint64_t nextLoadId_ = 1;
    std::optional<Page> page_;
    std::vector<Page> back_;
    std::vector<Page> forward_;
    bool scalesPageToFit_ = false;
};
