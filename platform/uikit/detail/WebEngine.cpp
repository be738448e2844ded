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
//  (4) Each page runs a script of the kit's in a world of its own (the page's scripts do not
//      see it): it tells the kit when the focus moves and whether the focused element takes
//      text, so the keyboard comes for a field a person tapped.
//  (5) Events for the client go through deliver(): at once, or, while a synchronous script
//      runs (the client is inside a call of its own), queued and delivered in order on
//      the main queue afterwards.
#include "platform/uikit/detail/WebEngine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/detail/MainThread.h"
#include "platform/uikit/detail/VirtualDisplay.h"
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
            const gint needed = g_main_context_query(context, round.priority, &timeout,
                                                     round.fds.data(),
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

// --- The engine (1)

struct Engine {
    bool started = false;
    std::optional<NSError> failure;
    WebKitWebContext* context = nullptr;
    WebKitCookieManager* cookies = nullptr;
    std::shared_ptr<GLibMainContext> loop;
    // The script context the engine answers scripts in, kept for the process. The engine
    // drops its own reference after a pause, which would end its virtual machine, and make
    // the next script start a new one; the end of one also runs inline standard library
    // code bound to this program's copy, which the sanitizer build checks and cannot follow.
    JSCContext* scriptContext = nullptr;
};

Engine& engine() {
    static auto* e = new Engine();
    return *e;
}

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
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(exception.pem.c_str(), -1, &error);
    if (!certificate) {
        g_clear_error(&error);
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(engine().context, certificate,
                                                      exception.host.c_str());
    g_object_unref(certificate);
}

NSError engineUnavailable(const std::string& why) {
    return NSError::withDescription(WebKitErrorDomain, WebKitErrorEngineUnavailable,
                                    "The web view's browser engine cannot run: " + why);
}

void cancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
}

bool startEngine() {
    Engine& e = engine();
    if (e.started) return !e.failure;
    e.started = true;
    const char* named = std::getenv("DISPLAY");
    std::string display = named ? named : "";
    if (display.empty()) {
        std::string why;
        auto started = detail::startVirtualDisplay(&why);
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
    gtk_disable_setlocale();           // the kit's number formats stay the C locale's
    if (!gtk_init_check(nullptr, nullptr)) {
        e.failure = engineUnavailable("cannot open the X display \"" + display + "\"");
        return false;
    }
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    e.context = webkit_web_context_new_with_website_data_manager(data);
    e.cookies = webkit_website_data_manager_get_cookie_manager(data);
    g_object_unref(data);  // the context holds it
    webkit_web_context_set_cache_model(e.context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    g_signal_connect(e.context, "download-started", G_CALLBACK(cancelDownload), nullptr);
    e.loop = std::make_shared<GLibMainContext>();
    NSRunLoop::mainRunLoop()->addForeignEventLoop(e.loop);
    for (const auto& exception : certificateExceptions()) applyCertificateException(exception);
    return true;
}

// --- Cookies: the kit's cookies for a URL, copied into the engine before it loads it

struct CookieCopy {
    int left = 0;
    std::function<void()> then;
};

void cookieAdded(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* copy = static_cast<std::shared_ptr<CookieCopy>*>(data);
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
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
        SoupCookie* cookie = soup_cookie_new(c->name().c_str(), c->value().c_str(),
                                             c->domain().c_str(), c->path().c_str(), maxAge);
        soup_cookie_set_secure(cookie, c->isSecure());
        soup_cookie_set_http_only(cookie, c->isHTTPOnly());
        made.push_back(cookie);
    }
    if (made.empty()) {
        copy->then();
        return;
    }
    copy->left = int(made.size());
    for (SoupCookie* cookie : made) {
        webkit_cookie_manager_add_cookie(engine().cookies, cookie, nullptr, cookieAdded,
                                         new std::shared_ptr<CookieCopy>(copy));
        soup_cookie_free(cookie);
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
    if (domain == WEBKIT_POLICY_ERROR) {
        NSError e(WebKitErrorDomain, error->code,
                  {{NSLocalizedDescriptionKey, std::string(error->message ? error->message : "")}});
        if (url) {
            e.setObject(NSURLErrorFailingURLErrorKey, *url);
            e.setObject(NSURLErrorFailingURLStringErrorKey, url->absoluteString());
        }
        return e;
    }
    if (domain == WEBKIT_NETWORK_ERROR) {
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
    if (domain == SOUP_SESSION_ERROR) {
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
    NSMutableURLRequest out(NSURL::URLWithString(webkit_uri_request_get_uri(request)));
    if (const char* method = webkit_uri_request_get_http_method(request)) out.setHTTPMethod(method);
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, headers);
        const char* name;
        const char* value;
        while (soup_message_headers_iter_next(&it, &name, &value)) out.addValue(value, name);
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

std::optional<std::string> textOfValue(JSCValue* value) {
    if (!value) return std::nullopt;
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::string();
    char* text = jsc_value_to_string(value);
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
            webkit_policy_decision_ignore(d);
            g_object_unref(d);
            return;
        }
        auto alive = pageAlive;
        copyCookiesThen(uri, [d, alive] {
            if (*alive) webkit_policy_decision_use(d);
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
        Engine& e = engine();
        view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", e.context, nullptr)));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        window_ = gtk_offscreen_window_new();
        g_object_ref_sink(window_);
        const int w = std::max(1, int(std::lround(size.width)));
        const int h = std::max(1, int(std::lround(size.height)));
        gtk_window_set_default_size(GTK_WINDOW(window_), w, h);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(GTK_WIDGET(view_));
        connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy));
        connect(view_, "load-changed", G_CALLBACK(onLoadChanged));
        connect(view_, "load-failed", G_CALLBACK(onLoadFailed));
        connect(view_, "web-process-terminated", G_CALLBACK(onProcessEnded));
        connect(view_, "script-dialog", G_CALLBACK(onScriptDialog));
        connect(view_, "run-file-chooser", G_CALLBACK(onFileChooser));
        connect(view_, "print", G_CALLBACK(onPrint));
        connect(window_, "damage-event", G_CALLBACK(onDamage));
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
        connect(content, "script-message-received::veskFocus", G_CALLBACK(onFocusMessage));
        webkit_user_content_manager_register_script_message_handler_in_world(
            content, kFocusHandler, kScriptWorld);
        WebKitUserScript* watch = webkit_user_script_new_for_world(
            kFocusWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, watch);
        webkit_user_script_unref(watch);
        cancellable_ = g_cancellable_new();
    }

    ~GtkWebPage() override {
        *alive_ = false;
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
        for (auto& [object, id] : handlers_) g_signal_handler_disconnect(object, id);
        webkit_web_view_stop_loading(view_);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
        g_object_unref(view_);
    }

    void load(const NSURLRequest& request) override {
        const auto& url = request.URL();
        WebKitURIRequest* r = webkit_uri_request_new(url ? url->absoluteString().c_str() : "");
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r)) {
            for (const auto& [name, value] : request.allHTTPHeaderFields())
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
        webkit_web_view_load_request(view_, r);
        g_object_unref(r);
    }

    void loadBytes(const Data& data, const std::string& MIMEType, const std::string& encoding,
                   const std::string& baseURI) override {
        GBytes* bytes = g_bytes_new(data.bytes(), data.length());
        webkit_web_view_load_bytes(view_, bytes, MIMEType.empty() ? nullptr : MIMEType.c_str(),
                                   encoding.empty() ? nullptr : encoding.c_str(),
                                   baseURI.c_str());
        g_bytes_unref(bytes);
    }

    void stop() override { webkit_web_view_stop_loading(view_); }
    void reload() override { webkit_web_view_reload(view_); }
    void goBack() override { webkit_web_view_go_back(view_); }
    void goForward() override { webkit_web_view_go_forward(view_); }

    std::optional<std::string> backURI() const override {
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(list);
        if (!item) return std::nullopt;
        return std::string(webkit_back_forward_list_item_get_uri(item));
    }
    std::optional<std::string> forwardURI() const override {
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_forward_item(list);
        if (!item) return std::nullopt;
        return std::string(webkit_back_forward_list_item_get_uri(item));
    }
    std::string uri() const override {
        const char* uri = webkit_web_view_get_uri(view_);
        return uri ? uri : "";
    }

    void evaluate(std::string_view script,
                  std::function<void(std::optional<std::string>)> done) override {
        struct Call {
            std::function<void(std::optional<std::string>)> done;
        };
        auto* call = new Call{std::move(done)};
        webkit_web_view_evaluate_javascript(
            view_, script.data(), gssize(script.size()), nullptr, nullptr, cancellable_,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, &error);
                const bool cancelled = error && g_error_matches(error, G_IO_ERROR,
                                                                G_IO_ERROR_CANCELLED);
                if (error) g_error_free(error);
                if (value && !engine().scriptContext)
                    engine().scriptContext = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
                std::optional<std::string> text = textOfValue(value);
                if (value) g_object_unref(value);
                if (!cancelled && call->done) call->done(std::move(text));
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
        gtk_window_resize(GTK_WINDOW(window_), w, h);
    }

    void setZoom(double zoom) override { webkit_web_view_set_zoom_level(view_, zoom); }

    void draw(cairo_t* cr) override {
        // A size asked for and not yet given (the toolkit gives it on its next frame) is
        // given now, so the window is drawn at the view's size.
        gtk_container_check_resize(GTK_CONTAINER(window_));
        gtk_widget_draw(window_, cr);
    }

    void click(CGPoint point) override {
        sendPointer(GDK_MOTION_NOTIFY, point);
        sendPointer(GDK_BUTTON_PRESS, point);
        sendPointer(GDK_BUTTON_RELEASE, point);
    }

    void scrollBy(CGPoint point, CGSize delta) override {
        // The engine scrolls a wheel unit by the view's extent to the power 2/3 along it.
        GtkAllocation box;
        gtk_widget_get_allocation(GTK_WIDGET(view_), &box);
        const double unitX = std::pow(std::max(1, box.width), 2.0 / 3.0);
        const double unitY = std::pow(std::max(1, box.height), 2.0 / 3.0);
        GdkEvent* event = gdk_event_new(GDK_SCROLL);
        event->scroll.window = GDK_WINDOW(g_object_ref(viewWindow()));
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
        webkit_web_view_execute_editing_command_with_argument(view_, "InsertText", copy.c_str());
    }

    void pressKey(detail::WebKey key) override {
        const guint keyval = key == detail::WebKey::Return ? GDK_KEY_Return : GDK_KEY_BackSpace;
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(viewWindow()));
            event->key.keyval = keyval;
            event->key.time = eventTime();
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(
                    gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) &&
                count > 0)
                event->key.hardware_keycode = guint16(keys[0].keycode);
            g_free(keys);
            send(event);
        }
    }

private:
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

    GdkWindow* viewWindow() const { return gtk_widget_get_window(GTK_WIDGET(view_)); }
    static guint32 eventTime() { return guint32(g_get_monotonic_time() / 1000); }

    void send(GdkEvent* event) {
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkDevice* device = event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE
                                ? gdk_seat_get_keyboard(seat)
                                : pointer;
        gdk_event_set_device(event, device);
        gdk_event_set_source_device(event, device);
        gtk_widget_event(GTK_WIDGET(view_), event);
        gdk_event_free(event);
    }

    void sendPointer(GdkEventType type, CGPoint point) {
        GdkEvent* event = gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            event->motion.window = GDK_WINDOW(g_object_ref(viewWindow()));
            event->motion.x = event->motion.x_root = point.x;
            event->motion.y = event->motion.y_root = point.y;
            event->motion.time = eventTime();
        } else {
            event->button.window = GDK_WINDOW(g_object_ref(viewWindow()));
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
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_mime_type_supported(response))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        detail::WebNavigationAction kitAction;
        kitAction.request = kitRequestOf(request);
        kitAction.type = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
        kitAction.redirect = webkit_navigation_action_is_redirect(action);
        kitAction.userGesture = webkit_navigation_action_is_user_gesture(action);
        kitAction.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        auto state = std::make_shared<detail::WebPolicy::State>();
        state->decision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
        state->uri = webkit_uri_request_get_uri(request);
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
            case WEBKIT_LOAD_COMMITTED:
                self->deliver([self] { self->client_.webPageLoadCommitted(); });
                break;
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
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    static gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

    static void onFocusMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer data) {
        auto* self = static_cast<GtkWebPage*>(data);
        char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
        const std::string message = text ? text : "";
        g_free(text);
        if (message.size() != 2) return;
        const bool field = message[0] == '1';
        const bool gesture = message[1] == '1';
        self->deliver([self, field, gesture] { self->client_.webPageFocusChanged(field, gesture); });
    }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
        clientOf(data).webPageDamaged();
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
};

}  // namespace

std::unique_ptr<detail::WebPage> detail::WebPage::create(WebPageClient& client, CGSize size,
                                                         NSError* error) {
    detail::assertMainThread();
    if (!startEngine()) {
        if (error) *error = *engine().failure;
        return nullptr;
    }
    return std::make_unique<GtkWebPage>(client, size);
}

bool detail::WebPage::allowCertificateForHost(const Data& certificateDER, const std::string& host) {
    detail::assertMainThread();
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
    WebKitURIRequest* request = webkit_uri_request_new(text.c_str());
    std::string out = webkit_uri_request_get_uri(request);
    g_object_unref(request);
    return out;
}
