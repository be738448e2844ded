/*
 * Loads HTTP and HTTPS requests and reports their progress to a delegate on run loops. start()
 * queues begin(), which asks the delegate about the request and passes it to launch(); the
 * exchange's events then come back through drain() to handle(). From there a redirect or an
 * answered challenge leads to launch() again, and every other path ends in finishLoading(), fail()
 * or cancel(). The synchronous load walks the same steps in a loop without a delegate, and the
 * asynchronous one runs that loop on a global queue.
 */
#include "platform/urlloading/NSURLConnection.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/detail/URLExchange.h"

// How a connection runs.
//  (1) The loader thread only fills the current exchange's inbox and signals the
//      connection's run-loop source. Everything else (delegate calls, redirects,
//      challenges, restarts) happens in drain() on the scheduled run loop.
//  (2) A restart (redirect, answered challenge) closes the old inbox and cancels its
//      exchange before the new one starts, so no stale event is ever delivered.
//  (3) state_ changes only through moveTo(), under mutex_, before any delegate call
//      that reports it; drain() checks the state before every event, so a cancel()
//      from any thread (or from a delegate call) stops all later calls. drain() takes
//      every waiting event of the inbox at once (pending_) and hands them out one by
//      one under that same check; a restart or a final state drops what is left.
//  (4) The run loops hold the source, and the source's block holds the connection:
//      a loading connection stays alive on its own. tearDown() removes the source,
//      which lets go of the connection; the delegate is released with the final state.
//  (5) A connection scheduled only on the main run loop, and started there, has its
//      plain-HTTP exchanges without a body stream run by the main thread's loader: the
//      reply then reaches the delegate without two hops through the loader thread. The
//      loader thread keeps TLS and body streams, which can take long or block.

// Default delegate behaviour.

std::optional<NSURLRequest> NSURLConnectionDelegate::connectionWillSendRequest(
    const std::shared_ptr<NSURLConnection>&, const NSURLRequest& request,
    const std::shared_ptr<const NSURLResponse>&) {
    // Accepts the request unchanged, so without an override each redirect is followed up to the
    // limit.
    return request;
}

void NSURLConnectionDelegate::connectionWillSendRequestForAuthenticationChallenge(
    const std::shared_ptr<NSURLConnection>&,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    challenge->sender()->performDefaultHandlingForAuthenticationChallenge(challenge);
}

bool NSURLConnectionDelegate::connectionShouldUseCredentialStorage(
    const std::shared_ptr<NSURLConnection>&) {
    return true;
}

std::shared_ptr<NSInputStream> NSURLConnectionDelegate::connectionNeedNewBodyStream(
    const std::shared_ptr<NSURLConnection>&, const NSURLRequest& request) {
    // A stream that cannot start over returns nullptr from copy(), and the redirect then fails
    // with NSURLErrorRequestBodyStreamExhausted.
    return request.HTTPBodyStream() ? request.HTTPBodyStream()->copy() : nullptr;
}

// Routes a challenge's answer back to the connection's run loop.
class NSURLConnection::ChallengeSender final : public NSURLAuthenticationChallengeSender {
public:
    // Held weakly because the connection keeps the pending challenge and the challenge keeps this
    // sender; a strong pointer would close a circle that keeps all three alive.
    explicit ChallengeSender(std::weak_ptr<NSURLConnection> connection)
        : connection_(std::move(connection)) {}

    void useCredential(const std::shared_ptr<const NSURLCredential>& credential,
                       const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        // A credential that is null or carries no server trust cannot approve a server, so it
        // counts as default handling.
        send(challenge,
             credential && credential->serverTrust() ? Answer::UseCredential : Answer::Default,
             credential);
    }
    void continueWithoutCredentialForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        send(challenge, Answer::Default, nullptr);
    }
    void cancelAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        send(challenge, Answer::Cancel, nullptr);
    }
    void performDefaultHandlingForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        send(challenge, Answer::Default, nullptr);
    }
    void rejectProtectionSpaceAndContinueWithChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        send(challenge, Answer::Default, nullptr);
    }

private:
    void send(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge, Answer answer,
              const std::shared_ptr<const NSURLCredential>& credential) {
        auto connection = connection_.lock();
        if (!connection) return;
        std::weak_ptr<NSURLConnection> weak = connection;
        // The answer is queued even when the delegate gives it inside the challenge call, so
        // answer() runs from drain() and not in the middle of that call. The action sits in the
        // connection's own queue and therefore holds it weakly. post() drops it when the
        // connection is already final.
        connection->post([weak, challenge, answer, credential] {
            if (auto c = weak.lock()) c->answer(challenge, answer, credential);
        });
    }
    std::weak_ptr<NSURLConnection> connection_;
};

NSURLConnection::NSURLConnection(const NSURLRequest& request,
                                 std::shared_ptr<NSURLConnectionDelegate> delegate)
    : original_(request), delegate_(std::move(delegate)) {}

NSURLConnection::~NSURLConnection() {
    // A connection that was never started has no source.
    if (source_) source_->invalidate();
}

std::shared_ptr<NSURLConnection> NSURLConnection::initWithRequest(
    const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate,
    bool startImmediately) {
    auto connection =
        std::shared_ptr<NSURLConnection>(new NSURLConnection(request, std::move(delegate)));
    if (startImmediately) connection->start();
    return connection;
}

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest(
    const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate) {
    return initWithRequest(request, std::move(delegate), true);
}

void NSURLConnection::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop,
                                        std::string_view mode) {
    if (!runLoop) return;
    std::shared_ptr<CFRunLoopSource> source;
    {
        std::lock_guard lock(mutex_);
        // A final connection has given up its schedules in tearDown(); a new one would have
        // nothing left to deliver.
        if (isFinal(state_)) return;
        schedules_.emplace_back(runLoop, std::string(mode));
        source = source_;  // none before start(): start() adds it everywhere
    }
    if (source) runLoop->addSource(source, mode);
}

void NSURLConnection::unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop,
                                            std::string_view mode) {
    if (!runLoop) return;
    std::shared_ptr<CFRunLoopSource> source;
    {
        std::lock_guard lock(mutex_);
        // Before start() this only edits the list. If it removes the last entry, start() falls
        // back to the current run loop in the default mode.
        std::erase_if(schedules_,
                      [&](const auto& s) { return s.first.lock() == runLoop && s.second == mode; });
        source = source_;
    }
    if (source) runLoop->removeSource(source, mode);
}

void NSURLConnection::start() {
    auto self = shared_from_this();
    // The source's block holds the connection from here until tearDown() (4).
    auto source = CFRunLoopSource::create(0, [self] { self->drain(); });
    std::vector<std::pair<std::shared_ptr<NSRunLoop>, std::string>> loops;
    {
        std::lock_guard lock(mutex_);
        // Only the first start() of a connection that was not cancelled gets past here. The fresh
        // source is invalidated so that its block lets go of the connection.
        if (state_ != State::Created) {
            source->invalidate();
            return;
        }
        state_ = State::Loading;
        source_ = source;
        if (schedules_.empty())
            schedules_.emplace_back(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
        // The list is copied under the same lock that publishes source_. A schedule made earlier
        // is therefore added below, and one made later sees source_ and adds itself, so none is
        // missed.
        for (const auto& [loop, mode] : schedules_)
            if (auto l = loop.lock()) loops.emplace_back(l, mode);
    }
    for (const auto& [loop, mode] : loops) loop->addSource(source, mode);
    // The first delegate call thus comes from the run loop and not from inside start(). The bare
    // this is enough because drain() holds the connection while it runs an action.
    post([this] { begin(); });
}

void NSURLConnection::cancel() {
    // moveTo() lets only one caller reach a final state, so a second cancel(), or one after the
    // load has ended, does nothing. No delegate method reports a cancel.
    if (!moveTo(State::Cancelled)) return;
    tearDown();
}

NSURLRequest NSURLConnection::currentRequest() const {
    std::lock_guard lock(mutex_);
    // Until launch() has run once, current_ holds no request, so the original one is the answer.
    return launched_ ? current_ : original_;
}

bool NSURLConnection::canHandleRequest(const NSURLRequest& request) {
    const auto& url = request.URL();
    return url && (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
}

void NSURLConnection::post(std::function<void()> action) {
    std::shared_ptr<CFRunLoopSource> source;
    {
        std::lock_guard lock(mutex_);
        // Before start() there is no source to wake, and after a final state nothing may run any
        // more; in both cases the action is dropped.
        if (isFinal(state_) || !source_) return;
        actions_.push_back(std::move(action));
        source = source_;
    }
    // Signalled after the lock is released, since the run loop may enter drain() at once and take
    // mutex_.
    source->signal();
}

bool NSURLConnection::moveTo(State next) {
    std::shared_ptr<NSURLConnectionDelegate> released;
    {
        std::lock_guard lock(mutex_);
        // A final state is never left. The return value tells the caller whether it made the
        // change and so owns the clean-up that follows.
        if (isFinal(state_)) return false;
        state_ = next;
        if (isFinal(next)) {
            // Clearing the queues does not disturb an action or event being handled right now,
            // because drain() has moved it out into a local first.
            actions_.clear();
            pending_.clear();
            pendingNext_ = 0;
            // Released outside the lock; the caller holds its own reference while it
            // makes the last call.
            released = std::move(delegate_);
        }
    }
    return true;
}

bool NSURLConnection::isDone() const {
    std::lock_guard lock(mutex_);
    return isFinal(state_);
}

void NSURLConnection::tearDown() {
    std::shared_ptr<URLExchangeInbox> inbox;
    std::vector<std::pair<std::shared_ptr<NSRunLoop>, std::string>> loops;
    std::shared_ptr<CFRunLoopSource> source;
    {
        std::lock_guard lock(mutex_);
        // Everything needed is taken out under the lock and used after it, so closing the inbox
        // and removing the source never happen with mutex_ held.
        inbox = std::move(inbox_);
        for (const auto& [loop, mode] : schedules_)
            if (auto l = loop.lock()) loops.emplace_back(l, mode);
        schedules_.clear();
        source = source_;
    }
    if (inbox) inbox->close();
    if (!source) return;
    for (const auto& [loop, mode] : loops) loop->removeSource(source, mode);
    source->invalidate();  // lets go of the connection (4)
}

void NSURLConnection::drain() {
    auto self = shared_from_this();  // a delegate may drop its last reference to us
    for (;;) {
        std::function<void()> action;
        std::optional<URLExchangeEvent> event;
        std::shared_ptr<URLExchangeInbox> inbox;
        std::shared_ptr<NSURLConnectionDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            if (isFinal(state_)) return;
            // Queued actions go before events, so a begin() or a challenge's answer is not kept
            // waiting by data that has already arrived.
            if (!actions_.empty()) {
                action = std::move(actions_.front());
                actions_.erase(actions_.begin());
            } else {
                if (pendingNext_ == pending_.size()) {  // (3) all handled: take what waits
                    pending_.clear();
                    pendingNext_ = 0;
                    if (!inbox_ || !inbox_->popAll(pending_)) return;
                }
                // The event and its inbox are taken under one lock, and launch() swaps the inbox
                // and clears pending_ under one lock as well. The pair therefore always belongs to
                // the same exchange.
                event = std::move(pending_[pendingNext_++]);
                inbox = inbox_;
                delegate = delegate_;
            }
        }
        if (action)
            action();
        else
            handle(*event, delegate, inbox);
    }
}

void NSURLConnection::begin() {
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
    }
    auto self = shared_from_this();
    // A null response tells the delegate that this is the first request and not a redirect.
    // Returning nullopt here cancels the load without a failure call.
    std::optional<NSURLRequest> request =
        delegate ? delegate->connectionWillSendRequest(self, original_, nullptr)
                 : std::optional<NSURLRequest>(original_);
    // The delegate may have cancelled during the call, and another thread may do so at any time; a
    // request must not be launched after that.
    if (isDone()) return;
    if (!request) {
        cancel();
        return;
    }
    launch(std::move(*request));
}

void NSURLConnection::launch(NSURLRequest next) {
    {
        std::lock_guard lock(mutex_);
        // next is a copy of its own, which lets answer() pass current_ itself back in for a
        // repeat.
        current_ = std::move(next);
        launched_ = true;
    }
    const NSURLRequest& request = current_;  // only this thread writes it
    // The host is checked before the scheme, so a missing URL or an empty host gives
    // NSURLErrorBadURL and only a complete URL can give NSURLErrorUnsupportedURL.
    if (!request.URL() || request.URL()->host().empty()) {
        fail(NSURLErrorMake(NSURLErrorBadURL, request.URL()));
        return;
    }
    const std::string& scheme = request.URL()->scheme();
    if (scheme != "http" && scheme != "https") {
        fail(NSURLErrorMake(NSURLErrorUnsupportedURL, request.URL()));
        return;
    }
    URLLoaderRequest::Trust trust = URLLoaderRequest::Trust::System;
    Data leaf;
    if (urlexchange::isSecure(request)) {
        // approvedLeaves_ has three cases for an endpoint. No entry means the server was not
        // judged yet, so its chain is captured; an empty entry means default handling accepted it,
        // so System applies; a filled entry is the leaf that a credential approved. A first https
        // load that is answered by default handling thus launches twice, with Capture and then
        // with System.
        auto approved = approvedLeaves_.find(urlexchange::endpoint(request));
        if (approved == approvedLeaves_.end()) {
            trust = URLLoaderRequest::Trust::Capture;
        } else if (!approved->second.empty()) {
            trust = URLLoaderRequest::Trust::Approved;
            leaf = approved->second;
        }
    }
    // The loader shares the inbox and may still hold it after the connection has ended, so waking
    // must not keep the source alive.
    std::weak_ptr<CFRunLoopSource> weakSource = source_;
    auto inbox = std::make_shared<URLExchangeInbox>([weakSource] {
        if (auto source = weakSource.lock()) source->signal();
    });
    const bool cookies = request.HTTPShouldHandleCookies();
    URLLoaderRequest loaderRequest = urlexchange::loaderRequest(
        request, cookies, NSHTTPCookieStorage::sharedHTTPCookieStorage(), trust, leaf);
    std::shared_ptr<URLExchangeInbox> old;
    bool mainOnly = NSThread::isMainThread();
    {
        std::lock_guard lock(mutex_);
        // A cancel() may have come from another thread while the request was being built. Checking
        // in the same lock that installs the inbox means tearDown() either finds the new inbox or
        // stops the launch here.
        if (isFinal(state_)) return;
        old = std::exchange(inbox_, inbox);
        pending_.clear();  // the old exchange's events (2)
        pendingNext_ = 0;
        const auto mainLoop = NSRunLoop::mainRunLoop();
        // One schedule on another loop is enough to rule the main thread's loader out, and so is a
        // schedule whose loop is gone, as its lock() gives null.
        for (const auto& [loop, mode] : schedules_) mainOnly = mainOnly && loop.lock() == mainLoop;
    }
    if (old) old->close();  // (2)
    // (5) Served only on the main thread, which then runs the exchange itself.
    URLLoader& loader = mainOnly && scheme == "http" && !loaderRequest.bodyStream
                            ? URLLoader::mainThread()
                            : URLLoader::shared();
    inbox->setTransfer(loader, loader.start(std::move(loaderRequest), inbox));
}

void NSURLConnection::handle(URLExchangeEvent& event,
                             const std::shared_ptr<NSURLConnectionDelegate>& delegate,
                             const std::shared_ptr<URLExchangeInbox>& inbox) {
    auto self = shared_from_this();
    switch (event.kind) {
        case URLExchangeEvent::Kind::SentBody:
            if (delegate)
                delegate->connectionDidSendBodyData(self, event.bytesSent, event.totalSent,
                                                    event.totalExpected);
            break;
        case URLExchangeEvent::Kind::Head:
            handleHead(event, delegate);
            break;
        case URLExchangeEvent::Kind::Data:
            if (delegate) delegate->connectionDidReceiveData(self, event.data);
            // Reported after the delegate has had the data, and also when there is no delegate, so
            // each data event's bytes are counted back to the inbox they came from.
            if (inbox) inbox->consumed(event.data.length());
            break;
        case URLExchangeEvent::Kind::Complete:
            // The chain is looked at before the error, so a completion that carries both leads to
            // a challenge and not to a failure.
            if (!event.result.peerChain.empty())
                challenge(std::move(event.result.peerChain));
            else if (event.result.error)
                fail(*event.result.error);
            else
                finishLoading();
            break;
    }
}

void NSURLConnection::handleHead(URLExchangeEvent& event,
                                 const std::shared_ptr<NSURLConnectionDelegate>& delegate) {
    auto self = shared_from_this();
    const bool cookies = current_.HTTPShouldHandleCookies();
    auto response = urlexchange::response(current_, event, cookies,
                                          NSHTTPCookieStorage::sharedHTTPCookieStorage());
    if (auto redirect = urlexchange::redirectRequest(current_, *response)) {
        // The count runs over the whole connection and is not reset by a launch. Redirect number
        // kMaxRedirects is still followed; the one after it fails.
        if (++redirects_ > urlexchange::kMaxRedirects) {
            fail(NSURLErrorMake(NSURLErrorHTTPTooManyRedirects, current_.URL()));
            return;
        }
        std::optional<NSURLRequest> next = *redirect;
        if (delegate) next = delegate->connectionWillSendRequest(self, *redirect, response);
        if (isDone()) return;
        // When the delegate returns nullopt, the redirect is not followed and the load goes on:
        // the redirect reply is delivered below as the response, and its own body and completion
        // come after it.
        if (next) {
            // A body stream already went out once: the delegate gives a fresh one.
            if (next->HTTPBodyStream() && next->HTTPBodyStream() == current_.HTTPBodyStream()) {
                auto stream =
                    delegate ? delegate->connectionNeedNewBodyStream(self, *next) : nullptr;
                // Checked again after this second delegate call. Without it a cancelled load would
                // go on to build and launch another request.
                if (isDone()) return;
                if (!stream) {
                    fail(NSURLErrorMake(NSURLErrorRequestBodyStreamExhausted, next->URL()));
                    return;
                }
                NSMutableURLRequest withStream(*next);
                withStream.setHTTPBodyStream(stream);
                next = withStream;
            }
            launch(std::move(*next));
            return;
        }
    }
    if (delegate) delegate->connectionDidReceiveResponse(self, response);
}

void NSURLConnection::challenge(std::vector<Data> chain) {
    const std::string endpoint = urlexchange::endpoint(current_);
    // The count is kept per endpoint and read before it is raised. The delegate sees
    // previousFailureCount 0, 1 and 2 for the first three chains; the fourth finds 3 and ends the
    // load.
    const int failures = challengeFailures_[endpoint]++;
    if (failures >= 3) {  // the server keeps showing chains that were not accepted
        fail(NSURLErrorMake(NSURLErrorServerCertificateUntrusted, current_.URL()));
        return;
    }
    const NSURL& url = *current_.URL();
    // The trust is built from the chain before the chain is moved into pendingChain_ further down;
    // the other order would pass an empty one.
    auto trust = urlexchange::serverTrust(chain, url.host());
    if (!trust) {
        fail(NSURLErrorMake(NSURLErrorSecureConnectionFailed, current_.URL()));
        return;
    }
    // 443 is the standard https port, used when the URL names none.
    auto space = std::make_shared<const NSURLProtectionSpace>(
        url.host(), url.port().value_or(443), NSURLProtectionSpaceHTTPS, std::nullopt,
        NSURLAuthenticationMethodServerTrust, trust);
    auto sender = std::make_shared<ChallengeSender>(weak_from_this());
    // Set before the delegate is asked, because answer() accepts only the challenge that is stored
    // here. Until an answer comes the connection stays in its loading state.
    pendingChallenge_ = std::make_shared<NSURLAuthenticationChallenge>(
        space, nullptr, failures, nullptr, std::nullopt, sender);
    pendingChain_ = std::move(chain);
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
    }
    // A second reference keeps the challenge alive for the whole call, even if a nested run loop
    // handles the answer and resets pendingChallenge_ meanwhile.
    auto challenge = pendingChallenge_;
    if (delegate)
        delegate->connectionWillSendRequestForAuthenticationChallenge(shared_from_this(),
                                                                      challenge);
    else
        sender->performDefaultHandlingForAuthenticationChallenge(challenge);
}

void NSURLConnection::answer(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                             Answer answer,
                             const std::shared_ptr<const NSURLCredential>& credential) {
    // Compared by identity, so a late answer to an earlier challenge is ignored. Resetting the
    // pointer right after makes a second answer to this one fail the same test.
    if (isDone() || !challenge || challenge != pendingChallenge_) return;  // one answer counts
    pendingChallenge_.reset();
    const std::string endpoint = urlexchange::endpoint(current_);
    switch (answer) {
        case Answer::UseCredential:
            // The credential's trust is the challenge's: go on with the leaf it showed.
            (void)credential;
            // The leaf is the first entry. handle() starts a challenge only for a chain that is
            // not empty, so front() has something to return. The approval is kept for this
            // endpoint alone, and a redirect to another one asks again.
            approvedLeaves_[endpoint] = pendingChain_.front();
            break;
        case Answer::Default: {
            auto trust = challenge->protectionSpace()->serverTrust();
            // Judges the chain already captured. An error ends the load here, before another
            // exchange is started.
            if (auto error = urlexchange::defaultTrustError(*trust, current_.URL())) {
                fail(*error);
                return;
            }
            // The empty entry is a mark and not a certificate: launch() finds it and picks System
            // trust, which leaves the checking of the next exchange to the loader.
            approvedLeaves_[endpoint] = Data();  // system-verified from here on
            break;
        }
        case Answer::Cancel:
            fail(NSURLErrorMake(NSURLErrorUserCancelledAuthentication, current_.URL()));
            return;
    }
    pendingChain_.clear();
    // Sends the same request again, now that its endpoint has an entry in approvedLeaves_. The
    // delegate is not asked about the request a second time, and the repeat does not count as a
    // redirect.
    launch(current_);
}

void NSURLConnection::fail(const NSError& error) {
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // Taken before moveTo(), which clears delegate_ on a final state; afterwards there would
        // be no one left to tell.
        delegate = delegate_;
    }
    if (!moveTo(State::Failed)) return;
    // The source's hold on the connection ends here, before the delegate hears of the failure.
    // shared_from_this() still works below because drain() keeps its own reference.
    tearDown();
    if (delegate) delegate->connectionDidFailWithError(shared_from_this(), error);
}

void NSURLConnection::finishLoading() {
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_;
    }
    // If a cancel() won the race, moveTo() returns false and the delegate hears nothing, so a load
    // never reports both an end and a cancel.
    if (!moveTo(State::Finished)) return;
    tearDown();
    if (delegate) delegate->connectionDidFinishLoading(shared_from_this());
}

// A synchronous load: the same exchanges, driven by the calling thread.
std::optional<Data> NSURLConnection::sendSynchronousRequest(
    const NSURLRequest& request, std::shared_ptr<const NSURLResponse>* response, NSError* error) {
    // A failure fills only the error, when the caller asked for one, and leaves *response as it
    // was.
    auto failWith = [&](NSError e) -> std::optional<Data> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    if (!canHandleRequest(request))
        return failWith(NSURLErrorMake(request.URL() && !request.URL()->host().empty()
                                           ? NSURLErrorUnsupportedURL
                                           : NSURLErrorBadURL,
                                       request.URL()));
    // The loader may still call wake after this call has read its last event and
    // returned, so what wake touches is shared with it rather than on this stack. A kit
    // semaphore, not a wait outside the kit: its signal counts this thread busy at once,
    // before the loader counts the exchange over, so a virtual clock never sees a gap
    // between the reply leaving the loader and this thread handing it on.
    auto arrived = DispatchSemaphore::create(0);
    auto wake = [arrived] { arrived->signal(); };
    NSHTTPCookieStorage& cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    NSURLRequest current = request;
    // Holds for the endpoint of current only. The run-loop path remembers each endpoint it has
    // accepted, while here a way from A to B and back to A checks A twice.
    bool systemVerified = false;
    int redirects = 0;
    Data body;
    std::shared_ptr<const NSURLResponse> reply;
    for (;;) {
        const bool secure = urlexchange::isSecure(current);
        // A secure endpoint is met twice: first with Capture to get its chain, then, once the
        // chain has passed default handling, with System for the real load.
        const auto trust = secure && !systemVerified ? URLLoaderRequest::Trust::Capture
                                                     : URLLoaderRequest::Trust::System;
        auto inbox = std::make_shared<URLExchangeInbox>(wake);
        URLLoader& loader = URLLoader::shared();
        inbox->setTransfer(loader, loader.start(urlexchange::loaderRequest(
                                                    current, current.HTTPShouldHandleCookies(),
                                                    cookies, trust, Data()),
                                                inbox));
        // Leaving an exchange (done, redirected or failed) stops it: nothing reads it any more.
        struct EndExchange {
            const std::shared_ptr<URLExchangeInbox>& inbox;
            ~EndExchange() { inbox->close(); }
        } endExchange{inbox};
        std::optional<NSURLRequest> next;
        bool done = false;
        while (!done && !next) {
            // The inbox is emptied before waiting. A signal that comes between the two is not
            // lost, as the semaphore counts it; a signal left over from earlier events costs only
            // one more empty pop.
            std::optional<URLExchangeEvent> event = inbox->pop();
            if (!event) {
                arrived->wait();  // one signal per loader pass that brought events
                continue;
            }
            switch (event->kind) {
                case URLExchangeEvent::Kind::SentBody:
                    break;
                case URLExchangeEvent::Kind::Head: {
                    auto head = urlexchange::response(current, *event,
                                                      current.HTTPShouldHandleCookies(), cookies);
                    if (auto redirect = urlexchange::redirectRequest(current, *head)) {
                        if (++redirects > urlexchange::kMaxRedirects)
                            return failWith(
                                NSURLErrorMake(NSURLErrorHTTPTooManyRedirects, current.URL()));
                        if (redirect->HTTPBodyStream()) {
                            // With no delegate to supply a new stream, the body must be able to
                            // start over by itself; one that is read only once ends the load at
                            // its first redirect.
                            auto fresh = redirect->HTTPBodyStream()->copy();
                            if (!fresh)
                                return failWith(NSURLErrorMake(NSURLErrorRequestBodyStreamExhausted,
                                                               current.URL()));
                            redirect->setHTTPBodyStream(fresh);
                        }
                        // Setting next ends the event loop after this break, so what is left of
                        // the redirect reply is not read.
                        next = *redirect;
                        break;
                    }
                    reply = head;
                    break;
                }
                case URLExchangeEvent::Kind::Data:
                    body.appendData(event->data);
                    // Counted back as soon as the bytes are in body, just as the run-loop path
                    // does after its delegate call.
                    inbox->consumed(event->data.length());
                    break;
                case URLExchangeEvent::Kind::Complete:
                    if (!event->result.peerChain.empty()) {
                        auto serverTrust = urlexchange::serverTrust(event->result.peerChain,
                                                                    current.URL()->host());
                        if (!serverTrust)
                            return failWith(
                                NSURLErrorMake(NSURLErrorSecureConnectionFailed, current.URL()));
                        // There is no one to ask here, so only default handling can accept a
                        // server; its error becomes the error of the load.
                        if (auto trustError =
                                urlexchange::defaultTrustError(*serverTrust, current.URL()))
                            return failWith(*trustError);
                        systemVerified = true;
                        // The same request goes round again. The endpoint is unchanged, so
                        // systemVerified survives the check below.
                        next = current;
                        break;
                    }
                    if (event->result.error) return failWith(*event->result.error);
                    done = true;
                    break;
            }
        }
        if (next) {
            // A move to another endpoint needs a check of its own; a redirect within the same one
            // keeps the result.
            if (urlexchange::endpoint(*next) != urlexchange::endpoint(current))
                systemVerified = false;
            current = std::move(*next);
            // Each exchange starts with an empty body, so the result holds only the bytes of the
            // last reply.
            body = Data();
            continue;
        }
        // Only a finished load gets here. A reply without a body returns empty data, which differs
        // from the nullopt of a failure.
        if (response) *response = reply;
        return body;
    }
}

void NSURLConnection::sendAsynchronousRequest(const NSURLRequest& request,
                                              std::shared_ptr<NSOperationQueue> queue,
                                              CompletionHandler handler) {
    if (!queue) queue = NSOperationQueue::mainQueue();
    // The blocking load occupies a worker of the global queue until it ends, and the caller's
    // thread goes on at once. The request is captured by value because the caller's reference may
    // be gone by then.
    DispatchQueue::global()->async([request, queue, handler = std::move(handler)] {
        std::shared_ptr<const NSURLResponse> response;
        NSError error;
        std::optional<Data> data = sendSynchronousRequest(request, &response, &error);
        std::optional<NSError> failure;
        // Set only when there is no data, so the handler gets either data or an error and never
        // both. On a failure response is still null, as the synchronous load fills it only on
        // success.
        if (!data) failure = std::move(error);
        queue->addOperationWithBlock(
            [handler, response, data = std::move(data), failure = std::move(failure)] {
                handler(response, data, failure);
            });
    });
}
