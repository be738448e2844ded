/*
 * A task advances through drain(), which runs posted actions first and then takes events from the
 * inbox of the current exchange. The first resume() posts begin(), which leads to launch();
 * launch() starts an exchange, and its events go through handle() to the head, data, challenge or
 * completion code. Questions to the delegate set waiting_, which holds back events until the
 * answer arrives as another action. Redirects, new body streams and trust answers go back to
 * launch(), which replaces the exchange. State shared with callers is guarded by mutex_, which is
 * released before observers, delegates or the session are called. complete() takes effect once and
 * lets go of the session that resume() or cancel() kept alive.
 */
#include "platform/urlloading/NSURLSessionTask.h"

#include <sys/stat.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/security/SecRandom.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSOutputStream.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/NSURLSession.h"
#include "platform/urlloading/detail/DownloadResumeData.h"
#include "platform/urlloading/detail/URLExchange.h"

// The tasks of a session: a task's state, its exchanges with the loader, what it tells
// the session's delegate, and its end. The numbers cited, (2) and (3), are those of "How
// sessions run their tasks" at the top of NSURLSession.cpp.

namespace {

// A completion handler that counts only its first call.
template <class... Args, class F>
std::function<void(Args...)> once(F f) {
    // The flag sits behind a shared_ptr because std::function can be copied, and the copies must
    // count as one handler. The atomic exchange lets one caller through even when two threads
    // answer together; later calls are dropped silently.
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [called, f = std::move(f)](Args... args) {
        if (!called->exchange(true)) f(std::move(args)...);
    };
}

// Guards both the observer list and gNextObserver.
std::mutex gObserversMutex;
std::vector<std::pair<uint64_t, NSURLSessionTask::StateObserver>>& observers() {
    // Allocated once and never freed, so the list can still be used while other static objects are
    // being destroyed at exit.
    static auto* list = new std::vector<std::pair<uint64_t, NSURLSessionTask::StateObserver>>();
    return *list;
}
uint64_t gNextObserver = 1;

// Only makes up a name; the file appears when deliverResponse() opens a stream on it. The random
// part keeps downloads that run side by side from writing to one file.
std::string temporaryDownloadPath() {
    return NSTemporaryDirectory() + kDownloadFilePrefix + SecRandom::bytes(8).hexString() + ".tmp";
}

}  // namespace

// Members are initialised in the order the class declares them, so original_ must stay declared
// before current_: the request is copied into the first and then moved into the second. The
// session is held weakly here; a strong reference is taken by resume() or cancel().
NSURLSessionTask::NSURLSessionTask(Kind kind, std::shared_ptr<NSURLSession> session,
                                   uint64_t identifier, NSURLRequest request)
    : kind_(kind),
      identifier_(identifier),
      original_(request),
      session_(session),
      current_(std::move(request)) {}

NSURLSessionTask::~NSURLSessionTask() = default;

std::string NSURLSessionTask::taskDescription() const {
    std::lock_guard lock(mutex_);
    return description_;
}

void NSURLSessionTask::setTaskDescription(std::string description) {
    std::lock_guard lock(mutex_);
    description_ = std::move(description);
}

NSURLSessionTaskState NSURLSessionTask::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

NSURLRequest NSURLSessionTask::currentRequest() const {
    std::lock_guard lock(mutex_);
    return current_;
}

// The response is const and shared, so the caller can go on reading it after the lock is released,
// even if the task ends.
std::shared_ptr<const NSURLResponse> NSURLSessionTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<NSError> NSURLSessionTask::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Counts the body bytes of the current exchange: launch() sets it back to 0, so it can drop after
// a redirect or a trust answer.
int64_t NSURLSessionTask::countOfBytesSent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

int64_t NSURLSessionTask::countOfBytesExpectedToSend() const {
    std::lock_guard lock(mutex_);
    return expectedToSend_;
}

int64_t NSURLSessionTask::countOfBytesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int64_t NSURLSessionTask::countOfBytesExpectedToReceive() const {
    std::lock_guard lock(mutex_);
    return expectedToReceive_;
}

// These observers are process-wide and hear of resume() and suspend() on any task, unlike key path
// observers, which belong to one task. The token is what removeStateObserver() needs.
uint64_t NSURLSessionTask::addStateObserver(StateObserver observer) {
    std::lock_guard lock(gObserversMutex);
    const uint64_t token = gNextObserver++;
    observers().emplace_back(token, std::move(observer));
    return token;
}

// A notification already under way works on its own copy of the list, so an observer may still be
// called once more after it has been removed.
void NSURLSessionTask::removeStateObserver(uint64_t token) {
    std::lock_guard lock(gObserversMutex);
    std::erase_if(observers(), [token](const auto& entry) { return entry.first == token; });
}

namespace {
void notifyStateObservers(const std::shared_ptr<NSURLSessionTask>& task,
                          NSURLSessionTask::StateCall call, NSURLSessionTaskState before) {
    // The observers run from a copy with the lock released, so one of them may add or remove
    // observers without deadlock.
    std::vector<std::pair<uint64_t, NSURLSessionTask::StateObserver>> copy;
    {
        std::lock_guard lock(gObserversMutex);
        copy = observers();
    }
    for (const auto& [token, observer] : copy) observer(task, call, before);
}
}  // namespace

uint64_t NSURLSessionTask::addKeyPathObserver(KeyPathObserver observer) {
    std::lock_guard lock(mutex_);
    const uint64_t token = ++nextKeyPathObserver_;
    keyPathObservers_.emplace_back(token, std::move(observer));
    return token;
}

void NSURLSessionTask::removeKeyPathObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    std::erase_if(keyPathObservers_, [token](const auto& entry) { return entry.first == token; });
}

// Passes the name of what changed, not its value; an observer reads the value through the getter.
// Both this method and the getters lock mutex_, so it must be called with the lock released and
// after the new value is stored.
void NSURLSessionTask::didChange(std::string_view keyPath) {
    std::vector<std::pair<uint64_t, KeyPathObserver>> copy;
    {
        std::lock_guard lock(mutex_);
        if (keyPathObservers_.empty()) return;
        copy = keyPathObservers_;
    }
    auto self = shared_from_this();
    for (const auto& [token, observer] : copy) observer(self, keyPath);
}

std::shared_ptr<NSURLSession> NSURLSessionTask::session() const { return session_.lock(); }

std::function<void()> NSURLSessionTask::wakeFunction() {
    // The inbox keeps this function and the task keeps the inbox, so a strong reference here would
    // form a cycle. If the task or its session is gone, waking does nothing.
    std::weak_ptr<NSURLSessionTask> weak = weak_from_this();
    return [weak] {
        if (auto task = weak.lock())
            if (auto s = task->session()) s->schedule(task);
    };
}

// The first call starts the task, while a later one after suspend() only schedules it so that
// drain() takes up the events left in the inbox. State observers are told of each call, even one
// that changes nothing, with the state found on entry; key path observers hear only of a real
// change.
void NSURLSessionTask::resume() {
    NSURLSessionTaskState before;
    bool start = false, wake = false;
    {
        std::lock_guard lock(mutex_);
        before = state_;
        if (state_ == NSURLSessionTaskStateSuspended) {
            state_ = NSURLSessionTaskStateRunning;
            wake = true;
            if (!started_) {
                started_ = true;
                start = true;
                // From here the task keeps its session alive, so the owner may drop the session
                // while loads run. complete() gives the reference back.
                keepSession_ = session_.lock();
            }
        }
    }
    auto self = shared_from_this();
    notifyStateObservers(self, StateCall::Resume, before);
    if (wake) didChange("state");
    if (start)
        post([this] { begin(); });
    else if (wake)
        if (auto s = session()) s->schedule(self);
}

// The exchange is not stopped: drain() merely leaves its events in the inbox until resume().
// Posted actions still run, and the time limit set in begin() keeps counting.
void NSURLSessionTask::suspend() {
    NSURLSessionTaskState before;
    {
        std::lock_guard lock(mutex_);
        before = state_;
        if (state_ == NSURLSessionTaskStateRunning) state_ = NSURLSessionTaskStateSuspended;
    }
    notifyStateObservers(shared_from_this(), StateCall::Suspend, before);
    if (before == NSURLSessionTaskStateRunning) didChange("state");
}

// The state changes at once, but the end itself is posted, so that complete() runs inside drain()
// like the other steps. This also works for a suspended task, since actions run before the
// suspended check.
void NSURLSessionTask::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (completed_ || state_ == NSURLSessionTaskStateCanceling ||
            state_ == NSURLSessionTaskStateCompleted)
            return;
        state_ = NSURLSessionTaskStateCanceling;
        // A task that was never resumed holds no session yet, and it needs one to get its
        // completion delivered.
        if (!keepSession_) keepSession_ = session_.lock();
    }
    didChange("state");
    stopExchange();
    post([this] { complete(NSURLErrorMake(NSURLErrorCancelled, current_.URL())); });
}

void NSURLSessionDownloadTask::cancelByProducingResumeData(
    std::function<void(std::optional<Data>)> handler) {
    {
        std::lock_guard lock(mutex_);
        if (completed_) return;
        // Stored before cancel() is called, because the posted complete() may run on another
        // thread straight away and picks the handler up from here.
        cancelWithResumeData_ = std::move(handler);
    }
    cancel();
}

// The way into the task's own sequence from other threads, timers and delegate answers. Actions
// posted after completion are dropped, which is why late time-outs and answers need no check of
// their own.
void NSURLSessionTask::post(std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        if (completed_) return;
        actions_.push_back(std::move(action));
    }
    if (auto s = session()) s->schedule(shared_from_this());
}

bool NSURLSessionTask::isFinished() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

// Takes the inbox out under the lock and closes it outside. The move leaves inbox_ null, so a
// second call does nothing and drain() finds no more events.
void NSURLSessionTask::stopExchange() {
    std::shared_ptr<URLExchangeInbox> inbox;
    {
        std::lock_guard lock(mutex_);
        inbox = std::move(inbox_);
    }
    if (inbox) inbox->close();
}

// Runs until there is nothing it may do now. The state is read anew on each turn, because an
// action or event can suspend, complete or relaunch the task. Much of what the steps use, such as
// redirects_ and uploadStream_, is touched without the lock, so two drains of one task must not
// overlap.
void NSURLSessionTask::drain() {
    auto self = shared_from_this();
    for (;;) {
        std::function<void()> action;
        std::shared_ptr<URLExchangeInbox> inbox;
        {
            std::lock_guard lock(mutex_);
            if (completed_) return;
            // Actions come before the suspended and waiting checks on purpose: the answer that
            // clears waiting_ is itself an action, and so is the end of a cancelled task. If they
            // were held back as well, a waiting task could never go on.
            if (!actions_.empty()) {
                action = std::move(actions_.front());
                actions_.pop_front();
            } else if (state_ == NSURLSessionTaskStateSuspended || waiting_) {
                return;  // (2)
            }
            inbox = inbox_;
        }
        if (action) {
            action();
            continue;
        }
        if (!inbox) return;
        auto event = inbox->pop();
        if (!event) return;
        handle(*event);
    }
}

// Runs once, as the action of the first resume(). It settles what can fail before any traffic, and
// then launches the request.
void NSURLSessionTask::begin() {
    auto s = session();
    if (!s) return;
    const auto& configuration = *s->configuration_;
    startedAt_ = Clock::now();
    // The whole task's limit, on the kit's clock.
    std::weak_ptr<NSURLSessionTask> weak = weak_from_this();
    // The timer holds the task weakly, so a finished task is not kept in memory for the whole
    // interval, which is 7 days by default. If the task has ended but still exists, post() drops
    // the action.
    DispatchQueue::global()->after(configuration.timeoutIntervalForResource, [weak] {
        if (auto task = weak.lock())
            task->post([task] {
                task->complete(NSURLErrorMake(NSURLErrorTimedOut, task->current_.URL()));
            });
    });
    if (!uploadPath_.empty()) {
        // The upload file must be a regular, readable file; a missing file, a directory or one
        // without read permission ends the task before a connection is made.
        struct stat info {};
        if (::stat(uploadPath_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            ::access(uploadPath_.c_str(), R_OK) != 0) {
            complete(NSURLErrorMake(NSURLErrorCannotOpenFile, current_.URL()));
            return;
        }
        uploadStream_ = NSInputStream::inputStreamWithFileAtPath(uploadPath_);
        // The size goes into the header because a stream does not tell its length. For a file of
        // 1000 bytes the field is "1000", and launch() reads it back as the number of bytes
        // expected to be sent.
        NSMutableURLRequest withLength(current_);
        withLength.setValue(std::to_string(info.st_size), "Content-Length");
        current_ = withLength;
    }
    if (badResumeData_) {
        complete(NSURLErrorMake(NSURLErrorCannotOpenFile, current_.URL()));
        return;
    }
    launch(current_);
}

// Starts an exchange for the request and makes it the current one. It serves the first request as
// well as redirects, fresh body streams and the retry after a trust challenge, so it must leave
// the task right for being called again.
void NSURLSessionTask::launch(NSURLRequest request) {
    auto s = session();
    if (!s) return;
    const auto& configuration = *s->configuration_;
    {
        std::lock_guard lock(mutex_);
        current_ = request;
    }
    if (!request.URL() || request.URL()->host().empty()) {
        complete(NSURLErrorMake(NSURLErrorBadURL, request.URL()));
        return;
    }
    if (request.URL()->scheme() != "http" && request.URL()->scheme() != "https") {
        complete(NSURLErrorMake(NSURLErrorUnsupportedURL, request.URL()));
        return;
    }
    // The session's settings go into a copy, so currentRequest() does not show the default
    // time-out or the body filled in here.
    NSMutableURLRequest outgoing(request);
    if (request.timeoutInterval() == kNSURLRequestDefaultTimeoutInterval)
        outgoing.setTimeoutInterval(configuration.timeoutIntervalForRequest);
    int64_t expected = NSURLSessionTransferSizeUnknown;
    // The task's own upload data or stream takes the place of a body in the request. The length is
    // known for data; for a stream it stays unknown unless Content-Length gives it.
    if (uploadData_) {
        outgoing.setHTTPBody(*uploadData_);
        expected = static_cast<int64_t>(uploadData_->length());
    } else if (uploadStream_) {
        outgoing.setHTTPBodyStream(uploadStream_);
    } else if (request.HTTPBody()) {
        expected = static_cast<int64_t>(request.HTTPBody()->length());
    }
    if (outgoing.HTTPBodyStream()) {
        if (auto length = outgoing.valueForHTTPHeaderField("Content-Length"))
            expected = NSString::longLongValue(*length);
    }
    // Plain http keeps System. An https endpoint not yet approved gets Capture, and a certificate
    // chain that comes back leads to challenge(). After the answer the same endpoint gets System
    // if the default check passed, or Approved with the accepted leaf if the delegate vouched for
    // it. Only one endpoint is remembered, so a redirect from one host to another and back asks
    // three times.
    URLLoaderRequest::Trust trust = URLLoaderRequest::Trust::System;
    Data leaf;
    const std::string endpoint = urlexchange::endpoint(request);
    if (urlexchange::isSecure(request)) {
        if (endpoint != approvedEndpoint_)
            trust = URLLoaderRequest::Trust::Capture;
        else if (!systemVerified_) {
            trust = URLLoaderRequest::Trust::Approved;
            leaf = approvedLeaf_;
        }
    }
    const bool cookies = configuration.HTTPShouldSetCookies && request.HTTPShouldHandleCookies() &&
                         configuration.HTTPCookieStorage;
    // Stands in for the reference when the configuration has no storage; cookies is false in that
    // case.
    NSHTTPCookieStorage scratch;
    NSHTTPCookieStorage& storage =
        configuration.HTTPCookieStorage ? *configuration.HTTPCookieStorage : scratch;
    URLLoaderRequest loaderRequest = urlexchange::loaderRequest(
        outgoing, cookies, storage, trust, leaf, configuration.HTTPAdditionalHeaders);
    // Each exchange has an inbox of its own, so late events of a replaced exchange cannot mix with
    // those of the new one.
    auto inbox = std::make_shared<URLExchangeInbox>(wakeFunction());
    std::shared_ptr<URLExchangeInbox> old;
    {
        std::lock_guard lock(mutex_);
        if (completed_) return;
        old = std::exchange(inbox_, inbox);
        expectedToSend_ = expected;
        // The body goes out from its beginning again, so the count starts over with it.
        sent_ = 0;
    }
    if (old) old->close();
    inbox->setTransfer(URLLoader::shared(),
                       URLLoader::shared().start(std::move(loaderRequest), inbox));
}

void NSURLSessionTask::handle(URLExchangeEvent& event) {
    auto s = session();
    if (!s) return;
    auto delegate = s->delegate();
    auto self = shared_from_this();
    switch (event.kind) {
        case URLExchangeEvent::Kind::SentBody: {
            int64_t expected;
            {
                std::lock_guard lock(mutex_);
                sent_ = event.totalSent;
                expected = expectedToSend_;
            }
            didChange("countOfBytesSent");
            if (delegate)
                delegate->URLSessionTaskDidSendBodyData(s, self, event.bytesSent, event.totalSent,
                                                        expected);
            break;
        }
        case URLExchangeEvent::Kind::Head:
            handleHead(event);
            break;
        case URLExchangeEvent::Kind::Data: {
            // Kept in a local variable because deliverData() may stop the exchange, for example
            // after a failed write, and that empties inbox_. The bytes are reported as consumed
            // only after they have been delivered.
            std::shared_ptr<URLExchangeInbox> inbox;
            {
                std::lock_guard lock(mutex_);
                inbox = inbox_;
            }
            deliverData(event.data);
            if (inbox) inbox->consumed(event.data.length());
            break;
        }
        case URLExchangeEvent::Kind::Complete:
            // A chain in the result means the exchange ended for the sake of the trust question,
            // so the task goes on. Otherwise this is the real end, with no error on success.
            if (!event.result.peerChain.empty())
                challenge(std::move(event.result.peerChain));
            else
                complete(event.result.error);
            break;
    }
}

void NSURLSessionTask::handleHead(URLExchangeEvent& event) {
    auto s = session();
    const auto& configuration = *s->configuration_;
    // The accept policy matters here, where cookies are taken from the response, and not in
    // launch(): with the policy Never, the storage may still supply cookies to send.
    const bool cookies = configuration.HTTPShouldSetCookies && current_.HTTPShouldHandleCookies() &&
                         configuration.HTTPCookieStorage &&
                         configuration.HTTPCookieAcceptPolicy != NSHTTPCookieAcceptPolicyNever;
    NSHTTPCookieStorage scratch;
    auto response = urlexchange::response(
        current_, event, cookies,
        configuration.HTTPCookieStorage ? *configuration.HTTPCookieStorage : scratch);
    auto redirect = urlexchange::redirectRequest(current_, *response);
    if (!redirect) {
        deliverResponse(response);
        return;
    }
    // Counted over the whole task and raised before the test, so exactly kMaxRedirects redirects
    // are followed. Were the limit 2, the third redirect would give 3 > 2 and end the task.
    if (++redirects_ > urlexchange::kMaxRedirects) {
        complete(NSURLErrorMake(NSURLErrorHTTPTooManyRedirects, current_.URL()));
        return;
    }
    auto self = shared_from_this();
    std::weak_ptr<NSURLSessionTask> weak = self;
    // The delegate may answer at once or later, from any thread, since the answer is only posted.
    // It holds the task weakly, so an answer that is never given does not keep the task alive.
    auto follow = once<std::optional<NSURLRequest>>([weak,
                                                     response](std::optional<NSURLRequest> next) {
        auto task = weak.lock();
        if (!task) return;
        task->post([task, response, next] {
            {
                std::lock_guard lock(task->mutex_);
                task->waiting_ = false;
            }
            // Refusing the redirect makes the redirect response the final one. Its exchange is
            // still current, so its body follows as ordinary data.
            if (!next) {
                task->deliverResponse(response);
                return;
            }
            // The stored body sources must go, or launch() would attach them to the GET.
            if (next->HTTPMethod() == "GET") {  // a redirect that drops the body
                task->uploadStream_.reset();
                task->uploadData_.reset();
                task->uploadPath_.clear();
            }
            if (!task->uploadPath_.empty())  // the file is read again from its start
                task->uploadStream_ = NSInputStream::inputStreamWithFileAtPath(task->uploadPath_);
            // Data can be sent again and a file can be reopened, but a stream that was read cannot
            // be rewound. A POST redirected as POST with uploadData_ is therefore launched
            // directly, while one with a stream and no file needs a new stream first.
            const bool resendsStream =
                task->uploadPath_.empty() && (next->HTTPBodyStream() || task->uploadStream_);
            if (!resendsStream) {
                task->launch(*next);
                return;
            }
            // The body stream already went out: ask for a fresh one.
            {
                std::lock_guard lock(task->mutex_);
                // Waiting begins again, so that events of the redirect's old exchange stay
                // untouched while the new stream is fetched.
                task->waiting_ = true;
            }
            auto taskSession = task->session();
            auto delegate = taskSession ? taskSession->delegate() : nullptr;
            auto provide = once<std::shared_ptr<NSInputStream>>(
                [weak = std::weak_ptr(task), next](std::shared_ptr<NSInputStream> stream) {
                    auto t = weak.lock();
                    if (!t) return;
                    t->post([t, next, stream] {
                        {
                            std::lock_guard lock(t->mutex_);
                            t->waiting_ = false;
                        }
                        if (!stream) {
                            t->complete(
                                NSURLErrorMake(NSURLErrorRequestBodyStreamExhausted, next->URL()));
                            return;
                        }
                        // launch() prefers uploadStream_ to the request's own stream, so the used
                        // one must be replaced here too.
                        t->uploadStream_ = stream;
                        NSMutableURLRequest withStream(*next);
                        withStream.setHTTPBodyStream(stream);
                        t->launch(withStream);
                    });
                });
            // Without a delegate, a copy of the original request's stream is tried; if there was
            // none, the null stream ends the task with an error.
            if (delegate)
                delegate->URLSessionTaskNeedNewBodyStream(taskSession, task, provide);
            else
                provide(task->original_.HTTPBodyStream() ? task->original_.HTTPBodyStream()->copy()
                                                         : nullptr);
        });
    });
    {
        std::lock_guard lock(mutex_);
        // While this is set, drain() handles no further event, so the body of the redirect
        // response is not delivered before the decision is known.
        waiting_ = true;
    }
    if (auto delegate = s->delegate())
        delegate->URLSessionTaskWillPerformHTTPRedirection(s, self, response, *redirect, follow);
    else
        follow(*redirect);
}

// Takes the final response, be it a normal one, a refused redirect or one handed over from a data
// task. A download opens its file, a task with a data handler just goes on, and otherwise the
// delegate decides before any data is delivered.
void NSURLSessionTask::deliverResponse(std::shared_ptr<const NSURLResponse> response) {
    auto s = session();
    auto self = shared_from_this();
    {
        std::lock_guard lock(mutex_);
        response_ = response;
        expectedToReceive_ = response->expectedContentLength();
    }
    if (kind_ == Kind::Download) {
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
        // Only status 206 means the server continues where the earlier file stopped, so only then
        // is the file appended to. With any other status the offset drops to 0 and the file is
        // written from its beginning, since appending a full body would corrupt it.
        const bool resumed = resumeOffset_ > 0 && http && http->statusCode() == 206;
        if (resumeOffset_ > 0 && !resumed) resumeOffset_ = 0;  // the server sends it all again
        if (downloadPath_.empty()) downloadPath_ = temporaryDownloadPath();
        downloadFile_ = NSOutputStream::outputStreamToFileAtPath(downloadPath_, resumed);
        downloadFile_->open();
        if (downloadFile_->streamStatus() != NSStreamStatusOpen) {
            complete(NSURLErrorMake(NSURLErrorCannotCreateFile, current_.URL()));
            return;
        }
        if (http) {
            // ETag is preferred to Last-Modified. With neither, the validator is empty and
            // resumeData() produces nothing, because a later resume could not tell whether the
            // content had changed.
            resumeValidator_ = http->valueForHTTPHeaderField("ETag").value_or(
                http->valueForHTTPHeaderField("Last-Modified").value_or(std::string()));
        }
        // Also reported when the request carried a Range field but the download starts at 0. For
        // an offset of 1000 and 500 bytes still to come, the delegate gets 1000 and a total of
        // 1500.
        if (resumed || current_.valueForHTTPHeaderField("Range")) {
            const int64_t expected = response->expectedContentLength();
            if (auto delegate = s->delegate(); delegate && !downloadHandler_)
                delegate->URLSessionDownloadTaskDidResumeAtOffset(
                    s, std::static_pointer_cast<NSURLSessionDownloadTask>(self), resumeOffset_,
                    expected < 0 ? NSURLSessionTransferSizeUnknown : resumeOffset_ + expected);
        }
        return;
    }
    if (dataHandler_) return;  // the handler gets the response at the end
    auto delegate = s->delegate();
    if (!delegate) return;
    {
        std::lock_guard lock(mutex_);
        waiting_ = true;
    }
    std::weak_ptr<NSURLSessionTask> weak = self;
    // Allowing the response has no branch of its own: clearing waiting_ is enough, as drain() then
    // goes on to the data events.
    auto decide =
        once<NSURLSessionResponseDisposition>([weak](NSURLSessionResponseDisposition disposition) {
            auto task = weak.lock();
            if (!task) return;
            task->post([task, disposition] {
                {
                    std::lock_guard lock(task->mutex_);
                    task->waiting_ = false;
                }
                if (disposition == NSURLSessionResponseCancel) {
                    task->stopExchange();
                    task->complete(NSURLErrorMake(NSURLErrorCancelled, task->current_.URL()));
                } else if (disposition == NSURLSessionResponseBecomeDownload) {
                    auto taskSession = task->session();
                    if (!taskSession) return;
                    // The exchange goes on under a new download task; the data task ends
                    // without a word (the platform's way).
                    auto download = taskSession->adopt(
                        std::shared_ptr<NSURLSessionDownloadTask>(new NSURLSessionDownloadTask(
                            Kind::Download, taskSession, taskSession->nextIdentifier(),
                            task->original_)));
                    if (!download) return;
                    {
                        // Both tasks change in one step, so no thread sees the exchange owned by
                        // both or by neither. scoped_lock takes the two mutexes without risk of
                        // deadlock.
                        std::scoped_lock lock(task->mutex_, download->mutex_);
                        download->current_ = task->current_;
                        download->state_ = NSURLSessionTaskStateRunning;
                        download->started_ = true;
                        download->keepSession_ = taskSession;
                        // Moved, not copied, so that the data task can no longer close the
                        // exchange.
                        download->inbox_ = std::move(task->inbox_);
                        download->approvedEndpoint_ = task->approvedEndpoint_;
                        download->approvedLeaf_ = task->approvedLeaf_;
                        download->systemVerified_ = task->systemVerified_;
                        // Set directly instead of through complete(), which would tell the
                        // delegate that the data task had finished.
                        task->completed_ = true;
                        task->state_ = NSURLSessionTaskStateCompleted;
                        task->actions_.clear();
                    }
                    task->didChange("state");
                    // The inbox still wakes the data task, which is now complete and would ignore
                    // its events, so the wake function has to change over.
                    if (auto inbox = download->inbox_) inbox->setWake(download->wakeFunction());
                    // Opens the download's file before any data can be drained into it.
                    download->deliverResponse(task->response_);
                    if (auto sessionDelegate = taskSession->delegate())
                        sessionDelegate->URLSessionDataTaskDidBecomeDownloadTask(
                            taskSession, std::static_pointer_cast<NSURLSessionDataTask>(task),
                            download);
                    task->keepSession_.reset();
                    taskSession->taskDidComplete(*task);
                    // Events that arrived before the wake function changed have woken only the old
                    // task, so the new one is scheduled explicitly.
                    taskSession->schedule(download);
                }
            });
        });
    delegate->URLSessionDataTaskDidReceiveResponse(
        s, std::static_pointer_cast<NSURLSessionDataTask>(self), response, decide);
}

void NSURLSessionTask::deliverData(const Data& data) {
    auto s = session();
    auto self = shared_from_this();
    int64_t received, expected;
    {
        std::lock_guard lock(mutex_);
        // Leaves out what an earlier download already put in the file; resumeOffset_ is added
        // wherever a total is reported.
        received_ += static_cast<int64_t>(data.length());
        received = received_;
        expected = expectedToReceive_;
    }
    didChange("countOfBytesReceived");
    if (kind_ == Kind::Download) {
        // A short write counts as a failure just like an error, since a gap in the file would make
        // both the result and any resume data wrong.
        if (!downloadFile_ || downloadFile_->write(data.bytes(), data.length()) !=
                                  static_cast<NSInteger>(data.length())) {
            stopExchange();
            complete(NSURLErrorMake(NSURLErrorCannotWriteToFile, current_.URL()));
            return;
        }
        // With an offset of 1000, 200 bytes received and 500 expected, the delegate gets 1200 of
        // 1500. A download with a handler reports no progress to the delegate.
        if (auto delegate = s->delegate(); delegate && !downloadHandler_)
            delegate->URLSessionDownloadTaskDidWriteData(
                s, std::static_pointer_cast<NSURLSessionDownloadTask>(self),
                static_cast<int64_t>(data.length()), resumeOffset_ + received,
                expected < 0 ? NSURLSessionTransferSizeUnknown : resumeOffset_ + expected);
        return;
    }
    if (dataHandler_) {
        collected_.appendData(data);
        return;
    }
    if (auto delegate = s->delegate())
        delegate->URLSessionDataTaskDidReceiveData(
            s, std::static_pointer_cast<NSURLSessionDataTask>(self), data);
}

// The answer to a server-trust challenge, on the delegate queue.
class NSURLSessionTask::ChallengeAnswer {
public:
    // Runs as a posted action and turns the answer into trust for the current endpoint or into the
    // end of the task. On approval it launches the request again, as the exchange that brought the
    // chain has ended.
    static void apply(const std::shared_ptr<NSURLSessionTask>& task,
                      const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                      const Data& leaf, NSURLSessionAuthChallengeDisposition disposition,
                      const std::shared_ptr<const NSURLCredential>& credential) {
        {
            std::lock_guard lock(task->mutex_);
            task->waiting_ = false;
        }
        const std::string endpoint = urlexchange::endpoint(task->current_);
        if (disposition == NSURLSessionAuthChallengeCancelAuthenticationChallenge) {
            task->complete(NSURLErrorMake(NSURLErrorCancelled, task->current_.URL()));
            return;
        }
        // A credential counts only if it carries a server trust. Choosing UseCredential without
        // one falls through to the default check, so it does not count as approval.
        if (disposition == NSURLSessionAuthChallengeUseCredential && credential &&
            credential->serverTrust()) {
            task->approvedEndpoint_ = endpoint;
            task->approvedLeaf_ = leaf;
            // Makes launch() ask for Approved with this leaf; with true it would use the system's
            // own check, which this certificate may not pass.
            task->systemVerified_ = false;
        } else {
            auto trust = challenge->protectionSpace()->serverTrust();
            if (auto error = urlexchange::defaultTrustError(*trust, task->current_.URL())) {
                task->complete(*error);
                return;
            }
            task->approvedEndpoint_ = endpoint;
            task->systemVerified_ = true;
        }
        task->launch(task->current_);
    }
};

void NSURLSessionTask::challenge(std::vector<Data> chain) {
    auto s = session();
    // The count covers the whole task, including challenges from other hosts after redirects.
    // Three are put to the delegate; a fourth ends the task, so repeated approvals cannot loop for
    // ever.
    if (++challenges_ > 3) {
        complete(NSURLErrorMake(NSURLErrorServerCertificateUntrusted, current_.URL()));
        return;
    }
    const NSURL& url = *current_.URL();
    auto trust = urlexchange::serverTrust(chain, url.host());
    if (!trust) {
        complete(NSURLErrorMake(NSURLErrorSecureConnectionFailed, current_.URL()));
        return;
    }
    auto space = std::make_shared<const NSURLProtectionSpace>(
        url.host(), url.port().value_or(443), NSURLProtectionSpaceHTTPS, std::nullopt,
        NSURLAuthenticationMethodServerTrust, trust);
    // challenges_ was raised above, so the first challenge reports 0 earlier failures and the
    // third reports 2.
    auto challenge = std::make_shared<NSURLAuthenticationChallenge>(space, nullptr, challenges_ - 1,
                                                                    nullptr, std::nullopt, nullptr);
    auto self = shared_from_this();
    std::weak_ptr<NSURLSessionTask> weak = self;
    // The chain is not empty, because handle() comes here only when it holds a certificate. The
    // leaf is copied since the answer may come long after this call.
    const Data leaf = chain.front();
    NSURLSessionDelegate::ChallengeCompletion answer =
        once<NSURLSessionAuthChallengeDisposition, std::shared_ptr<const NSURLCredential>>(
            [weak, challenge, leaf](NSURLSessionAuthChallengeDisposition disposition,
                                    std::shared_ptr<const NSURLCredential> credential) {
                auto task = weak.lock();
                if (!task) return;
                task->post([task, challenge, leaf, disposition, credential] {
                    ChallengeAnswer::apply(task, challenge, leaf, disposition, credential);
                });
            });
    {
        std::lock_guard lock(mutex_);
        waiting_ = true;
    }
    if (auto delegate = s->delegate())
        delegate->URLSessionTaskDidReceiveChallenge(s, self, challenge, answer);
    else
        answer(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
}

// Gives nothing unless there is a file, a validator, a URL and at least one byte. The byte count
// covers earlier parts as well: an offset of 1000 plus 200 received is stored as 1200. The file is
// only named, not copied, so it has to outlive the task.
std::optional<Data> NSURLSessionTask::resumeData() const {
    if (kind_ != Kind::Download || downloadPath_.empty() || resumeValidator_.empty() ||
        !current_.URL())
        return std::nullopt;
    const int64_t bytes = resumeOffset_ + received_;
    if (bytes <= 0) return std::nullopt;
    Value plist = Value::dictionary({{kResumeURL, current_.URL()->absoluteString()},
                                     {kResumeBytes, bytes},
                                     {kResumeFile, downloadPath_},
                                     {kResumeValidator, resumeValidator_}});
    return NSPropertyListSerialization::dataWithPropertyList(
        plist, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
}

void NSURLSessionTask::complete(std::optional<NSError> error) {
    std::function<void(std::optional<Data>)> resumeHandler;
    {
        std::lock_guard lock(mutex_);
        // The first end wins: a time-out, a cancellation and a normal finish may all be on their
        // way, and the later ones return here.
        if (completed_) return;
        completed_ = true;
        state_ = NSURLSessionTaskStateCompleted;
        error_ = error;
        // Drops answers and time-outs that are still queued. The action now running is not among
        // them, because drain() moved it out first.
        actions_.clear();
        resumeHandler = std::move(cancelWithResumeData_);
    }
    stopExchange();  // (3)
    didChange("state");
    auto s = session();
    auto self = shared_from_this();
    auto delegate = s ? s->delegate() : nullptr;
    std::shared_ptr<const NSURLResponse> response = response_;

    if (kind_ == Kind::Download) {
        // Closed before the file is described in resume data or handed to a receiver.
        if (downloadFile_) downloadFile_->close();
        bool keepFile = false;
        if (error) {
            std::optional<Data> resume = resumeData();
            // The handler of cancelByProducingResumeData() is called even with no data. Without a
            // handler, the data travels in the error, except after a plain cancel().
            if (resumeHandler) {
                resumeHandler(resume);
            } else if (resume && error->code != NSURLErrorCancelled) {
                error->setObject(NSURLSessionDownloadTaskResumeData, *resume);
                std::lock_guard lock(mutex_);
                error_ = error;
            }
            // Resume data names the partial file, so that file must then stay on disk.
            keepFile = resume.has_value();
            if (downloadHandler_) downloadHandler_(std::nullopt, response, error);
        } else {
            const NSURL location = NSURL::fileURLWithPath(downloadPath_);
            if (downloadHandler_)
                downloadHandler_(location, response, std::nullopt);
            else if (delegate)
                delegate->URLSessionDownloadTaskDidFinishDownloadingToURL(
                    s, std::static_pointer_cast<NSURLSessionDownloadTask>(self), location);
        }
        // A finished file is removed as soon as the handler or delegate returns, so the receiver
        // has to move or open it during the call. If it was moved, nothing is left at this path to
        // remove.
        if (!keepFile && !downloadPath_.empty()) ::unlink(downloadPath_.c_str());
    } else if (dataHandler_) {
        if (error)
            dataHandler_(std::nullopt, response, error);
        else
            dataHandler_(std::move(collected_), response, std::nullopt);
    }
    // A task with a completion handler has had its answer above, so the delegate is not told as
    // well.
    if (delegate && !dataHandler_ && !downloadHandler_)
        delegate->URLSessionTaskDidCompleteWithError(s, self, error);
    // Cleared only after the test above, which depends on them. Letting them go frees what they
    // captured, which may include this task.
    dataHandler_ = nullptr;
    downloadHandler_ = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The local s still holds the session, so it lives on for the last call even if this was
        // the final other reference.
        keepSession_.reset();
    }
    if (s) s->taskDidComplete(*this);
}
