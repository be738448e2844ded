#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/urlloading/NSURLAuthenticationChallenge.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"

class NSURLConnection;
class NSRunLoop;
class NSOperationQueue;
class CFRunLoopSource;
class NSInputStream;
class URLExchangeInbox;
struct URLExchangeEvent;

// What a connection tells its delegate (the platform's NSURLConnectionDelegate and
// NSURLConnectionDataDelegate in one). Every method is optional.
//
// Order of the calls for one load: willSendRequest (the request as it will go out,
// redirect response null); for https, one server-trust challenge per new server;
// for each redirect, willSendRequest with the redirect response; didSendBodyData
// while the body goes out; didReceiveResponse; didReceiveData for each piece of the
// body; then exactly one of didFinishLoading and didFailWithError. A cancelled
// connection calls nothing more.
// Thread: calls arrive on the thread of the run loop the connection is scheduled on.
class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;

    // The request about to be sent: the first one (redirectResponse null), or the
    // one a redirect leads to. Answer it (changed or not) to go on, or nullopt: for
    // the first request the load stops silently; for a redirect the redirect reply
    // itself is delivered as the response. Default: the request unchanged.
    virtual std::optional<NSURLRequest> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>& connection, const NSURLRequest& request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse);
    // A server-trust challenge: answer through challenge->sender(), now or later.
    // Default: default handling (system roots and the host name).
    virtual void connectionWillSendRequestForAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge);
    // Kept for callers that answer it; no credential store is consulted. Default true.
    virtual bool connectionShouldUseCredentialStorage(
        const std::shared_ptr<NSURLConnection>& connection);
    // A fresh copy of the body stream for a redirect that sends the body again
    // (307, 308); nullptr fails the load with NSURLErrorRequestBodyStreamExhausted.
    // Default: a copy of the request's stream when it can make one.
    virtual std::shared_ptr<NSInputStream> connectionNeedNewBodyStream(
        const std::shared_ptr<NSURLConnection>& connection, const NSURLRequest& request);
    virtual void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>& /*connection*/,
                                           int64_t /*bytesWritten*/, int64_t /*totalBytesWritten*/,
                                           int64_t /*totalBytesExpectedToWrite*/) {}
    virtual void connectionDidReceiveResponse(
        const std::shared_ptr<NSURLConnection>& /*connection*/,
        const std::shared_ptr<const NSURLResponse>& /*response*/) {}
    virtual void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& /*connection*/,
                                          const Data& /*data*/) {}
    virtual void connectionDidFinishLoading(
        const std::shared_ptr<NSURLConnection>& /*connection*/) {}
    virtual void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& /*connection*/,
                                            const NSError& /*error*/) {}
};

// An asynchronous URL load whose delegate calls arrive on a run loop (the platform's
// NSURLConnection). The exchange itself runs on the process's loader thread
// (libcurl); the connection hands its events to the run loops it is scheduled on.
//
// Lifetime: as on the platform, a loading connection keeps itself and its delegate
// alive (through its run loops) until it finishes, fails or is cancelled; then it
// lets go of the delegate.
// Thread: start, cancel, schedule and unschedule may be called from any thread.
// Time: the request's time-out counts seconds without traffic on the kit's clock.
class NSURLConnection : public std::enable_shared_from_this<NSURLConnection> {
public:
    // A connection scheduled on the current run loop in the default mode, started.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(
        const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate);
    // A connection that starts only when startImmediately (else call start(), after
    // scheduling it where its calls should arrive; unscheduled, it starts on the
    // current run loop in the default mode).
    static std::shared_ptr<NSURLConnection> initWithRequest(
        const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate,
        bool startImmediately);
    ~NSURLConnection();

    void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    void unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    // Starts loading; a second call does nothing.
    void start();
    // Stops loading; the delegate hears nothing more. Safe to call twice, from any
    // thread, and from inside a delegate call.
    void cancel();

    const NSURLRequest& originalRequest() const { return original_; }
    // The request being loaded now (after redirects and the delegate's changes).
    NSURLRequest currentRequest() const;

    // Whether the loader can load the request: http and https URLs with a host.
    static bool canHandleRequest(const NSURLRequest& request);

    // Loads the request, blocking the calling thread until the whole reply is in:
    // redirects are followed, cookies handled as the request says, and server trust
    // judged by default handling. Returns the body (also for HTTP error statuses);
    // nullopt when the load failed, with *error set. Never call it on a thread whose
    // run loop must serve the load's body stream.
    static std::optional<Data> sendSynchronousRequest(
        const NSURLRequest& request, std::shared_ptr<const NSURLResponse>* response,
        NSError* error);

    // Loads the request as sendSynchronousRequest does, on a background thread, then
    // runs the handler on the queue (the main queue when nullptr) with the response,
    // the body (nullopt on failure) and the error (nullopt on success).
    using CompletionHandler =
        std::function<void(std::shared_ptr<const NSURLResponse> response, std::optional<Data> data,
                           std::optional<NSError> error)>;
    static void sendAsynchronousRequest(const NSURLRequest& request,
                                        std::shared_ptr<NSOperationQueue> queue,
                                        CompletionHandler handler);

private:
    //   Created --start()--> Loading --last byte--> Finished
    //      |                    '------error------> Failed
    //      '-----cancel()-------+-----cancel()----> Cancelled
    // The last three are final. The delegate hears of Finished or Failed exactly once;
    // Cancelled is silent. While Loading the connection may wait for a challenge's
    // answer (pendingChallenge_).
    enum class State { Created, Loading, Finished, Failed, Cancelled };
    static bool isFinal(State s) {
        return s == State::Finished || s == State::Failed || s == State::Cancelled;
    }

    class ChallengeSender;
    enum class Answer { UseCredential, Default, Cancel };

    NSURLConnection(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate);
    // Runs on the scheduled run loop: the actions posted, then the events of the
    // current exchange.
    void drain();
    void post(std::function<void()> action);
    bool moveTo(State next);  // the only writer of state_; false when already final
    bool isDone() const;
    void begin();
    void launch(NSURLRequest next);
    void handle(URLExchangeEvent& event, const std::shared_ptr<NSURLConnectionDelegate>& delegate,
                const std::shared_ptr<URLExchangeInbox>& inbox);
    void handleHead(URLExchangeEvent& event,
                    const std::shared_ptr<NSURLConnectionDelegate>& delegate);
    void challenge(std::vector<Data> chain);
    void answer(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge, Answer answer,
                const std::shared_ptr<const NSURLCredential>& credential);
    void fail(const NSError& error);
    void finishLoading();
    void tearDown();  // stops the exchange and leaves the run loops; state already final

    const NSURLRequest original_;
    mutable std::mutex mutex_;
    State state_ = State::Created;                       // guarded by mutex_
    std::shared_ptr<NSURLConnectionDelegate> delegate_;  // guarded; released when final
    std::vector<std::function<void()>> actions_;         // guarded
    std::vector<std::pair<std::weak_ptr<NSRunLoop>, std::string>> schedules_;  // guarded
    std::shared_ptr<CFRunLoopSource> source_;  // guarded; made by start()
    std::shared_ptr<URLExchangeInbox> inbox_;  // guarded; the current exchange
    // Events taken from inbox_ in one go and not yet handled, from pendingNext_ on.
    std::vector<URLExchangeEvent> pending_;  // guarded
    size_t pendingNext_ = 0;                 // guarded
    bool launched_ = false;                  // guarded: current_ holds the request under way

    // Run-loop thread only.
    NSURLRequest current_;
    int redirects_ = 0;
    std::map<std::string, Data>
        approvedLeaves_;  // endpoint -> approved leaf (empty: system-verified)
    std::map<std::string, int> challengeFailures_;
    std::shared_ptr<NSURLAuthenticationChallenge> pendingChallenge_;
    std::vector<Data> pendingChain_;
};
