#pragma once

// The browser engine behind UIWebView: WebKitGTK (GTK 3), one offscreen page per web view,
// on the main thread. This header is plain C++ so that only WebEngine.cpp sees GTK.
//
// The engine starts on first use: its library opened (the program does not link WebKitGTK;
// VESK_WEBKIT_LIBRARY names another file than libwebkit2gtk-4.1.so.0), an X display
// (DISPLAY, or a private Xvfb the kit starts when none is named), GTK, one ephemeral web
// context for the app (cookies, caches and storage live in memory only), and GLib's main
// context served by the main run loop (ForeignEventLoop), so the engine's callbacks come as
// soon as there is something for them. When it cannot start (no library, no display), every
// page it would have made fails with the reason.
//
// Time: the engine runs in real time (its web processes are real); only the kit's own
// timers read the kit's clock. A synchronous script waits for its answer on the engine's
// clock, bounded by kScriptTimeout.
// Thread: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIWebView.h"
#include "platform/urlloading/NSURLRequest.h"

typedef struct _cairo cairo_t;

namespace detail {

// A navigation the engine is about to make.
struct WebNavigationAction {
    NSURLRequest request;
    UIWebViewNavigationType type = UIWebViewNavigationTypeOther;
    bool redirect = false;     // a server redirect of the load under way
    bool userGesture = false;  // a tap or a key started it
    bool newWindow = false;    // the page asked for it in a new window (target, window.open)
};

// Where a page has scrolled to, in its own pixels: its scroll offsets, its viewport's size
// and its document's size.
struct WebScrollMetrics {
    double x = 0, y = 0;
    double viewportWidth = 0, viewportHeight = 0;
    double contentWidth = 0, contentHeight = 0;
};

// The answer to one navigation, given once (later is fine: the engine waits). A policy
// dropped without an answer ignores the navigation.
class WebPolicy {
public:
    struct State;
    explicit WebPolicy(std::shared_ptr<State> state) : state_(std::move(state)) {}
    WebPolicy(WebPolicy&&) = default;
    WebPolicy& operator=(WebPolicy&&) = default;
    ~WebPolicy();
    // Lets the navigation go on, once the kit's cookies for its URL are in the engine.
    void use();
    void ignore();

private:
    std::shared_ptr<State> state_;
};

// What a page tells its web view. Load events come for the main frame only, one
// navigation at a time: started, then committed or failed, then finished (also after a
// failure). While the page answers a synchronous script they are held and delivered on the
// main queue afterwards, in order.
class WebPageClient {
public:
    virtual ~WebPageClient() = default;
    virtual void webPageDecideNavigation(const WebNavigationAction& action, WebPolicy policy) = 0;
    // uri: the page's address as the engine gives it when it reports the start. Usually the
    // navigation's own, but when loads replace one another it may be the next load's or the
    // page shown's: it does not tell a start of one navigation from another's.
    virtual void webPageLoadStarted(const std::string& uri) = 0;
    // statusCode: the HTTP status of the reply the page came in, 0 when it came in none
    // (HTML or data given to the page, "about:blank").
    virtual void webPageLoadCommitted(int64_t statusCode) = 0;
    virtual void webPageLoadFailed(const NSError& error) = 0;
    virtual void webPageLoadFinished() = 0;
    // The page's pixels changed.
    virtual void webPageDamaged() = 0;
    // The page scrolled (by a finger, a script or a link to an anchor).
    virtual void webPageScrolled(const WebScrollMetrics& metrics) = 0;
    // The page's focus moved: field is whether the focused element takes typed text,
    // userGesture whether a person's input (a click, a key) moved it.
    virtual void webPageFocusChanged(bool field, bool userGesture) = 0;
};

// Keys the page receives besides text.
enum class WebKey { Return, Backspace };

class WebPage {
public:
    // How long a synchronous script may take, in real seconds.
    static constexpr double kScriptTimeout = 10;
    // How long the pages' shared web process stays warm once no page is left, in seconds of
    // the kit's clock (later pages start in it without waiting for a new one). It ends
    // sooner when the app is told memory is short or goes to the background.
    static constexpr double kWarmProcessIdleLimit = 30;

    // A page of size points for the client, or nullptr with the reason in error when the
    // engine cannot run.
    static std::unique_ptr<WebPage> create(WebPageClient& client, CGSize size, NSError* error);
    // Starts the engine and the pages' shared web process soon after the call, when they do
    // not run yet, so that a page made a moment later shows without waiting for them: the
    // library is loaded on a worker, then the engine and the process start in one turn of
    // the main queue. Does nothing visible when the engine cannot start: the pages made
    // later fail with the reason. With no page made, the process goes after
    // kWarmProcessIdleLimit, as when the last page went.
    static void startAhead();
    // The engine's own spelling of a URL text (what its navigations carry).
    static std::string engineURI(const std::string& text);
    // Accepts the certificate (DER) when the host presents it, for every page of the app
    // (now, or from the engine's start). False when the bytes are no certificate.
    static bool allowCertificateForHost(const Data& certificateDER, const std::string& host);

    virtual ~WebPage() = default;

    // Loads the request's URL with its header fields (GET).
    virtual void load(const NSURLRequest& request) = 0;
    // Shows the bytes as a document of the MIME type and encoding at baseURI.
    virtual void loadBytes(const Data& data, const std::string& MIMEType,
                           const std::string& encoding, const std::string& baseURI) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // The engine's history around the page shown: the address one step back or forward.
    virtual std::optional<std::string> backURI() const = 0;
    virtual std::optional<std::string> forwardURI() const = 0;
    // The address of the page shown (or being loaded).
    virtual std::string uri() const = 0;

    // Runs the script in the page; done gets its value as text (nullopt on an exception).
    virtual void evaluate(std::string_view script,
                          std::function<void(std::optional<std::string>)> done) = 0;
    // The same, waiting for the answer (the engine's events run meanwhile, the kit's do
    // not); nullopt on an exception or after kScriptTimeout.
    virtual std::optional<std::string> evaluateNow(std::string_view script) = 0;

    virtual void setSize(CGSize size) = 0;
    virtual void setZoom(double zoom) = 0;
    // Draws the page's pixels, its top left at the origin of cr, in points.
    virtual void draw(cairo_t* cr) = 0;

    // Input at points of the page: a click (press and release of the primary button), a
    // scroll by delta points (positive: the content moves up and left), text for the
    // focused field, a key.
    virtual void click(CGPoint point) = 0;
    virtual void scrollBy(CGPoint point, CGSize delta) = 0;
    virtual void insertText(std::string_view text) = 0;
    virtual void pressKey(WebKey key) = 0;
};

}  // namespace detail
