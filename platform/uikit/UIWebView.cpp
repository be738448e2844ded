#include "platform/uikit/UIWebView.h"

#include <algorithm>
#include <cctype>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/detail/MainThread.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLError.h"

// How loads run. At most one load is under way (load_); each has an id, and everything
// that reports on a load (the connection's delegate, the block that shows a local page)
// carries that id and does nothing once load_ is another load or none.
//  (1) A load ends in exactly one place: commit (finished), endLoad (stopped, replaced or
//      destroyed) or interrupt/failed (failed). Each first takes load_ away, so a delegate
//      call made from there that starts a new load (or stops loading) finds a clean state.
//  (2) Nothing is read for a navigation the delegate refused or whose scheme is not one the
//      web view loads: the scheme is checked before any connection is made, and redirects
//      to such schemes (which URL loading does not follow) are caught in the response.

namespace {

constexpr int64_t kDataLengthExceedsMaximum = -1103;  // NSURLErrorDataLengthExceedsMaximum

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

NSError interrupted(const NSURL& url) {
    return NSError(WebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange,
                   {{NSURLErrorFailingURLErrorKey, url},
                    {NSURLErrorFailingURLStringErrorKey, url.absoluteString()}});
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The text of an HTML entity at text[at] ('&'), and how many bytes it takes; nullopt when
// it is none this decoder knows.
std::optional<std::pair<std::string, size_t>> entityAt(std::string_view text, size_t at) {
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos || end - at > 12) return std::nullopt;
    const std::string_view name = text.substr(at + 1, end - at - 1);
    const size_t length = end - at + 1;
    static const std::pair<const char*, const char*> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [n, value] : kNamed) {
        if (name == n) return std::make_pair(std::string(value), length);
    }
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t code = 0;
    for (char c : digits) {
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
        if (v < 0) return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(v);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    return std::make_pair(NSString::fromCodePoint(code), length);
}

}  // namespace

// --- The connection's delegate

class UIWebView::Loader : public NSURLConnectionDelegate {
public:
    Loader(UIWebView* view, uint64_t id) : view_(view), id_(id) {}

    std::optional<NSURLRequest> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>&, const NSURLRequest& request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse) override {
        if (!redirectResponse) return request;
        UIWebView* view = view_.get();
        return view ? view->redirect(id_, request) : std::nullopt;
    }
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                      const std::shared_ptr<const NSURLResponse>& r) override {
        if (UIWebView* view = view_.get()) view->received(id_, r);
    }
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                  const Data& data) override {
        if (UIWebView* view = view_.get()) view->appendData(id_, data);
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override {
        if (UIWebView* view = view_.get()) view->finished(id_);
    }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                    const NSError& error) override {
        if (UIWebView* view = view_.get()) view->failed(id_, error);
    }

private:
    ResponderRef<UIWebView> view_;
    const uint64_t id_;
};

// --- Life

UIWebView::UIWebView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::whiteColor());
}

UIWebView::~UIWebView() {
    if (load_ && load_->connection) load_->connection->cancel();  // nobody to tell
}

// --- Navigations

void UIWebView::loadRequest(const NSURLRequest& request) {
    detail::assertMainThread();
    navigate(request, UIWebViewNavigationTypeOther, Kind::New);
}

void UIWebView::loadHTMLString(std::string_view html, const std::optional<NSURL>& baseURL) {
    loadData(Data::fromString(html), "text/html", "utf-8", baseURL);
}

void UIWebView::loadData(const Data& data, std::string_view MIMEType,
                         std::string_view textEncodingName, const std::optional<NSURL>& baseURL) {
    detail::assertMainThread();
    const NSURLRequest request(baseURL ? baseURL : NSURL::URLWithString("about:blank"));
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, request, UIWebViewNavigationTypeOther))
        return;
    showLocally(pageFrom(data, MIMEType, textEncodingName, request, request.URL()), Kind::New, 0);
}

void UIWebView::navigate(const NSURLRequest& request, UIWebViewNavigationType type, Kind kind) {
    const std::optional<NSURL>& url = request.URL();
    if (!url) return;
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoadWithRequest(*this, request, type))
        return;
    const std::string scheme = lowerText(url->scheme());
    if (isWebScheme(scheme)) {
        auto load = std::make_unique<Load>();
        load->kind = kind;
        NSMutableURLRequest outgoing(request);
        if (!outgoing.mainDocumentURL()) outgoing.setMainDocumentURL(url);
        load->request = outgoing;
        begin(std::move(load));
        return;
    }
    if (url->absoluteString() == "about:blank") {
        showLocally(Page{request, url, "text/html", {}, {}}, kind, 0);
        return;
    }
    if (isAppScheme(scheme)) {
        UIApplication::sharedApplication()->openURL(*url);
        return;
    }
    const NSError refused = NSURLErrorMake(NSURLErrorUnsupportedURL, url);  // (2)
    if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, refused);
}

bool UIWebView::followLink(std::string_view href, UIWebViewNavigationType type) {
    detail::assertMainThread();
    std::optional<NSURL> url;
    if (page_ && page_->url) url = NSURL::URLWithString(href, *page_->url);
    if (!url) url = NSURL::URLWithString(href);
    if (!url || url->scheme().empty()) return false;
    navigate(NSURLRequest(url->absoluteURL()), type, Kind::New);
    return true;
}

void UIWebView::reload() {
    detail::assertMainThread();
    if (!page_) return;
    const Page page = *page_;
    if (page.fetched) {
        navigate(page.request, UIWebViewNavigationTypeReload, Kind::Reload);
        return;
    }
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoadWithRequest(
                                            *this, page.request, UIWebViewNavigationTypeReload))
        return;
    showLocally(page, Kind::Reload, 0);
}

void UIWebView::goBack() {
    detail::assertMainThread();
    if (back_.empty()) return;
    const Page target = back_.back();
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, target.request,
                                                   UIWebViewNavigationTypeBackForward))
        return;
    showLocally(target, Kind::History, -1);
}

void UIWebView::goForward() {
    detail::assertMainThread();
    if (forward_.empty()) return;
    const Page target = forward_.back();
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, target.request,
                                                   UIWebViewNavigationTypeBackForward))
        return;
    showLocally(target, Kind::History, +1);
}

void UIWebView::stopLoading() {
    detail::assertMainThread();
    endLoad(true);
}

std::optional<NSURLRequest> UIWebView::request() const {
    if (load_) return load_->request;
    if (page_) return page_->request;
    return std::nullopt;
}

bool UIWebView::isAppScheme(const std::string& scheme) const {
    const auto app =
        SpringBoard::applicationWithInfoDictionary(NSBundle::mainBundle()->infoDictionary());
    return std::find(app.urlSchemes.begin(), app.urlSchemes.end(), scheme) != app.urlSchemes.end();
}

// --- Loads

void UIWebView::begin(std::unique_ptr<Load> load) {
    endLoad(true);
    load->id = nextLoadId_++;
    const uint64_t id = load->id;
    const NSURLRequest outgoing = load->request;
    load_ = std::move(load);
    auto connection =
        NSURLConnection::connectionWithRequest(outgoing, std::make_shared<Loader>(this, id));
    if (load_ && load_->id == id) load_->connection = std::move(connection);
    callDidStart();
}

void UIWebView::showLocally(Page page, Kind kind, int historySteps) {
    endLoad(true);
    auto load = std::make_unique<Load>();
    load->id = nextLoadId_++;
    load->kind = kind;
    load->request = page.request;
    load->historySteps = historySteps;
    const uint64_t id = load->id;
    load_ = std::move(load);
    ResponderRef<UIWebView> self(this);
    DispatchQueue::main()->async([self, id, page = std::move(page), kind, historySteps] {
        UIWebView* view = self.get();
        if (view && view->load_ && view->load_->id == id) view->commit(page, kind, historySteps);
    });
    callDidStart();
}

void UIWebView::callDidStart() {
    if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
}

void UIWebView::endLoad(bool report) {
    if (!load_) return;
    std::unique_ptr<Load> load = std::move(load_);  // (1)
    if (load->connection) load->connection->cancel();
    if (!report) return;
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFailLoadWithError(*this,
                                       NSURLErrorMake(NSURLErrorCancelled, load->request.URL()));
}

void UIWebView::commit(Page page, Kind kind, int historySteps) {
    auto keep = sharedFromThis<UIWebView>();
    load_.reset();  // (1)
    switch (kind) {
        case Kind::New:
            if (page_) back_.push_back(std::move(*page_));
            forward_.clear();
            break;
        case Kind::Reload:
            break;
        case Kind::History:
            if (historySteps < 0 && !back_.empty()) {
                back_.pop_back();
                if (page_) forward_.push_back(std::move(*page_));
            } else if (historySteps > 0 && !forward_.empty()) {
                forward_.pop_back();
                if (page_) back_.push_back(std::move(*page_));
            }
            break;
    }
    page_ = std::move(page);
    if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

void UIWebView::fail(const NSError& error) {
    std::unique_ptr<Load> load = std::move(load_);  // (1)
    if (load && load->connection) load->connection->cancel();
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock()) d->webViewDidFailLoadWithError(*this, error);
}

std::optional<NSURLRequest> UIWebView::redirect(uint64_t id, const NSURLRequest& request) {
    if (!load_ || load_->id != id) return std::nullopt;
    auto keep = sharedFromThis<UIWebView>();
    if (auto d = delegate_.lock();
        d && !d->webViewShouldStartLoadWithRequest(*this, request, UIWebViewNavigationTypeOther)) {
        if (load_ && load_->id == id) fail(interrupted(*request.URL()));
        return std::nullopt;
    }
    if (!load_ || load_->id != id) return std::nullopt;  // the delegate moved on
    load_->request = request;
    return request;
}

void UIWebView::received(uint64_t id, const std::shared_ptr<const NSURLResponse>& response) {
    if (!load_ || load_->id != id) return;
    load_->response = response;
    // A redirect URL loading did not follow: one to another scheme. (2)
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    if (!http || http->statusCode() < 300 || http->statusCode() > 399) return;
    const auto location = http->valueForHTTPHeaderField("Location");
    if (!location) return;
    const auto target = NSURL::URLWithString(*location, response->URL());
    if (!target || isWebScheme(lowerText(target->scheme()))) return;
    NSMutableURLRequest next(load_->request);
    next.setURL(target->absoluteURL());
    auto keep = sharedFromThis<UIWebView>();
    bool allowed = true;
    if (auto d = delegate_.lock())
        allowed = d->webViewShouldStartLoadWithRequest(*this, next, UIWebViewNavigationTypeOther);
    if (!load_ || load_->id != id) return;  // the delegate moved on
    if (!allowed) {
        fail(interrupted(*target));
    } else if (isAppScheme(lowerText(target->scheme()))) {
        fail(interrupted(*target));
        UIApplication::sharedApplication()->openURL(*target);
    } else {
        fail(NSURLErrorMake(NSURLErrorUnsupportedURL, target));
    }
}

void UIWebView::appendData(uint64_t id, const Data& data) {
    if (!load_ || load_->id != id) return;
    if (load_->body.length() + data.length() > kMaxPageBytes) {
        fail(NSURLErrorMake(static_cast<NSURLErrorCode>(kDataLengthExceedsMaximum),
                            load_->request.URL()));
        return;
    }
    load_->body.appendData(data);
}

void UIWebView::finished(uint64_t id) {
    if (!load_ || load_->id != id) return;
    const auto response = load_->response;
    const std::optional<NSURL> url =
        response ? std::optional<NSURL>(response->URL()) : load_->request.URL();
    Page page = pageFrom(
        load_->body, response ? response->MIMEType() : std::string(),
        response && response->textEncodingName() ? *response->textEncodingName() : std::string(),
        load_->request, url);
    page.fetched = true;
    commit(std::move(page), load_->kind, load_->historySteps);
}

void UIWebView::failed(uint64_t id, const NSError& error) {
    if (!load_ || load_->id != id) return;
    fail(error);
}

// --- Pages

UIWebView::Page UIWebView::pageFrom(const Data& body, std::string_view mimeType,
                                    std::string_view encodingName, const NSURLRequest& request,
                                    const std::optional<NSURL>& url) const {
    Page page{request, url, lowerText(mimeType), {}, {}};
    const std::string& mime = page.mimeType;
    const bool textual = mime.empty() || mime.starts_with("text/") ||
                         mime.find("xml") != std::string::npos ||
                         mime.find("html") != std::string::npos;
    if (!textual) return page;
    std::optional<std::string> text;
    if (!encodingName.empty()) {
        const CFStringEncoding cf = CFString::convertIANACharSetNameToEncoding(encodingName);
        if (cf != kCFStringEncodingInvalidId)
            text = NSString::initWithData(body, CFString::convertEncodingToNSStringEncoding(cf));
    }
    if (!text && NSString::isValidUTF8(body.view())) text = body.toString();
    if (!text) text = NSString::initWithData(body, NSISOLatin1StringEncoding);
    page.html = text.value_or(std::string());
    if (mime.empty() || mime.find("html") != std::string::npos) page.title = titleOfHTML(page.html);
    return page;
}

std::string UIWebView::titleOfHTML(std::string_view html) {
    const std::string folded = lowerText(html);
    size_t open = 0;
    while ((open = folded.find("<title", open)) != std::string::npos) {
        const size_t after = open + 6;
        if (after < folded.size() && (folded[after] == '>' || isSpace(folded[after]))) break;
        open = after;
    }
    if (open == std::string::npos) return {};
    const size_t start = folded.find('>', open);
    if (start == std::string::npos) return {};
    const size_t end = folded.find("</title", start + 1);
    const std::string_view raw =
        html.substr(start + 1, (end == std::string::npos ? html.size() : end) - start - 1);
    std::string title;
    bool space = false;
    for (size_t i = 0; i < raw.size();) {
        std::string piece;
        if (raw[i] == '&') {
            if (auto entity = entityAt(raw, i)) {
                piece = entity->first;
                i += entity->second;
            } else {
                piece = "&";
                ++i;
            }
        } else {
            piece = std::string(1, raw[i]);
            ++i;
        }
        if (piece.size() == 1 && isSpace(piece[0])) {
            space = !title.empty();
            continue;
        }
        if (space) title += ' ';
        space = false;
        title += piece;
    }
    return title;
}

std::optional<NSURL> UIWebView::pageURL() const { return page_ ? page_->url : std::nullopt; }

std::string UIWebView::pageHTML() const { return page_ ? page_->html : std::string(); }

std::string UIWebView::pageTitle() const { return page_ ? page_->title : std::string(); }

std::string UIWebView::stringByEvaluatingJavaScriptFromString(std::string_view script) {
    detail::assertMainThread();
    if (evaluator_) return evaluator_(*this, std::string(script));
    std::string s = NSString::stringByTrimmingWhitespaceAndNewlines(script);
    while (!s.empty() && (s.back() == ';' || isSpace(s.back()))) s.pop_back();
    return s == "document.title" ? pageTitle() : std::string();
}
