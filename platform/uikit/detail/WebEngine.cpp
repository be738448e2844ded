// WebKitGTK behind the kit's web view. The only file of the kit that includes GTK.
//
//  (1) One engine per process, started on the first page: the display, GTK (no locale
//      change, X11, the screen's scale), one ephemeral web context, and GLib's default
//      main context served by the main run loop (GLibMainContext below). A start that
//      fails is remembered with its reason; the pages asked for later fail with it.
//  (2) A page is a WebKitWebView in a GtkOffscreenWindow of the view's size. Hardware
//      acceleration is off, so the page is drawn in this process after each update and the
//      window's damage events say when; smooth scrolling is off, so a scroll shows at once.
//  (3) Nothing leaves the app: the data manager is ephemeral, downloads are cancelled,
//      dialogs that would open windows (file choosers, printing, new windows) are
//      answered here.
//  (4) Each page runs scripts of the kit's in a world of its own (the page's scripts do not
//      see it): one tells the kit when the focus moves and whether the focused element takes
//      text, so the keyboard comes for a field a person tapped; one where the page has
//      scrolled to, for the web view's scroll indicators.
//  (5) Events for the client go through deliver(): at once, or, while a synchronous script
//      runs (the client is inside a call of its own), queued and delivered in order on
//      the main queue afterwards.
//  (6) The program does not link WebKitGTK: the engine's start opens it (SharedLibrary)
//      and resolves the functions this file calls into a table (wk()), so a run without
//      web views never loads it, GTK and their dependencies. Everything that calls wk()
//      runs after a start that succeeded (a page exists, or the context does). GLib, GObject
//      and GIO, which the kit links anyway, are called directly.
//  (7) Each page has a style sheet of the kit's that hides the engine's scrollbars.
//  (8) Pages share one web process, kept warm between them: the engine holds a page of its
//      own that never shows anything (the anchor), and every page is made related to it,
//      so a screen that opens a web page after another closed does not wait for a new
//      process to start. The anchor goes, and its process ends once no page is left, when
//      no page has been open for kWarmProcessIdleLimit, when the app is told memory is
//      short or goes to the background, and when the process ends by itself; the next
//      page makes a new one. A screen likely to open a page may start the engine and the
//      warm process ahead (startAhead()); they then wait for a page as after the last one
//      went. A page made in a running process navigates once it has painted (see
//      holdUntilPainted).
#include "platform/uikit/detail/WebEngine.h"

#include <gtk/gtk.h>
#include <poll.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/VirtualDisplay.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLError.h"

namespace {

// --- GLib's main context, served by the main run loop

class GLibMainContext final : public ForeignEventLoop {
public:
    NSTimeInterval prepare(std::vector<pollfd>& fds) override {
        GMainContext* context = g_main_context_default();
        Round round;
        round.acquired = g_main_context_acquire(context);
        if (!round.acquired) {  // another thread runs it: nothing to do here
            rounds_.push_back(std::move(round));
            return std::numeric_limits<double>::infinity();
        }
        const bool ready = g_main_context_prepare(context, &round.priority);
        gint timeout = -1;
        round.fds.resize(8);
        for (;;) {
            const gint needed =
                g_main_context_query(context, round.priority, &timeout, round.fds.data(),
                                     static_cast<gint>(round.fds.size()));
            if (needed <= static_cast<gint>(round.fds.size())) {
                round.fds.resize(size_t(needed));
                break;
            }
            round.fds.resize(size_t(needed));
        }
        for (const GPollFD& f : round.fds)
            fds.push_back(pollfd{f.fd, static_cast<short>(f.events), 0});
        rounds_.push_back(std::move(round));
        if (ready || timeout == 0) return 0;
        return timeout < 0 ? std::numeric_limits<double>::infinity() : timeout / 1000.0;
    }

    bool finish(const pollfd* fds, size_t count) override {
        Round round = std::move(rounds_.back());  // the innermost prepare
        rounds_.pop_back();
        if (!round.acquired) return false;
        GMainContext* context = g_main_context_default();
        for (size_t i = 0; i < round.fds.size() && i < count; ++i)
            round.fds[i].revents = static_cast<gushort>(fds[i].revents);
        const bool some = g_main_context_check(context, round.priority, round.fds.data(),
                                               static_cast<gint>(round.fds.size()));
        if (some) g_main_context_dispatch(context);
        g_main_context_release(context);
        return some;
    }

private:
    struct Round {
        bool acquired = false;
        gint priority = 0;
        std::vector<GPollFD> fds;
    };
    std::vector<Round> rounds_;
};

// --- The engine's library (6)

// Every function of WebKitGTK and the libraries it brings (GTK, GDK, libsoup, JavaScriptCore)
// this file calls, each a pointer of its declaration's type in the table below.
#define VESK_WEBKIT_FUNCTIONS(F)                                            \
    F(gdk_display_get_default)                                              \
    F(gdk_display_get_default_seat)                                         \
    F(gdk_event_free)                                                       \
    F(gdk_event_new)                                                        \
    F(gdk_event_set_device)                                                 \
    F(gdk_event_set_source_device)                                          \
    F(gdk_keymap_get_entries_for_keyval)                                    \
    F(gdk_keymap_get_for_display)                                           \
    F(gdk_seat_get_keyboard)                                                \
    F(gdk_seat_get_pointer)                                                 \
    F(gtk_container_add)                                                    \
    F(gtk_container_check_resize)                                           \
    F(gtk_disable_setlocale)                                                \
    F(gtk_init_check)                                                       \
    F(gtk_offscreen_window_new)                                             \
    F(gtk_widget_destroy)                                                   \
    F(gtk_widget_draw)                                                      \
    F(gtk_widget_event)                                                     \
    F(gtk_widget_get_allocation)                                            \
    F(gtk_widget_get_window)                                                \
    F(gtk_widget_grab_focus)                                                \
    F(gtk_widget_show_all)                                                  \
    F(gtk_window_resize)                                                    \
    F(gtk_window_set_default_size)                                          \
    F(jsc_value_get_context)                                                \
    F(jsc_value_is_null)                                                    \
    F(jsc_value_is_undefined)                                               \
    F(jsc_value_to_string)                                                  \
    F(soup_cookie_free)                                                     \
    F(soup_cookie_new)                                                      \
    F(soup_cookie_set_http_only)                                            \
    F(soup_cookie_set_secure)                                               \
    F(soup_message_headers_iter_init)                                       \
    F(soup_message_headers_iter_next)                                       \
    F(soup_message_headers_replace)                                         \
    F(soup_session_error_quark)                                             \
    F(webkit_back_forward_list_get_back_item)                               \
    F(webkit_back_forward_list_get_forward_item)                            \
    F(webkit_back_forward_list_item_get_uri)                                \
    F(webkit_cookie_manager_add_cookie)                                     \
    F(webkit_cookie_manager_add_cookie_finish)                              \
    F(webkit_download_cancel)                                               \
    F(webkit_file_chooser_request_cancel)                                   \
    F(webkit_javascript_result_get_js_value)                                \
    F(webkit_navigation_action_get_navigation_type)                         \
    F(webkit_navigation_action_get_request)                                 \
    F(webkit_navigation_action_is_redirect)                                 \
    F(webkit_navigation_action_is_user_gesture)                             \
    F(webkit_navigation_policy_decision_get_navigation_action)              \
    F(webkit_network_error_quark)                                           \
    F(webkit_policy_decision_ignore)                                        \
    F(webkit_policy_decision_use)                                           \
    F(webkit_policy_error_quark)                                            \
    F(webkit_response_policy_decision_is_mime_type_supported)               \
    F(webkit_settings_set_enable_developer_extras)                          \
    F(webkit_settings_set_enable_smooth_scrolling)                          \
    F(webkit_settings_set_hardware_acceleration_policy)                     \
    F(webkit_settings_set_javascript_can_open_windows_automatically)        \
    F(webkit_uri_request_get_http_headers)                                  \
    F(webkit_uri_request_get_http_method)                                   \
    F(webkit_uri_request_get_uri)                                           \
    F(webkit_uri_request_new)                                               \
    F(webkit_uri_response_get_status_code)                                  \
    F(webkit_user_content_manager_add_script)                               \
    F(webkit_user_content_manager_add_style_sheet)                          \
    F(webkit_user_content_manager_register_script_message_handler_in_world) \
    F(webkit_user_script_new_for_world)                                     \
    F(webkit_user_script_unref)                                             \
    F(webkit_user_style_sheet_new)                                          \
    F(webkit_user_style_sheet_unref)                                        \
    F(webkit_web_context_allow_tls_certificate_for_host)                    \
    F(webkit_web_context_new_with_website_data_manager)                     \
    F(webkit_web_context_set_cache_model)                                   \
    F(webkit_web_resource_get_response)                                     \
    F(webkit_web_view_evaluate_javascript)                                  \
    F(webkit_web_view_evaluate_javascript_finish)                           \
    F(webkit_web_view_execute_editing_command_with_argument)                \
    F(webkit_web_view_get_back_forward_list)                                \
    F(webkit_web_view_get_main_resource)                                    \
    F(webkit_web_view_get_settings)                                         \
    F(webkit_web_view_get_type)                                             \
    F(webkit_web_view_get_uri)                                              \
    F(webkit_web_view_get_user_content_manager)                             \
    F(webkit_web_view_go_back)                                              \
    F(webkit_web_view_go_forward)                                           \
    F(webkit_web_view_load_bytes)                                           \
    F(webkit_web_view_load_request)                                         \
    F(webkit_web_view_reload)                                               \
    F(webkit_web_view_set_zoom_level)                                       \
    F(webkit_web_view_stop_loading)                                         \
    F(webkit_website_data_manager_get_cookie_manager)                       \
    F(webkit_website_data_manager_new_ephemeral)

struct WebKitFunctions {
#define VESK_WEBKIT_SLOT(name) decltype(&::name) name = nullptr;
    VESK_WEBKIT_FUNCTIONS(VESK_WEBKIT_SLOT)
#undef VESK_WEBKIT_SLOT
};

// The library's file: VESK_WEBKIT_LIBRARY when set (another build of the engine, or a
// missing file to see how the kit fares without one), else the one the headers are of.
std::string webKitFileName() {
    const char* named = std::getenv("VESK_WEBKIT_LIBRARY");
    return named && *named ? named : "libwebkit2gtk-4.1.so.0";
}

// Opens the library and fills functions; false with the reason in why.
bool loadWebKit(WebKitFunctions& functions, std::string* why) {
    auto library = SharedLibrary::open(webKitFileName(), why);
    if (!library) return false;
#define VESK_WEBKIT_RESOLVE(name) &&library->resolve(#name, functions.name, why)
    return true VESK_WEBKIT_FUNCTIONS(VESK_WEBKIT_RESOLVE);
#undef VESK_WEBKIT_RESOLVE
}

// GObject casts without the checks of the toolkit's cast macros, which call the library's
// type functions directly (and would link the library).
template <class T>
T* gcast(gpointer object) {
    return static_cast<T*>(object);
}

// --- The engine (1)

struct Engine {
    bool started = false;
    WebKitFunctions functions;  // filled at the start (6)
    std::optional<NSError> failure;
    WebKitWebContext* context = nullptr;
    WebKitCookieManager* cookies = nullptr;
    std::shared_ptr<GLibMainContext> loop;
    // The script context the engine answers scripts in, kept for the process. The engine
    // drops its own reference after a pause, which would end its virtual machine, and make
    // the next script start a new one; the end of one also runs inline standard library
    // code bound to this program's copy, which the sanitizer build checks and cannot follow.
    JSCContext* scriptContext = nullptr;
    // The page whose web process the pages share (8), and how many pages there are.
    WebKitWebView* anchor = nullptr;
    int pages = 0;
    uint64_t idleRound = 0;  // counts the times the last page went, for the idle limit
    bool reclaim = false;    // memory ran short while pages were open: no warm wait after
};

Engine& engine() {
    static auto* e = new Engine();
    return *e;
}

// The engine's functions; only once the engine has started without failure (6).
const WebKitFunctions& wk() { return engine().functions; }

// Certificates accepted for hosts (UIWebView::allowCertificateForHost), as PEM text, kept
// for the engine's start when it has not started yet.
struct CertificateException {
    std::string pem;
    std::string host;
};

std::vector<CertificateException>& certificateExceptions() {
    static auto* exceptions = new std::vector<CertificateException>();
    return *exceptions;
}

void applyCertificateException(const CertificateException& exception) {
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_pem(exception.pem.c_str(), -1, &error);
    if (!certificate) {
        g_clear_error(&error);
        return;
    }
    wk().webkit_web_context_allow_tls_certificate_for_host(engine().context, certificate,
                                                           exception.host.c_str());
    g_object_unref(certificate);
}

NSError engineUnavailable(const std::string& why) {
    return NSError::withDescription(WebKitErrorDomain, WebKitErrorEngineUnavailable,
                                    "The web view's browser engine cannot run: " + why);
}

void cancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    wk().webkit_download_cancel(download);
}

bool startEngine() {
    Engine& e = engine();
    if (e.started) return !e.failure;
    e.started = true;
    std::string missing;
    if (!loadWebKit(e.functions, &missing)) {
        e.failure = engineUnavailable(missing);
        return false;
    }
    const char* named = std::getenv("DISPLAY");
    std::string display = named ? named : "";
    if (display.empty()) {
        std::string why;
        auto started = startVirtualDisplay(&why);
        if (!started) {
            e.failure = engineUnavailable(why);
            return false;
        }
        display = *started;
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    // The page draws at the screen's scale; GTK reads these once, at its start.
    const int scale = std::max(1, int(std::lround(UIScreen::mainScreen()->scale())));
    ::setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to look for
    // Pages are drawn with Cairo in this process (hardware acceleration is off, (2)): GTK
    // need not probe the display's GL at its start, nor the engine look for a GPU to share
    // buffers with. Each probe loads the GL driver (and its compiler back end), a good part
    // of the first page's wait.
    ::setenv("GDK_GL", "disable", 1);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    wk().gtk_disable_setlocale();  // the kit's number formats stay the C locale's
    if (!wk().gtk_init_check(nullptr, nullptr)) {
        e.failure = engineUnavailable("cannot open the X display \"" + display + "\"");
        return false;
    }
    WebKitWebsiteDataManager* data = wk().webkit_website_data_manager_new_ephemeral();
    e.context = wk().webkit_web_context_new_with_website_data_manager(data);
    e.cookies = wk().webkit_website_data_manager_get_cookie_manager(data);
    g_object_unref(data);  // the context holds it
    // No memory or HTTP cache: pages share one process (8), and a page opened later asks
    // the server again, as one in a process of its own did (an app's pages are small).
    wk().webkit_web_context_set_cache_model(e.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(e.context, "download-started", G_CALLBACK(cancelDownload), nullptr);
    e.loop = std::make_shared<GLibMainContext>();
    NSRunLoop::mainRunLoop()->addForeignEventLoop(e.loop);
    for (const auto& exception : certificateExceptions()) applyCertificateException(exception);
    return true;
}

// --- The shared web process (8)

void dropAnchor() {
    Engine& e = engine();
    WebKitWebView* anchor = std::exchange(e.anchor, nullptr);
    if (!anchor) return;
    g_signal_handlers_disconnect_matched(anchor, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &e);
    wk().gtk_widget_destroy(gcast<GtkWidget>(anchor));
    g_object_unref(anchor);
}

void anchorProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    // Later pages would be related to a page without a process: the next one makes anew.
    DispatchQueue::main()->async([] { dropAnchor(); });
}

// The page new pages are related to, made (and its process started) when there is none.
WebKitWebView* anchorPage() {
    Engine& e = engine();
    // The center may have been reset (tests do so between cases): registered anew each time.
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(&e);
    for (const char* name : {UIApplicationDidReceiveMemoryWarningNotification,
                             UIApplicationDidEnterBackgroundNotification}) {
        center->addObserver(
            &e,
            [](const NSNotification&) {
                if (engine().pages == 0)
                    dropAnchor();
                else
                    engine().reclaim = true;
            },
            name);
    }
    if (e.anchor) return e.anchor;
    e.anchor = gcast<WebKitWebView>(g_object_ref_sink(
        g_object_new(wk().webkit_web_view_get_type(), "web-context", e.context, nullptr)));
    wk().webkit_settings_set_hardware_acceleration_policy(
        wk().webkit_web_view_get_settings(e.anchor), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(e.anchor, "web-process-terminated", G_CALLBACK(anchorProcessEnded), &e);
    WebKitURIRequest* blank = wk().webkit_uri_request_new("about:blank");
    wk().webkit_web_view_load_request(e.anchor, blank);
    g_object_unref(blank);
    return e.anchor;
}

// No page is open: the warm process goes after the idle limit unless a page is made first.
void dropAnchorWhenIdle() {
    const uint64_t round = ++engine().idleRound;
    DispatchQueue::main()->after(detail::WebPage::kWarmProcessIdleLimit, [round] {
        if (engine().pages == 0 && engine().idleRound == round) dropAnchor();
    });
}

// A page went: after the idle limit with none made since, the warm process goes too.
void pageWent() {
    Engine& e = engine();
    if (--e.pages > 0) return;
    if (std::exchange(e.reclaim, false)) {
        dropAnchor();
        return;
    }
    dropAnchorWhenIdle();
}

// --- Cookies: the kit's cookies for a URL, copied into the engine before it loads it

struct CookieCopy {
    int left = 0;
    std::function<void()> then;
};

void cookieAdded(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* copy = static_cast<std::shared_ptr<CookieCopy>*>(data);
    wk().webkit_cookie_manager_add_cookie_finish(gcast<WebKitCookieManager>(manager), result,
                                                 nullptr);
    if (--(*copy)->left == 0 && (*copy)->then) (*copy)->then();
    delete copy;
}

void copyCookiesThen(const std::string& uri, std::function<void()> then) {
    const auto url = NSURL::URLWithString(uri);
    const std::string scheme = url ? url->scheme() : "";
    if (!url || (scheme != "http" && scheme != "https") || !engine().cookies) {
        then();
        return;
    }
    const auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(*url);
    auto copy = std::make_shared<CookieCopy>();
    copy->then = std::move(then);
    std::vector<SoupCookie*> made;
    for (const auto& c : cookies) {
        int maxAge = -1;  // a session cookie
        if (c->expiresDate()) {
            // The kit's clock may be virtual: the engine gets the time left, not a date.
            const double left = c->expiresDate()->timeIntervalSince1970 - Clock::wallTime();
            if (left <= 0) continue;
            maxAge = int(std::min(left, double(INT_MAX)));
        }
        SoupCookie* cookie = wk().soup_cookie_new(c->name().c_str(), c->value().c_str(),
                                                  c->domain().c_str(), c->path().c_str(), maxAge);
        wk().soup_cookie_set_secure(cookie, c->isSecure());
        wk().soup_cookie_set_http_only(cookie, c->isHTTPOnly());
        made.push_back(cookie);
    }
    if (made.empty()) {
        copy->then();
        return;
    }
    copy->left = int(made.size());
    for (SoupCookie* cookie : made) {
        wk().webkit_cookie_manager_add_cookie(engine().cookies, cookie, nullptr, cookieAdded,
                                              new std::shared_ptr<CookieCopy>(copy));
        wk().soup_cookie_free(cookie);
    }
}

// --- Errors

NSError errorFrom(const GError* error, const std::string& uri) {
    const auto url = NSURL::URLWithString(uri);
    const GQuark domain = error->domain;
    auto urlError = [&](NSURLErrorCode code) {
        NSError e = NSURLErrorMake(code, url);
        e.setObject(NSUnderlyingErrorKey,
                    NSError::withDescription(g_quark_to_string(domain), error->code,
                                             error->message ? error->message : ""));
        return e;
    };
    if (domain == wk().webkit_policy_error_quark()) {
        NSError e(WebKitErrorDomain, error->code,
                  {{NSLocalizedDescriptionKey, std::string(error->message ? error->message : "")}});
        if (url) {
            e.setObject(NSURLErrorFailingURLErrorKey, *url);
            e.setObject(NSURLErrorFailingURLStringErrorKey, url->absoluteString());
        }
        return e;
    }
    if (domain == wk().webkit_network_error_quark()) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return urlError(NSURLErrorCancelled);
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                return urlError(NSURLErrorUnsupportedURL);
            case WEBKIT_NETWORK_ERROR_TRANSPORT:
                return urlError(NSURLErrorNetworkConnectionLost);
            default:
                return urlError(NSURLErrorUnknown);
        }
    }
    if (domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
                return urlError(NSURLErrorCannotConnectToHost);
            case G_IO_ERROR_TIMED_OUT:
                return urlError(NSURLErrorTimedOut);
            case G_IO_ERROR_HOST_NOT_FOUND:
                return urlError(NSURLErrorCannotFindHost);
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return urlError(NSURLErrorNotConnectedToInternet);
            case G_IO_ERROR_BROKEN_PIPE:
            case G_IO_ERROR_NOT_CONNECTED:
                return urlError(NSURLErrorNetworkConnectionLost);
            case G_IO_ERROR_CANCELLED:
                return urlError(NSURLErrorCancelled);
            default:
                return urlError(NSURLErrorUnknown);
        }
    }
    if (domain == G_RESOLVER_ERROR) return urlError(NSURLErrorCannotFindHost);
    if (domain == G_TLS_ERROR) {
        return urlError(error->code == G_TLS_ERROR_BAD_CERTIFICATE
                            ? NSURLErrorServerCertificateUntrusted
                            : NSURLErrorSecureConnectionFailed);
    }
    if (domain == wk().soup_session_error_quark()) {
        switch (error->code) {
            case SOUP_SESSION_ERROR_PARSING:
                return urlError(NSURLErrorCannotParseResponse);
            case SOUP_SESSION_ERROR_ENCODING:
                return urlError(NSURLErrorCannotDecodeContentData);
            case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
                return urlError(NSURLErrorHTTPTooManyRedirects);
            case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
            case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
                return urlError(NSURLErrorRedirectToNonExistentLocation);
            default:
                return urlError(NSURLErrorUnknown);
        }
    }
    return urlError(NSURLErrorUnknown);
}

UIWebViewNavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return UIWebViewNavigationTypeLinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return UIWebViewNavigationTypeFormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return UIWebViewNavigationTypeBackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return UIWebViewNavigationTypeReload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return UIWebViewNavigationTypeFormResubmitted;
        default:
            return UIWebViewNavigationTypeOther;
    }
}

// The request of a navigation as the kit's: URL, method and header fields.
NSURLRequest kitRequestOf(WebKitURIRequest* request) {
    NSMutableURLRequest out(NSURL::URLWithString(wk().webkit_uri_request_get_uri(request)));
    if (const char* method = wk().webkit_uri_request_get_http_method(request))
        out.setHTTPMethod(method);
    if (SoupMessageHeaders* headers = wk().webkit_uri_request_get_http_headers(request)) {
        SoupMessageHeadersIter it;
        wk().soup_message_headers_iter_init(&it, headers);
        const char* name;
        const char* value;
        while (wk().soup_message_headers_iter_next(&it, &name, &value)) out.addValue(value, name);
    }
    return out;
}

// The kit's script in every page (4): posts "<field><gesture>" ("1" or "0" each) to the
// focus handler when an element gains or loses the focus, and on each click (a tap on the
// field that has the focus already brings the keyboard too). navigator.userActivation says
// whether a person's input is under way (older engines lack it: then every move counts).
constexpr const char* kScriptWorld = "vesk";
constexpr const char* kFocusHandler = "veskFocus";
constexpr const char* kFocusWatchScript =
    "(function(){"
    "function takesText(e){if(!e)return false;if(e.isContentEditable)return true;"
    "var t=e.tagName;if(t==='TEXTAREA')return !e.readOnly&&!e.disabled;"
    "if(t!=='INPUT')return false;return !e.readOnly&&!e.disabled&&"
    "/^(text|search|url|tel|email|password|number|)$/"
    ".test((e.getAttribute('type')||'').toLowerCase());}"
    "function tell(){var u=navigator.userActivation;"
    "window.webkit.messageHandlers.veskFocus.postMessage("
    "(takesText(document.activeElement)?'1':'0')+(!u||u.isActive?'1':'0'));}"
    "document.addEventListener('focusin',tell,true);"
    "document.addEventListener('focusout',function(){setTimeout(tell,0);},true);"
    "document.addEventListener('click',tell,true);"
    "})();";

// The kit's other script in every page (4): posts the page's scroll offsets, viewport and
// document sizes ("x,y,width,height,documentWidth,documentHeight") to the scroll handler
// each time the page scrolls.
constexpr const char* kScrollHandler = "veskScroll";
constexpr const char* kScrollWatchScript =
    "(function(){function tell(){var d=document.documentElement,b=document.body;if(!d)return;"
    "window.webkit.messageHandlers.veskScroll.postMessage([scrollX,scrollY,innerWidth,"
    "innerHeight,Math.max(d.scrollWidth,b?b.scrollWidth:0),"
    "Math.max(d.scrollHeight,b?b.scrollHeight:0)].join(','));}"
    "window.addEventListener('scroll',tell,{passive:true});"
    "})();";

// What the scroll handler is sent, or nullopt for anything else.
std::optional<detail::WebScrollMetrics> scrollMetricsFrom(const std::string& text) {
    double m[6];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < 6; ++i) {
        const auto [next, error] = std::from_chars(at, end, m[i]);
        if (error != std::errc() || !std::isfinite(m[i])) return std::nullopt;
        at = next;
        if (i < 5) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    return detail::WebScrollMetrics{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// The kit's style in every frame (7): the engine's desktop scrollbars are not drawn (a
// phone's page shows none at rest; the web view draws its own thin indicators while a
// finger scrolls it). A user sheet's important rules win over the page's own.
constexpr const char* kNoScrollbarsStyle =
    "*{scrollbar-width:none!important}"
    "::-webkit-scrollbar{display:none!important;width:0!important;height:0!important}";

std::optional<std::string> textOfValue(JSCValue* value) {
    if (!value) return std::nullopt;
    if (wk().jsc_value_is_undefined(value) || wk().jsc_value_is_null(value)) return std::string();
    char* text = wk().jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// --- A page (2)

class GtkWebPage;

}  // namespace

struct detail::WebPolicy::State {
    WebKitPolicyDecision* decision = nullptr;  // a reference of ours until answered
    std::string uri;
    std::shared_ptr<bool> pageAlive;

    void answer(bool use) {
        WebKitPolicyDecision* d = std::exchange(decision, nullptr);
        if (!d) return;
        if (!*pageAlive) {
            g_object_unref(d);
            return;
        }
        if (!use) {
            wk().webkit_policy_decision_ignore(d);
            g_object_unref(d);
            return;
        }
        auto alive = pageAlive;
        copyCookiesThen(uri, [d, alive] {
            if (*alive) wk().webkit_policy_decision_use(d);
            g_object_unref(d);
        });
    }
};

detail::WebPolicy::~WebPolicy() {
    if (state_) state_->answer(false);
}

void detail::WebPolicy::use() {
    if (state_) state_->answer(true);
}

void detail::WebPolicy::ignore() {
    if (state_) state_->answer(false);
}

namespace {

class GtkWebPage final : public detail::WebPage {
public:
    GtkWebPage(detail::WebPageClient& client, CGSize size) : client_(client) {
        // Related to the anchor: in its web process, with the same context (8).
        awaitingFirstPaint_ = engine().anchor != nullptr;
        WebKitWebView* anchor = anchorPage();
        ++engine().pages;
        view_ = gcast<WebKitWebView>(g_object_ref_sink(
            g_object_new(wk().webkit_web_view_get_type(), "related-view", anchor, nullptr)));
        WebKitSettings* settings = wk().webkit_web_view_get_settings(view_);
        wk().webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        wk().webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
        wk().webkit_settings_set_enable_developer_extras(settings, FALSE);
        wk().webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        window_ = wk().gtk_offscreen_window_new();
        g_object_ref_sink(window_);
        const int w = std::max(1, int(std::lround(size.width)));
        const int h = std::max(1, int(std::lround(size.height)));
        wk().gtk_window_set_default_size(gcast<GtkWindow>(window_), w, h);
        wk().gtk_container_add(gcast<GtkContainer>(window_), gcast<GtkWidget>(view_));
        wk().gtk_widget_show_all(window_);
        wk().gtk_widget_grab_focus(gcast<GtkWidget>(view_));
        connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy));
        connect(view_, "load-changed", G_CALLBACK(onLoadChanged));
        connect(view_, "load-failed", G_CALLBACK(onLoadFailed));
        connect(view_, "web-process-terminated", G_CALLBACK(onProcessEnded));
        connect(view_, "script-dialog", G_CALLBACK(onScriptDialog));
        connect(view_, "run-file-chooser", G_CALLBACK(onFileChooser));
        connect(view_, "print", G_CALLBACK(onPrint));
        connect(window_, "damage-event", G_CALLBACK(onDamage));
        WebKitUserContentManager* content = wk().webkit_web_view_get_user_content_manager(view_);
        connect(content, "script-message-received::veskFocus", G_CALLBACK(onFocusMessage));
        connect(content, "script-message-received::veskScroll", G_CALLBACK(onScrollMessage));
        for (const char* handler : {kFocusHandler, kScrollHandler})
            wk().webkit_user_content_manager_register_script_message_handler_in_world(
                content, handler, kScriptWorld);
        for (const char* script : {kFocusWatchScript, kScrollWatchScript}) {
            WebKitUserScript* watch = wk().webkit_user_script_new_for_world(
                script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
            wk().webkit_user_content_manager_add_script(content, watch);
            wk().webkit_user_script_unref(watch);
        }
        WebKitUserStyleSheet* style = wk().webkit_user_style_sheet_new(
            kNoScrollbarsStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER,
            nullptr, nullptr);
        wk().webkit_user_content_manager_add_style_sheet(content, style);
        wk().webkit_user_style_sheet_unref(style);
        cancellable_ = g_cancellable_new();
    }

    ~GtkWebPage() override {
        *alive_ = false;
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
        for (auto& [object, id] : handlers_) g_signal_handler_disconnect(object, id);
        wk().webkit_web_view_stop_loading(view_);
        wk().gtk_widget_destroy(window_);
        g_object_unref(window_);
        g_object_unref(view_);
        pageWent();
    }

    void load(const NSURLRequest& request) override {
        if (holdUntilPainted(request.URL() ? request.URL()->absoluteString() : "",
                             [this, request] { load(request); }))
            return;
        const auto& url = request.URL();
        WebKitURIRequest* r = wk().webkit_uri_request_new(url ? url->absoluteString().c_str() : "");
        if (SoupMessageHeaders* headers = wk().webkit_uri_request_get_http_headers(r)) {
            for (const auto& [name, value] : request.allHTTPHeaderFields())
                wk().soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
        wk().webkit_web_view_load_request(view_, r);
        g_object_unref(r);
    }

    void loadBytes(const Data& data, const std::string& MIMEType, const std::string& encoding,
                   const std::string& baseURI) override {
        if (holdUntilPainted(baseURI, [this, data, MIMEType, encoding, baseURI] {
                loadBytes(data, MIMEType, encoding, baseURI);
            }))
            return;
        GBytes* bytes = g_bytes_new(data.bytes(), data.length());
        wk().webkit_web_view_load_bytes(view_, bytes, MIMEType.empty() ? nullptr : MIMEType.c_str(),
                                        encoding.empty() ? nullptr : encoding.c_str(),
                                        baseURI.c_str());
        g_bytes_unref(bytes);
    }

    void stop() override {
        navigation_ = {};  // a navigation held is stopped before it starts
        wk().webkit_web_view_stop_loading(view_);
    }
    void reload() override {
        releaseHeld();
        wk().webkit_web_view_reload(view_);
    }
    void goBack() override {
        releaseHeld();
        wk().webkit_web_view_go_back(view_);
    }
    void goForward() override {
        releaseHeld();
        wk().webkit_web_view_go_forward(view_);
    }

    std::optional<std::string> backURI() const override {
        WebKitBackForwardList* list = wk().webkit_web_view_get_back_forward_list(view_);
        WebKitBackForwardListItem* item = wk().webkit_back_forward_list_get_back_item(list);
        if (!item) return std::nullopt;
        return std::string(wk().webkit_back_forward_list_item_get_uri(item));
    }
    std::optional<std::string> forwardURI() const override {
        WebKitBackForwardList* list = wk().webkit_web_view_get_back_forward_list(view_);
        WebKitBackForwardListItem* item = wk().webkit_back_forward_list_get_forward_item(list);
        if (!item) return std::nullopt;
        return std::string(wk().webkit_back_forward_list_item_get_uri(item));
    }
    std::string uri() const override {
        if (navigation_.run) return navigation_.uri;
        const char* uri = wk().webkit_web_view_get_uri(view_);
        return uri ? uri : "";
    }

    void evaluate(std::string_view script,
                  std::function<void(std::optional<std::string>)> done) override {
        struct Call {
            std::function<void(std::optional<std::string>)> done;
        };
        auto* call = new Call{std::move(done)};
        wk().webkit_web_view_evaluate_javascript(
            view_, script.data(), gssize(script.size()), nullptr, nullptr, cancellable_,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> pending(static_cast<Call*>(data));
                GError* error = nullptr;
                JSCValue* value = wk().webkit_web_view_evaluate_javascript_finish(
                    gcast<WebKitWebView>(object), result, &error);
                const bool cancelled =
                    error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (error) g_error_free(error);
                if (value && !engine().scriptContext)
                    engine().scriptContext =
                        gcast<JSCContext>(g_object_ref(wk().jsc_value_get_context(value)));
                std::optional<std::string> text = textOfValue(value);
                if (value) g_object_unref(value);
                if (!cancelled && pending->done) pending->done(std::move(text));
            },
            call);
    }

    std::optional<std::string> evaluateNow(std::string_view script) override {
        struct Answer {
            bool done = false;
            std::optional<std::string> text;
        };
        auto answer = std::make_shared<Answer>();
        ++evaluating_;
        evaluate(script, [answer](std::optional<std::string> text) {
            answer->done = true;
            answer->text = std::move(text);
        });
        // The engine's own clock bounds the wait (the kit's may be virtual and still).
        bool late = false;
        const guint limit = g_timeout_add(
            guint(kScriptTimeout * 1000),
            [](gpointer data) {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &late);
        while (!answer->done && !late) g_main_context_iteration(nullptr, TRUE);
        if (!late) g_source_remove(limit);
        --evaluating_;
        if (evaluating_ == 0 && !held_.empty()) scheduleHeld();
        return answer->done ? answer->text : std::nullopt;
    }

    void setSize(CGSize size) override {
        const int w = std::max(1, int(std::lround(size.width)));
        const int h = std::max(1, int(std::lround(size.height)));
        wk().gtk_window_resize(gcast<GtkWindow>(window_), w, h);
    }

    void setZoom(double zoom) override { wk().webkit_web_view_set_zoom_level(view_, zoom); }

    void draw(cairo_t* cr) override {
        // A size asked for and not yet given (the toolkit gives it on its next frame) is
        // given now, so the window is drawn at the view's size.
        wk().gtk_container_check_resize(gcast<GtkContainer>(window_));
        wk().gtk_widget_draw(window_, cr);
    }

    void click(CGPoint point) override {
        sendPointer(GDK_MOTION_NOTIFY, point);
        sendPointer(GDK_BUTTON_PRESS, point);
        sendPointer(GDK_BUTTON_RELEASE, point);
    }

    void scrollBy(CGPoint point, CGSize delta) override {
        // The engine scrolls a wheel unit by the view's extent to the power 2/3 along it.
        GtkAllocation box;
        wk().gtk_widget_get_allocation(gcast<GtkWidget>(view_), &box);
        const double unitX = std::pow(std::max(1, box.width), 2.0 / 3.0);
        const double unitY = std::pow(std::max(1, box.height), 2.0 / 3.0);
        GdkEvent* event = wk().gdk_event_new(GDK_SCROLL);
        event->scroll.window = gcast<GdkWindow>(g_object_ref(viewWindow()));
        event->scroll.direction = GDK_SCROLL_SMOOTH;
        event->scroll.delta_x = delta.width / unitX;
        event->scroll.delta_y = delta.height / unitY;
        event->scroll.x = event->scroll.x_root = point.x;
        event->scroll.y = event->scroll.y_root = point.y;
        event->scroll.time = eventTime();
        send(event);
    }

    void insertText(std::string_view text) override {
        const std::string copy(text);
        wk().webkit_web_view_execute_editing_command_with_argument(view_, "InsertText",
                                                                   copy.c_str());
    }

    void pressKey(detail::WebKey key) override {
        const guint keyval = key == detail::WebKey::Return ? GDK_KEY_Return : GDK_KEY_BackSpace;
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = wk().gdk_event_new(type);
            event->key.window = gcast<GdkWindow>(g_object_ref(viewWindow()));
            event->key.keyval = keyval;
            event->key.time = eventTime();
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (wk().gdk_keymap_get_entries_for_keyval(
                    wk().gdk_keymap_get_for_display(wk().gdk_display_get_default()), keyval, &keys,
                    &count) &&
                count > 0)
                event->key.hardware_keycode = guint16(keys[0].keycode);
            g_free(keys);
            send(event);
        }
    }

private:
    // A page made in a running web process draws its first frame before it navigates. Until
    // that frame, a draw of the view (the toolkit's or the kit's) may wait inside the engine,
    // up to half a second, for the web process's answer about its backing store. With the
    // navigation sent before that answer, the wait ran out twice for about a third of the
    // pages opened soon after another, which then showed a second late. So the first
    // navigation is held until the first paint (a few milliseconds), or until kHoldLimit
    // passes on the kit's clock without one. A navigation asked for while another is held
    // (also once the paint came and the release has not run yet) replaces it, so the later
    // one goes. True when the navigation was held.
    static constexpr double kHoldLimit = 1.0;
    bool holdUntilPainted(const std::string& uri, std::function<void()> run) {
        if (!awaitingFirstPaint_ && !navigation_.run) return false;
        const bool first = !navigation_.run;
        navigation_ = {uri, std::move(run)};
        if (first) releaseHeldAfter(kHoldLimit);
        return true;
    }
    // The paint came, or none will: a held navigation goes on the next turn of the main
    // queue, not from inside the toolkit's drawing or the engine's signal.
    void firstPaintCame() {
        if (std::exchange(awaitingFirstPaint_, false) && navigation_.run) releaseHeldAfter(0);
    }
    void releaseHeldAfter(double seconds) {
        auto release = [this, alive = alive_] {
            if (*alive) releaseHeld();
        };
        if (seconds > 0)
            DispatchQueue::main()->after(seconds, release);
        else
            DispatchQueue::main()->async(release);
    }
    void releaseHeld() {
        awaitingFirstPaint_ = false;
        if (auto run = std::exchange(navigation_, {}).run) run();
    }

    static detail::WebPageClient& clientOf(gpointer data) {
        return static_cast<GtkWebPage*>(data)->client_;
    }

    void connect(gpointer object, const char* signal, GCallback callback) {
        handlers_.emplace_back(object, g_signal_connect(object, signal, callback, this));
    }

    // (5)
    void deliver(std::function<void()> event) {
        if (evaluating_ == 0 && held_.empty()) {
            event();
            return;
        }
        held_.push_back(std::move(event));
        if (evaluating_ == 0) scheduleHeld();
    }
    void scheduleHeld() {
        if (drainScheduled_) return;
        drainScheduled_ = true;
        auto alive = alive_;
        DispatchQueue::main()->async([this, alive] {
            if (!*alive) return;
            drainScheduled_ = false;
            while (evaluating_ == 0 && !held_.empty()) {
                auto event = std::move(held_.front());
                held_.pop_front();
                event();
                if (!*alive) return;
            }
        });
    }

    GdkWindow* viewWindow() const { return wk().gtk_widget_get_window(gcast<GtkWidget>(view_)); }

    // The HTTP status of the reply the page being shown came in; 0 when it has none.
    int64_t mainResourceStatus() const {
        WebKitWebResource* resource = wk().webkit_web_view_get_main_resource(view_);
        WebKitURIResponse* response =
            resource ? wk().webkit_web_resource_get_response(resource) : nullptr;
        return response ? int64_t(wk().webkit_uri_response_get_status_code(response)) : 0;
    }
    static guint32 eventTime() { return guint32(g_get_monotonic_time() / 1000); }

    void send(GdkEvent* event) {
        GdkDevice* pointer = wk().gdk_seat_get_pointer(
            wk().gdk_display_get_default_seat(wk().gdk_display_get_default()));
        GdkSeat* seat = wk().gdk_display_get_default_seat(wk().gdk_display_get_default());
        GdkDevice* device = event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE
                                ? wk().gdk_seat_get_keyboard(seat)
                                : pointer;
        wk().gdk_event_set_device(event, device);
        wk().gdk_event_set_source_device(event, device);
        wk().gtk_widget_event(gcast<GtkWidget>(view_), event);
        wk().gdk_event_free(event);
    }

    void sendPointer(GdkEventType type, CGPoint point) {
        GdkEvent* event = wk().gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            event->motion.window = gcast<GdkWindow>(g_object_ref(viewWindow()));
            event->motion.x = event->motion.x_root = point.x;
            event->motion.y = event->motion.y_root = point.y;
            event->motion.time = eventTime();
        } else {
            event->button.window = gcast<GdkWindow>(g_object_ref(viewWindow()));
            event->button.x = event->button.x_root = point.x;
            event->button.y = event->button.y_root = point.y;
            event->button.button = 1;
            event->button.time = eventTime();
            if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
        }
        send(event);
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // Only what the engine can show is shown: nothing is downloaded. (3)
            auto* response = gcast<WebKitResponsePolicyDecision>(decision);
            if (wk().webkit_response_policy_decision_is_mime_type_supported(response))
                wk().webkit_policy_decision_use(decision);
            else
                wk().webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        WebKitNavigationAction* action =
            wk().webkit_navigation_policy_decision_get_navigation_action(
                gcast<WebKitNavigationPolicyDecision>(decision));
        WebKitURIRequest* request = wk().webkit_navigation_action_get_request(action);
        detail::WebNavigationAction kitAction;
        kitAction.request = kitRequestOf(request);
        kitAction.type =
            navigationTypeOf(wk().webkit_navigation_action_get_navigation_type(action));
        kitAction.redirect = wk().webkit_navigation_action_is_redirect(action);
        kitAction.userGesture = wk().webkit_navigation_action_is_user_gesture(action);
        kitAction.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        auto state = std::make_shared<detail::WebPolicy::State>();
        state->decision = gcast<WebKitPolicyDecision>(g_object_ref(decision));
        state->uri = wk().webkit_uri_request_get_uri(request);
        state->pageAlive = self->alive_;
        self->deliver([self, kitAction = std::move(kitAction), state]() mutable {
            self->client_.webPageDecideNavigation(kitAction, detail::WebPolicy(state));
        });
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                self->open_ = true;
                self->deliver([self, uri = self->uri()] { self->client_.webPageLoadStarted(uri); });
                break;
            case WEBKIT_LOAD_COMMITTED: {
                const int64_t status = self->mainResourceStatus();
                self->deliver([self, status] { self->client_.webPageLoadCommitted(status); });
                break;
            }
            case WEBKIT_LOAD_FINISHED:
                self->open_ = false;
                self->deliver([self] { self->client_.webPageLoadFinished(); });
                break;
            default:
                break;
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        NSError failure = errorFrom(error, uri ? uri : "");
        self->deliver([self, failure] { self->client_.webPageLoadFailed(failure); });
        return TRUE;  // no error page: the page shown stays
    }

    static void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        self->firstPaintCame();  // none is coming from that process: a held load goes now
        if (!self->open_) return;
        self->open_ = false;
        const NSError failure = NSError::withDescription(
            WebKitErrorDomain, WebKitErrorEngineUnavailable, "The web page's process ended");
        self->deliver([self, failure] {
            self->client_.webPageLoadFailed(failure);
            self->client_.webPageLoadFinished();
        });
    }

    // Page dialogs get their default answers (alert: dismissed, confirm: cancel, prompt:
    // none); file choosers and printing are refused. (3)
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
        wk().webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    static gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

    static void onFocusMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        char* text = wk().jsc_value_to_string(wk().webkit_javascript_result_get_js_value(result));
        const std::string message = text ? text : "";
        g_free(text);
        if (message.size() != 2) return;
        const bool field = message[0] == '1';
        const bool gesture = message[1] == '1';
        self->deliver(
            [self, field, gesture] { self->client_.webPageFocusChanged(field, gesture); });
    }

    static void onScrollMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        char* text = wk().jsc_value_to_string(wk().webkit_javascript_result_get_js_value(result));
        const std::optional<detail::WebScrollMetrics> metrics = scrollMetricsFrom(text ? text : "");
        g_free(text);
        if (!metrics) return;
        self->deliver([self, m = *metrics] { self->client_.webPageScrolled(m); });
    }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        self->firstPaintCame();
        self->client_.webPageDamaged();
        return FALSE;
    }

    detail::WebPageClient& client_;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::vector<std::pair<gpointer, gulong>> handlers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::deque<std::function<void()>> held_;
    int evaluating_ = 0;
    bool drainScheduled_ = false;
    bool open_ = false;  // the engine has a load between started and finished
    // The first navigation of a page made in the warm process waits for the page's first
    // paint (see holdUntilPainted).
    struct HeldNavigation {
        std::string uri;
        std::function<void()> run;
    };
    bool awaitingFirstPaint_ = false;  // made in a running process, not yet painted
    HeldNavigation navigation_;
};

}  // namespace

std::unique_ptr<detail::WebPage> detail::WebPage::create(WebPageClient& client, CGSize size,
                                                         NSError* error) {
    assertMainThread();
    if (!startEngine()) {
        if (error) *error = *engine().failure;
        return nullptr;
    }
    return std::make_unique<GtkWebPage>(client, size);
}

void detail::WebPage::startAhead() {
    assertMainThread();
    auto start = [] {
        if (!startEngine()) return;      // the pages made later fail with the reason
        if (engine().pages > 0) return;  // a page came first, with the process
        anchorPage();
        dropAnchorWhenIdle();  // counted from now, also for a process already warm
    };
    if (engine().started) {
        DispatchQueue::main()->async(start);
        return;
    }
    // Loading the library (mapping and relocating it and what it needs) is the longest part
    // of the engine's start and needs no main thread: a worker does it first, and the start
    // then finds it loaded. It stays loaded for the process either way.
    DispatchQueue::global()->async([start] {
        std::string ignored;  // a failure is reported by the start
        SharedLibrary::open(webKitFileName(), &ignored);
        DispatchQueue::main()->async(start);
    });
}

bool detail::WebPage::allowCertificateForHost(const Data& certificateDER, const std::string& host) {
    assertMainThread();
    if (certificateDER.empty() || host.empty()) return false;
    gchar* base64 = g_base64_encode(certificateDER.bytes(), certificateDER.length());
    std::string body = base64;
    g_free(base64);
    CertificateException exception;
    exception.pem = "-----BEGIN CERTIFICATE-----\n";
    for (size_t at = 0; at < body.size(); at += 64) exception.pem += body.substr(at, 64) + "\n";
    exception.pem += "-----END CERTIFICATE-----\n";
    exception.host = host;
    GError* error = nullptr;
    GTlsCertificate* check = g_tls_certificate_new_from_pem(exception.pem.c_str(), -1, &error);
    if (!check) {
        g_clear_error(&error);
        return false;
    }
    g_object_unref(check);
    if (engine().context) applyCertificateException(exception);
    certificateExceptions().push_back(std::move(exception));
    return true;
}

std::string detail::WebPage::engineURI(const std::string& text) {
    if (!engine().context) return text;
    WebKitURIRequest* request = wk().webkit_uri_request_new(text.c_str());
    std::string out = wk().webkit_uri_request_get_uri(request);
    g_object_unref(request);
    return out;
}
#undef VESK_WEBKIT_FUNCTIONS
