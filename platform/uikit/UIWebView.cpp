#include "platform/uikit/UIWebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/detail/ScrollIndicatorView.h"
#include "platform/uikit/detail/WebEngine.h"
#include "platform/urlloading/NSURLError.h"

// How loads run. The engine (detail/WebEngine.h) makes the navigations and reports its
// loads one at a time (started, committed or failed, finished); the web view turns them
// into the delegate's calls.
//  (1) At most one load is under way (load_). It ends in exactly one place: finished
//      (engineFinished), ended here (endLoad: stopped, replaced, destroyed) or failed
//      before the engine had it (fail). Each first takes load_ away, so a delegate call
//      made from there that starts a new load (or stops loading) finds a clean state.
//  (2) A load the app starts asks the delegate here, before the call returns; the engine
//      then asks about the same navigation, which is answered without the delegate
//      (expected_, matched by the engine's spelling of the URL). A navigation of an app
//      load that was replaced meanwhile is ignored. Every other navigation (the page's
//      own, redirects) asks the delegate when the engine asks.
//  (3) A load ended here while the engine still has it open (engineStale_): the engine's
//      events for it, up to its finish, are dropped; the engine finishes a load before it
//      starts the next.
//  (4) Nothing is read for a navigation the delegate refused or whose scheme is not one the
//      web view loads: the engine is told to ignore it before it asks for anything.
//  (5) The engine's events arrive on the main queue after it sends them: a navigation
//      ended here after the engine was told to make it but before its start arrived may
//      still start, and the address that start carries is read when it arrives, so it may
//      already be the next load's. The engine asks about a load of the app before it starts
//      it, and starts the navigations it was told to make in order: a start that comes
//      while the load under way is still to be asked about belongs to a navigation that
//      load replaced (its events are dropped as in (3)); once the engine has asked, the
//      next start is that load's, and the ended ones it never started are forgotten. A load
//      stopped with nothing after it keeps its address (staleStarts_): the start that
//      carries it is that load's, a start of another address means the engine never
//      started it.

namespace {

constexpr size_t kMaxExpectedNavigations = 8;
// A finger that moves farther than this (points) pans the page instead of tapping it.
constexpr CGFloat kWebViewPanSlop = 10;

bool isWebPageScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string webSchemeLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isBlankPage(const NSURL& url) { return url.absoluteString() == "about:blank"; }

// How the indicators fade once the finger lifts (as a scroll view's).
constexpr NSTimeInterval kIndicatorFadeDelay = 0.1;
constexpr NSTimeInterval kIndicatorFadeDuration = 0.25;

}  // namespace

struct UIWebView::Load {
    uint64_t id = 0;
    NSURLRequest request;
    bool engineStarted = false;            // the engine reported its start
    std::optional<std::string> engineURI;  // the engine was told to load this address
    std::optional<NSError> failure;        // why it fails, once the engine finishes it
    int64_t statusCode = 0;                // its reply's HTTP status, once committed
};

// The engine's events, handed to the web view.
class UIWebView::EngineClient : public detail::WebPageClient {
public:
    explicit EngineClient(UIWebView& view) : view_(view) {}
    void webPageDecideNavigation(const detail::WebNavigationAction& action,
                                 detail::WebPolicy policy) override {
        view_.decide(action, std::move(policy));
    }
    void webPageLoadStarted(const std::string& uri) override { view_.engineStarted(uri); }
    void webPageLoadCommitted(int64_t statusCode) override { view_.engineCommitted(statusCode); }
    void webPageLoadFailed(const NSError& error) override { view_.engineFailed(error); }
    void webPageLoadFinished() override { view_.engineFinished(); }
    void webPageDamaged() override { view_.setNeedsDisplay(); }
    void webPageScrolled(const detail::WebScrollMetrics& metrics) override {
        view_.engineScrolled(metrics);
    }
    void webPageFocusChanged(bool field, bool userGesture) override {
        view_.engineFocusChanged(field, userGesture);
    }

private:
    UIWebView& view_;
};

// --- Life

UIWebView::UIWebView(const CGRect& frame)
    : UIView(frame), client_(std::make_unique<EngineClient>(*this)) {
    setBackgroundColor(UIColor::whiteColor());
}

bool UIWebView::allowCertificateForHost(const Data& certificateDER, const std::string& host) {
    return detail::WebPage::allowCertificateForHost(certificateDER, host);
}

void UIWebView::startEngineAhead() { detail::WebPage::startAhead(); }

UIWebView::~UIWebView() {
    invalidateLifetimeHandle();
    if (editing_) UIKeyboard::detach(*this);
    page_.reset();  // nobody to tell: the engine's events stop here
}

detail::WebPage* UIWebView::page() {
    if (page_ || engineError_) return page_.get();
    NSError error;
    page_ = detail::WebPage::create(*client_, bounds().size, &error);
    if (!page_) engineError_ = error;
    return page_.get();
}

// --- Navigations the app starts (2)

void UIWebView::loadRequest(const NSURLRequest& request) {
    assertMainThread();
    navigate(request, UIWebViewNavigationTypeOther);
}

void UIWebView::loadHTMLString(std::string_view html, const std::optional<NSURL>& baseURL) {
    loadData(Data::fromString(html), "text/html", "utf-8", baseURL);
}

void UIWebView::loadData(const Data& data, std::string_view MIMEType,
                         std::string_view textEncodingName, const std::optional<NSURL>& baseURL) {
    assertMainThread();
    const NSURLRequest request(baseURL ? baseURL : NSURL::URLWithString("about:blank"));
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, request, UIWebViewNavigationTypeOther))
        return;
    // The page's origin is its base only for web addresses; anything else (a file URL)
    // would give the page more than a web page gets.
    const std::string base = baseURL && isWebPageScheme(webSchemeLowercase(baseURL->scheme()))
                                 ? baseURL->absoluteURL().absoluteString()
                                 : std::string("about:blank");
    // A charset name nobody knows reads as UTF-8 (the engine would take its own default).
    std::string encoding(textEncodingName);
    if (!encoding.empty() &&
        CFString::convertIANACharSetNameToEncoding(encoding) == kCFStringEncodingInvalidId)
        encoding.clear();
    beginOwnLoad(request, detail::WebPage::engineURI(base),
                 [data, mime = std::string(MIMEType), encoding = std::move(encoding),
                  base](detail::WebPage& page) { page.loadBytes(data, mime, encoding, base); });
}

void UIWebView::navigate(const NSURLRequest& request, UIWebViewNavigationType type) {
    const std::optional<NSURL>& url = request.URL();
    if (!url) return;
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoadWithRequest(*this, request, type))
        return;
    const std::string scheme = webSchemeLowercase(url->scheme());
    if (isWebPageScheme(scheme)) {
        if (request.HTTPMethod() != "GET") {
            refuseScheme(*url);
            return;
        }
        NSMutableURLRequest outgoing(request);
        if (!outgoing.mainDocumentURL()) outgoing.setMainDocumentURL(url);
        beginOwnLoad(outgoing, detail::WebPage::engineURI(url->absoluteURL().absoluteString()),
                     [outgoing](detail::WebPage& page) { page.load(outgoing); });
        return;
    }
    if (isBlankPage(*url)) {
        beginOwnLoad(request, "about:blank",
                     [request](detail::WebPage& page) { page.load(request); });
        return;
    }
    if (isAppScheme(scheme)) {
        UIApplication::sharedApplication()->openURL(*url);
        return;
    }
    refuseScheme(*url);  // (4)
}

bool UIWebView::followLink(std::string_view href) {
    assertMainThread();
    std::optional<NSURL> url;
    if (const auto shown = pageURL()) url = NSURL::URLWithString(href, *shown);
    if (!url) url = NSURL::URLWithString(href);
    if (!url || url->scheme().empty()) return false;
    navigate(NSURLRequest(url->absoluteURL()), UIWebViewNavigationTypeLinkClicked);
    return true;
}

void UIWebView::reload() {
    assertMainThread();
    if (!shown_ || !page_) return;
    const NSURLRequest request = *shown_;
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, request, UIWebViewNavigationTypeReload))
        return;
    beginOwnLoad(request, page_->uri(), [](detail::WebPage& page) { page.reload(); });
}

bool UIWebView::canGoBack() const { return page_ && page_->backURI(); }

bool UIWebView::canGoForward() const { return page_ && page_->forwardURI(); }

void UIWebView::goBack() {
    assertMainThread();
    const auto target = page_ ? page_->backURI() : std::nullopt;
    if (!target) return;
    const NSURLRequest request(NSURL::URLWithString(*target));
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoadWithRequest(
                                            *this, request, UIWebViewNavigationTypeBackForward))
        return;
    beginOwnLoad(request, *target, [](detail::WebPage& page) { page.goBack(); });
}

void UIWebView::goForward() {
    assertMainThread();
    const auto target = page_ ? page_->forwardURI() : std::nullopt;
    if (!target) return;
    const NSURLRequest request(NSURL::URLWithString(*target));
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoadWithRequest(
                                            *this, request, UIWebViewNavigationTypeBackForward))
        return;
    beginOwnLoad(request, *target, [](detail::WebPage& page) { page.goForward(); });
}

void UIWebView::stopLoading() {
    assertMainThread();
    if (!load_) return;
    endLoad(true);
    if (page_) page_->stop();
}

std::optional<NSURLRequest> UIWebView::request() const {
    if (load_) return load_->request;
    return shown_;
}

std::optional<NSURL> UIWebView::pageURL() const { return shown_ ? shown_->URL() : std::nullopt; }

std::string UIWebView::pageTitle() const {
    // Asked of the page itself: the engine's own copy of the title is sent after the load's
    // end, so right after webViewDidFinishLoad it may still be the previous page's.
    if (!page_ || !shown_) return std::string();
    return page_->evaluateNow("document.title").value_or(std::string());
}

bool UIWebView::isAppScheme(const std::string& scheme) const {
    const auto app =
        SpringBoard::applicationWithInfoDictionary(NSBundle::mainBundle()->infoDictionary());
    return std::find(app.urlSchemes.begin(), app.urlSchemes.end(), scheme) != app.urlSchemes.end();
}

// --- Loads

void UIWebView::beginOwnLoad(const NSURLRequest& request, const std::string& expectedURI,
                             const std::function<void(detail::WebPage&)>& engineCall) {
    auto keep = sharedFromThis<UIWebView>();
    endLoad(true);
    endLoad(true);  // a load the delegate started while hearing of the cancel goes too
    auto load = std::make_unique<Load>();
    load->id = nextLoadId_++;
    load->request = request;
    const uint64_t id = load->id;
    load_ = std::move(load);
    detail::WebPage* engine = page();
    if (!engine) {
        // No engine here: the load starts and fails on the next turn, naming the cause.
        ResponderRef<UIWebView> self(this);
        DispatchQueue::main()->async([self, id] {
            UIWebView* view = self.get();
            if (view && view->load_ && view->load_->id == id) view->fail(*view->engineError_);
        });
    } else {
        expected_.push_back(Expected{expectedURI, id});
        if (expected_.size() > kMaxExpectedNavigations) expected_.erase(expected_.begin());
        engineCall(*engine);
    }
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
}

void UIWebView::endLoad(bool report) {
    if (!load_) return;
    std::unique_ptr<Load> load = std::move(load_);                // (1)
    if (engineOpen_ && load->engineStarted) engineStale_ = true;  // (3)
    if (!load->engineStarted && load->engineURI) {                // (5)
        staleStarts_.push_back(*load->engineURI);
        if (staleStarts_.size() > kMaxExpectedNavigations) staleStarts_.erase(staleStarts_.begin());
    }
    if (!report) return;
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFailLoadWithError(*this,
                                       NSURLErrorMake(NSURLErrorCancelled, load->request.URL()));
}

void UIWebView::fail(const NSError& error) {
    std::unique_ptr<Load> load = std::move(load_);  // (1)
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, error);
}

void UIWebView::refuseScheme(const NSURL& url) {
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFailLoadWithError(*this, NSURLErrorMake(NSURLErrorUnsupportedURL, url));
}

// --- The engine's events

void UIWebView::decide(const detail::WebNavigationAction& action, detail::WebPolicy policy) {
    auto keep = sharedFromThis<UIWebView>();
    const std::optional<NSURL>& url = action.request.URL();
    const std::string uri = url ? url->absoluteString() : std::string();
    if (!action.redirect && !action.newWindow) {  // (2)
        for (size_t i = expected_.size(); i-- > 0;) {
            if (expected_[i].uri != uri) continue;
            const bool current = load_ && load_->id == expected_[i].loadId;
            expected_.erase(expected_.begin(), expected_.begin() + std::ptrdiff_t(i) + 1);
            if (current) {
                load_->engineURI = uri;
                policy.use();
            } else {
                policy.ignore();
            }
            return;
        }
    }
    if (action.redirect && (engineStale_ || !load_)) {  // a redirect of a load ended here
        policy.ignore();
        return;
    }
    if (!url) {
        policy.ignore();
        return;
    }
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, action.request, action.type)) {
        policy.ignore();
        return;
    }
    const std::string scheme = webSchemeLowercase(url->scheme());
    if (isWebPageScheme(scheme) || scheme == "about") {
        if (action.newWindow) {
            // A page's new window opens in this view, as the same navigation.
            policy.ignore();
            if (scheme != "about")
                beginOwnLoad(
                    action.request, uri,
                    [request = action.request](detail::WebPage& page) { page.load(request); });
            return;
        }
        if (action.redirect && load_) {
            NSMutableURLRequest redirected(load_->request);
            redirected.setURL(url);
            load_->request = redirected;
        } else if (!action.redirect) {
            allowed_ = action.request;
        }
        policy.use();
        return;
    }
    policy.ignore();  // (4)
    if (isAppScheme(scheme)) {
        // A redirect there: the engine fails the load as interrupted.
        UIApplication::sharedApplication()->openURL(*url);
        return;
    }
    if (action.redirect) {
        if (load_ && !load_->failure)
            load_->failure = NSURLErrorMake(NSURLErrorUnsupportedURL, url);
        return;
    }
    refuseScheme(*url);
}

void UIWebView::engineStarted(const std::string& uri) {
    if (engineOpen_ && engineStale_) engineStale_ = false;  // the ended load is over
    engineOpen_ = true;
    if (load_ && !load_->engineStarted) {  // (5)
        if (!load_->engineURI) {
            // Not asked about yet, so not its start: a navigation it replaced started late.
            if (!staleStarts_.empty()) staleStarts_.erase(staleStarts_.begin());
            engineStale_ = true;
            return;
        }
        staleStarts_.clear();  // asked about after them: the engine dropped them unstarted
        load_->engineStarted = true;
        return;
    }
    while (!staleStarts_.empty()) {  // stopped with nothing after them
        const bool ended = staleStarts_.front() == uri;
        staleStarts_.erase(staleStarts_.begin());
        if (ended) {
            engineStale_ = true;
            return;
        }
    }
    auto keep = sharedFromThis<UIWebView>();
    if (load_) {
        load_->engineStarted = false;  // the engine moved on from it without finishing it
        endLoad(true);
    }
    // The page's own navigation (a link, a form, a script).
    auto load = std::make_unique<Load>();
    load->id = nextLoadId_++;
    load->engineStarted = true;
    load->request = allowed_ ? *allowed_ : NSURLRequest(NSURL::URLWithString(page_->uri()));
    allowed_.reset();
    load_ = std::move(load);
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
}

void UIWebView::engineCommitted(int64_t statusCode) {
    if (engineStale_ || !load_ || !load_->engineStarted) return;
    load_->statusCode = statusCode;
    shown_ = load_->request;
    shownStatusCode_ = statusCode;
}

void UIWebView::engineFailed(const NSError& error) {
    if (engineStale_ || !load_ || !load_->engineStarted) return;
    if (!load_->failure) load_->failure = error;
}

void UIWebView::engineFinished() {
    engineOpen_ = false;
    if (engineStale_) {  // (3)
        engineStale_ = false;
        return;
    }
    if (!load_ || !load_->engineStarted) return;
    std::unique_ptr<Load> load = std::move(load_);  // (1)
    auto keep = sharedFromThis<UIWebView>();
    if (load->failure) {
        if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, *load->failure);
        return;
    }
    shown_ = load->request;
    shownStatusCode_ = load->statusCode;
    if (scalesPageToFit_) fitPage();
    if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

// --- Scripts and fitting

std::string UIWebView::stringByEvaluatingJavaScriptFromString(std::string_view script) {
    assertMainThread();
    detail::WebPage* engine = page();
    if (!engine) return std::string();
    return engine->evaluateNow(script).value_or(std::string());
}

void UIWebView::setScalesPageToFit(bool scales) {
    assertMainThread();
    scalesPageToFit_ = scales;
    if (page_ && shown_) fitPage();
}

void UIWebView::fitPage() {
    if (!page_) return;
    page_->setZoom(1);
    if (!scalesPageToFit_) return;
    // Measured at zoom 1: a page wider than the view is zoomed out to show its width.
    ResponderRef<UIWebView> self(this);
    page_->evaluate("document.documentElement.scrollWidth", [self](std::optional<std::string> w) {
        UIWebView* view = self.get();
        if (!view || !view->page_ || !view->scalesPageToFit_ || !w) return;
        const double content = std::atof(w->c_str());
        const double width = view->bounds().size.width;
        if (content > width && width > 0) view->page_->setZoom(std::max(0.1, width / content));
    });
}

// --- Drawing and input

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    if (page_) page_->setSize(bounds().size);
}

void UIWebView::drawRect(const CGRect&) {
    auto context = UIGraphics::getCurrentContext();
    if (!page_ || !context) return;
    page_->draw(context->cairo());
    ++drawCount_;
}

void UIWebView::touchesBegan(const UITouchSet& touches, const UIEvent*) {
    if (touchStart_ || touches.empty()) return;  // one finger at a time
    touchStart_ = touches.front()->locationInView(this);
    touchLast_ = *touchStart_;
    panning_ = false;
}

void UIWebView::touchesMoved(const UITouchSet& touches, const UIEvent*) {
    if (!touchStart_ || touches.empty() || !page()) return;
    const CGPoint at = touches.front()->locationInView(this);
    if (!panning_ && std::hypot(at.x - touchStart_->x, at.y - touchStart_->y) <= kWebViewPanSlop)
        return;
    panning_ = true;
    // The content follows the finger: a finger moving up scrolls the page down.
    page_->scrollBy(at, CGSize::make(touchLast_.x - at.x, touchLast_.y - at.y));
    touchLast_ = at;
}

void UIWebView::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    if (!touchStart_) return;
    const bool tap = !panning_;
    const CGPoint at = touches.empty() ? *touchStart_ : touches.front()->locationInView(this);
    touchStart_.reset();
    panning_ = false;
    if (!tap) hideScrollIndicators();
    if (!tap || !page()) return;
    page_->click(at);
}

void UIWebView::touchesCancelled(const UITouchSet&, const UIEvent*) {
    touchStart_.reset();
    if (panning_) hideScrollIndicators();
    panning_ = false;
}

void UIWebView::engineScrolled(const detail::WebScrollMetrics& metrics) {
    if (panning_) placeScrollIndicators(metrics);
}

// Each bar spans the page's share in view of its track, placed as far along the track as the
// page has scrolled (the same rule as a scroll view's, on the page's own pixels).
void UIWebView::placeScrollIndicators(const detail::WebScrollMetrics& m) {
    using detail::ScrollIndicatorView;
    const CGFloat t = ScrollIndicatorView::kThickness, margin = ScrollIndicatorView::kMargin;
    auto place = [this](std::shared_ptr<ScrollIndicatorView>& bar, bool wanted,
                        const CGRect& frame) {
        if (!wanted) {
            if (bar) bar->setAlpha(0);
            return;
        }
        if (!bar) {
            bar = std::make_shared<ScrollIndicatorView>();
            addSubview(bar);
        }
        UIView::performWithoutAnimation([&] {
            bar->layer()->removeAllAnimations();
            bar->setAlpha(1);
            bar->setFrame(frame);
        });
    };
    const CGRect b = bounds();
    {
        const CGFloat track = b.size.height - 2 * margin;
        const bool wanted = m.contentHeight > m.viewportHeight + 0.5 && track > 0;
        const auto span =
            ScrollIndicatorView::span(m.y, 0, m.contentHeight - m.viewportHeight, m.viewportHeight,
                                      m.contentHeight, std::max(track, 0.0));
        place(verticalIndicator_, wanted,
              CGRect::make(b.size.width - margin - t, margin + span.start, t, span.length));
    }
    {
        const CGFloat track = b.size.width - 2 * margin - (t + margin);
        const bool wanted = m.contentWidth > m.viewportWidth + 0.5 && track > 0;
        const auto span =
            ScrollIndicatorView::span(m.x, 0, m.contentWidth - m.viewportWidth, m.viewportWidth,
                                      m.contentWidth, std::max(track, 0.0));
        place(horizontalIndicator_, wanted,
              CGRect::make(margin + span.start, b.size.height - margin - t, span.length, t));
    }
}

void UIWebView::hideScrollIndicators() {
    std::vector<std::shared_ptr<UIView>> bars;
    for (const auto& bar : {verticalIndicator_, horizontalIndicator_})
        if (bar && bar->alpha() > 0) bars.push_back(bar);
    if (bars.empty()) return;
    UIView::animateWithDuration(kIndicatorFadeDuration, kIndicatorFadeDelay, 0,
                                [bars] {
                                    for (const auto& bar : bars) bar->setAlpha(0);
                                },
                                {});
}

void UIWebView::engineFocusChanged(bool field, bool userGesture) {
    auto keep = sharedFromThis<UIWebView>();
    if (field && userGesture && !isFirstResponder()) {
        editing_ = true;
        UIKeyboard::Handover handover;
        if (becomeFirstResponder())
            UIKeyboard::attach(*this, nullptr);
        else
            editing_ = false;
    } else if (!field && isFirstResponder()) {
        resignFirstResponder();
    }
}

bool UIWebView::resignFirstResponder() {
    assertMainThread();
    if (!isFirstResponder()) return true;
    if (!UIResponder::resignFirstResponder()) return false;
    finishEditing();
    return true;
}

void UIWebView::firstResponderWasDropped() { finishEditing(); }

void UIWebView::willMoveToWindow(UIWindow* window) {
    UIView::willMoveToWindow(window);
    if (window || !isFirstResponder()) return;
    if (!resignFirstResponder()) UIResponder::clearFirstResponder();
}

void UIWebView::finishEditing() {
    if (!editing_) return;
    editing_ = false;
    UIKeyboard::detach(*this);
    if (page_) page_->evaluate("document.activeElement&&document.activeElement.blur()", nullptr);
}

void UIWebView::insertText(std::string_view text) {
    assertMainThread();
    if (!editing_ || !page_) return;
    if (text == "\n")
        page_->pressKey(detail::WebKey::Return);
    else
        page_->insertText(text);
}

void UIWebView::deleteBackward() {
    assertMainThread();
    if (editing_ && page_) page_->pressKey(detail::WebKey::Backspace);
}
