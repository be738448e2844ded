#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"
#include "platform/urlloading/SecTrust.h"
#include "platform/urlloading/URLLoader.h"

// What connections and session tasks share: the hand-over of one exchange's events
// from the loader thread to the thread that serves the delegate, and the steps
// around an exchange (building it, redirects, cookies, server trust).

// One event of an exchange, in the order the loader reported it.
struct URLExchangeEvent {
    enum class Kind { SentBody, Head, Data, Complete };
    Kind kind = Kind::Data;
    int32_t status = 0;  // Head; beside kind, so that a small exchange's four events fit
                         // one allocation the allocator keeps at hand (at most 1 KB)
    int64_t bytesSent = 0, totalSent = 0, totalExpected = 0;  // SentBody
    std::string httpVersion;
    HTTPHeaderFields headers;
    std::vector<std::string> setCookieLines;
    Data data;               // Data
    URLLoaderResult result;  // Complete
};

// Collects an exchange's events on the loader thread until the serving thread takes
// them; wakes the serving thread once per loader pass that brought events. Pauses the exchange
// while more than kHighWater body bytes wait, and lets it go on once the serving thread has taken
// it below kLowWater. Thread: the loader calls the URLLoaderClient side; pop, consumed and close
// come from the serving thread; a lock guards the queue.
class URLExchangeInbox final : public URLLoaderClient {
public:
    static constexpr size_t kHighWater = 1 << 20;
    static constexpr size_t kLowWater = 256 << 10;

    // wake is called on the loader thread after events arrive (not while the lock is
    // held); it must only signal the serving thread.
    explicit URLExchangeInbox(std::function<void()> wake) : wake_(std::move(wake)) {}

    // The exchange the loader runs for this inbox.
    void setTransfer(URLLoader& loader, URLLoader::TransferId id);
    // Another thread to wake (the exchange changed hands).
    void setWake(std::function<void()> wake);
    std::optional<URLExchangeEvent> pop();
    // Moves every waiting event, in order, to the end of events; answers whether there
    // were any. One lock for all of them.
    bool popAll(std::vector<URLExchangeEvent>& events);
    // The serving thread has handed on body bytes it popped.
    void consumed(size_t bytes);
    // Drops waiting events, stops waking, and cancels the exchange if the loader still
    // runs it (not once the loader has reported its end: nothing is left to cancel, so the
    // loader need not be woken for it).
    void close();

    void loaderDidSendBodyData(int64_t bytesSent, int64_t totalSent,
                               int64_t totalExpected) override;
    void loaderDidReceiveHead(int64_t status, std::string httpVersion, HTTPHeaderFields headers,
                              std::vector<std::string> setCookieLines) override;
    bool loaderCanAcceptData() override;
    void loaderDidReceiveData(const uint8_t* bytes, size_t length) override;
    void loaderDidComplete(URLLoaderResult result) override;
    void loaderDidFinishPass() override;

private:
    void push(URLExchangeEvent event);
    void pushLocked(URLExchangeEvent event);
    mutable std::mutex mutex_;
    std::function<void()> wake_;
    std::vector<URLExchangeEvent> events_;
    size_t buffered_ = 0;
    bool pausedForRoom_ = false;
    bool wakePending_ = false;  // events arrived since the last wake
    bool closed_ = false;
    bool completed_ = false;  // the loader has called loaderDidComplete
    URLLoader::TransferId transfer_ = 0;
    URLLoader* loader_ = nullptr;
};

namespace urlexchange {

// The loader's form of a request: header fields with the stored cookies for the URL
// added (when handleCookies and the request sets no "Cookie" itself), the body, the
// time-out and the trust mode. extraHeaders are added where the request has none of
// that name.
URLLoaderRequest loaderRequest(const NSURLRequest& request, bool handleCookies,
                               NSHTTPCookieStorage& cookies, URLLoaderRequest::Trust trust,
                               const Data& approvedLeaf, const HTTPHeaderFields& extraHeaders = {});

// Whether the load needs a server-trust decision before anything is sent.
bool isSecure(const NSURLRequest& request);

// The reply head as a response (its fields move into it); its cookies are stored when
// handleCookies.
std::shared_ptr<const NSHTTPURLResponse> response(const NSURLRequest& request,
                                                  URLExchangeEvent& head, bool handleCookies,
                                                  NSHTTPCookieStorage& cookies);

// The request a redirect reply leads to, or nullopt when the reply is no redirect
// (not 301, 302, 303, 307 or 308, or no usable Location). 303, and 301/302 after a
// POST, go on as GET without a body, as browsers and the platform do.
std::optional<NSMutableURLRequest> redirectRequest(const NSURLRequest& request,
                                                   const NSHTTPURLResponse& reply);

// The server trust for the chain a handshake showed, under the SSL server policy
// for the request's host.
std::shared_ptr<SecTrust> serverTrust(const std::vector<Data>& chain, const std::string& host);

// Default handling of a server trust: nullopt when the chain leads to a system root
// and names the host; else the error the load fails with.
std::optional<NSError> defaultTrustError(SecTrust& trust, const std::optional<NSURL>& url);

// "host:port" of the request's URL: where an approved leaf applies.
std::string endpoint(const NSURLRequest& request);

// At most this many redirects in a row; one more fails with NSURLErrorHTTPTooManyRedirects.
inline constexpr int kMaxRedirects = 16;

}  // namespace urlexchange
