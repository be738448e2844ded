/*
 * Queues what the loader reports about one exchange until the serving thread takes it, and holds
 * the steps that build a request and judge its reply. Loader callbacks append events under one
 * mutex and set a flag; loaderDidFinishPass turns that flag into a single wake, after which pop or
 * popAll empties the queue. The serving thread then reports the body bytes it handed on through
 * consumed, which may resume a paused transfer. Calls to the loader and to the wake function are
 * made with the mutex released, because the callbacks take the same mutex.
 */
#include "platform/urlloading/detail/URLExchange.h"

#include <openssl/x509_vfy.h>

#include <charconv>

#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLError.h"

// Until this has run, consumed and close have no transfer to act on: a null loader or an id of 0
// counts as none.
void URLExchangeInbox::setTransfer(URLLoader& loader, URLLoader::TransferId id) {
    std::lock_guard lock(mutex_);
    loader_ = &loader;
    transfer_ = id;
}

void URLExchangeInbox::setWake(std::function<void()> wake) {
    {
        std::lock_guard lock(mutex_);
        // Stored as a copy, so that the parameter can still be called once the lock is gone.
        wake_ = wake;
    }
    wake();  // events may be waiting for the new owner
}

std::optional<URLExchangeEvent> URLExchangeInbox::pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    URLExchangeEvent event = std::move(events_.front());
    events_.erase(events_.begin());  // a few events at most wait
    return event;
}

bool URLExchangeInbox::popAll(std::vector<URLExchangeEvent>& events) {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return false;
    if (events.empty())
        events.swap(events_);  // no copying, and each side keeps its room
    else
        for (auto& event : events_) events.push_back(std::move(event));
    // Removes the moved-from events the loop leaves behind; after a swap the queue is already
    // empty.
    events_.clear();
    return true;
}

void URLExchangeInbox::consumed(size_t bytes) {
    URLLoader::TransferId resume = 0;
    URLLoader* loader = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Clamped at zero because close may have zeroed the count before the last popped piece is
        // reported, and an unsigned subtraction would wrap around.
        buffered_ = bytes > buffered_ ? 0 : buffered_ - bytes;
        // The gap between the two marks keeps the transfer from stopping and starting at every
        // piece: paused at 1 MiB waiting, it goes on only below 256 KiB. Clearing the flag gives
        // one resume for each pause.
        if (pausedForRoom_ && buffered_ < kLowWater && !closed_) {
            pausedForRoom_ = false;
            resume = transfer_;
            loader = loader_;
        }
    }
    if (resume && loader) loader->resume(resume);
}

void URLExchangeInbox::close() {
    URLLoader* loader = nullptr;
    URLLoader::TransferId id = 0;
    {
        std::lock_guard lock(mutex_);
        // From here on pushLocked drops events and loaderCanAcceptData answers true, so a transfer
        // that is still winding down is not paused for room that nobody will make.
        closed_ = true;
        events_.clear();
        buffered_ = 0;
        if (!completed_) {
            loader = loader_;
            id = transfer_;
        }
    }
    if (loader && id) loader->cancel(id);
}

void URLExchangeInbox::loaderDidFinishPass() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (!wakePending_ || closed_) return;
        // Cleared under the lock before waking, so an event pushed after this point asks for a
        // wake of its own. The function is copied because setWake may replace it meanwhile.
        wakePending_ = false;
        wake = wake_;
    }
    wake();
}

void URLExchangeInbox::push(URLExchangeEvent event) {
    std::lock_guard lock(mutex_);
    pushLocked(std::move(event));
}

// The caller must hold mutex_. Callbacks that have already locked it use this and not push, since
// std::mutex cannot be locked twice by one thread.
void URLExchangeInbox::pushLocked(URLExchangeEvent event) {
    if (closed_) return;
    if (events_.capacity() == 0) events_.reserve(4);  // a small exchange's events, at once
    events_.push_back(std::move(event));
    wakePending_ = true;  // the loader calls loaderDidFinishPass at the end of its pass
}

void URLExchangeInbox::loaderDidSendBodyData(int64_t bytesSent, int64_t totalSent,
                                             int64_t totalExpected) {
    URLExchangeEvent event;
    event.kind = URLExchangeEvent::Kind::SentBody;
    event.bytesSent = bytesSent;
    event.totalSent = totalSent;
    event.totalExpected = totalExpected;
    push(std::move(event));
}

void URLExchangeInbox::loaderDidReceiveHead(int64_t status, std::string httpVersion,
                                            HTTPHeaderFields headers,
                                            std::vector<std::string> setCookieLines) {
    URLExchangeEvent event;
    event.kind = URLExchangeEvent::Kind::Head;
    event.status = static_cast<int32_t>(status);  // three digits
    event.httpVersion = std::move(httpVersion);
    event.headers = std::move(headers);
    event.setCookieLines = std::move(setCookieLines);
    push(std::move(event));
}

bool URLExchangeInbox::loaderCanAcceptData() {
    std::lock_guard lock(mutex_);
    if (buffered_ < kHighWater || closed_) return true;
    // Set in the same locked step as the test above, so consumed cannot drain the queue in between
    // and miss that a resume is due.
    pausedForRoom_ = true;
    return false;
}

void URLExchangeInbox::loaderDidReceiveData(const uint8_t* bytes, size_t length) {
    std::lock_guard lock(mutex_);
    buffered_ += length;
    // Consecutive body pieces travel as one event.
    if (!closed_ && !events_.empty() && events_.back().kind == URLExchangeEvent::Kind::Data &&
        events_.back().data.length() < 256 * 1024) {
        // Only the last event is extended, so body bytes keep their place among the other events.
        // The size is tested before appending: an event just under 256 KiB still takes a whole
        // piece and may end up larger.
        events_.back().data.appendBytes(bytes, length);
        return;
    }
    URLExchangeEvent event;
    event.kind = URLExchangeEvent::Kind::Data;
    event.data = Data(bytes, length);
    pushLocked(std::move(event));
}

void URLExchangeInbox::loaderDidComplete(URLLoaderResult result) {
    URLExchangeEvent event;
    event.kind = URLExchangeEvent::Kind::Complete;
    event.result = std::move(result);
    std::lock_guard lock(mutex_);
    // Set together with queuing the event, so close finds the transfer either still running or
    // finished with its end reported.
    completed_ = true;
    pushLocked(std::move(event));
}

namespace urlexchange {

bool isSecure(const NSURLRequest& request) {
    return request.URL() && request.URL()->scheme() == "https";
}

std::string endpoint(const NSURLRequest& request) {
    if (!request.URL()) return std::string();
    const NSURL& url = *request.URL();
    // An https URL without a port gives "host:443", one of another scheme "host:80"; a port in the
    // URL is kept.
    return url.host() + ":" +
           std::to_string(url.port().value_or(url.scheme() == "https" ? 443 : 80));
}

URLLoaderRequest loaderRequest(const NSURLRequest& request, bool handleCookies,
                               NSHTTPCookieStorage& cookies, URLLoaderRequest::Trust trust,
                               const Data& approvedLeaf, const HTTPHeaderFields& extraHeaders) {
    URLLoaderRequest r;
    r.method = request.HTTPMethod();
    r.url = request.URL() ? request.URL()->absoluteString() : std::string();
    r.headers = request.allHTTPHeaderFields();
    for (const auto& [name, value] : extraHeaders)
        if (!r.headers.contains(name)) r.headers.setValue(value, name);
    // Comes after the extra headers are merged, so a Cookie field among those keeps the stored
    // cookies out too.
    if (handleCookies && request.URL() && !r.headers.contains("Cookie")) {
        const auto fields =
            NSHTTPCookie::requestHeaderFieldsWithCookies(cookies.cookiesForURL(*request.URL()));
        if (auto cookie = fields.valueForField("Cookie")) r.headers.setValue(*cookie, "Cookie");
    }
    r.body = request.sharedHTTPBody();
    r.bodyStream = request.HTTPBodyStream();
    if (r.bodyStream) {
        if (auto length = request.valueForHTTPHeaderField("Content-Length")) {
            int64_t n = -1;
            auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
            // The length counts only when the entire value is a number from 0 up: "120" sets 120,
            // while "120 ", "-5" or a number too large for 64 bits leaves the field at its
            // default.
            if (ec == std::errc() && end == length->data() + length->size() && n >= 0)
                r.bodyStreamLength = n;
        }
    }
    r.timeout = request.timeoutInterval();
    r.trust = trust;
    r.approvedLeaf = approvedLeaf;
    return r;
}

std::shared_ptr<const NSHTTPURLResponse> response(const NSURLRequest& request,
                                                  URLExchangeEvent& head, bool handleCookies,
                                                  NSHTTPCookieStorage& cookies) {
    // The request must have a URL; it is not tested here.
    const NSURL& url = *request.URL();
    if (handleCookies && !head.setCookieLines.empty())
        cookies.setCookies(NSHTTPCookie::cookiesWithSetCookieLines(head.setCookieLines, url), url,
                           request.mainDocumentURL());
    // Version and fields are moved out of head, so a response can be built from an event only
    // once.
    return std::make_shared<const NSHTTPURLResponse>(
        url, int64_t(head.status), std::move(head.httpVersion), std::move(head.headers));
}

std::optional<NSMutableURLRequest> redirectRequest(const NSURLRequest& request,
                                                   const NSHTTPURLResponse& reply) {
    const int64_t status = reply.statusCode();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const auto location = reply.valueForHTTPHeaderField("Location");
    if (!location || location->empty() || !request.URL()) return std::nullopt;
    // A relative address is resolved against the request's URL: "/b" stays on the same host. What
    // results must be http or https and name a host.
    auto target = NSURL::URLWithString(*location, *request.URL());
    if (!target || (target->scheme() != "http" && target->scheme() != "https") ||
        target->host().empty())
        return std::nullopt;
    NSMutableURLRequest next(request);
    next.setURL(target->absoluteURL());
    const std::string& method = request.HTTPMethod();
    // A POST answered with 302 goes on as GET, while a PUT answered with 302 keeps its method and
    // body, as does any request after 307 or 308. HEAD stays HEAD even after 303.
    if ((status == 303 && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(std::nullopt);
        next.setHTTPBodyStream(nullptr);
        next.removeValueForHTTPHeaderField("Content-Type");
        next.removeValueForHTTPHeaderField("Content-Length");
    }
    // Credentials the caller set for the first host are not handed to another; the
    // stored cookies of the new address are looked up afresh.
    if (request.URL()->host() != target->host()) {
        next.removeValueForHTTPHeaderField("Authorization");
        next.removeValueForHTTPHeaderField("Cookie");
    }
    return next;
}

std::shared_ptr<SecTrust> serverTrust(const std::vector<Data>& chain, const std::string& host) {
    std::vector<std::shared_ptr<SecCertificate>> certificates;
    // Entries that do not parse are left out and the others keep their order, so the trust may
    // hold fewer certificates than the handshake showed.
    for (const Data& der : chain)
        if (auto certificate = SecCertificate::createWithData(der))
            certificates.push_back(certificate);
    return SecTrust::create(std::move(certificates), SecPolicy::createSSL(true, host));
}

std::optional<NSError> defaultTrustError(SecTrust& trust, const std::optional<NSURL>& url) {
    SecTrustResultType result = kSecTrustResultInvalid;
    // Both results mean the evaluation passed: "proceed" by an explicit trust setting,
    // "unspecified" without one.
    if (trust.evaluate(&result) == errSecSuccess &&
        (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed))
        return std::nullopt;
    switch (trust.lastVerifyError()) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return NSURLErrorMake(NSURLErrorServerCertificateHasBadDate, url);
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return NSURLErrorMake(NSURLErrorServerCertificateNotYetValid, url);
        // Only the two date failures have codes of their own; others, such as an unknown issuer,
        // end here.
        default:
            return NSURLErrorMake(NSURLErrorServerCertificateUntrusted, url);
    }
}

}  // namespace urlexchange
