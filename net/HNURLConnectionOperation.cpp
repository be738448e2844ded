// How an operation runs.
//  (1) state_ changes only in setState(), under lock_, after the transition rule has
//      been checked under the same lock; so two threads cannot both move the state out
//      of one state (a finish racing a pause cannot leave Finished).
//  (2) The connection, the output stream's writes and every connection callback live
//      on the network thread. Other threads reach them only by handing a step to that
//      thread (performOnNetworkThread), and steps run in the order they were handed.
//  (3) Callbacks from a connection other than connection_ are dropped. Between pause()
//      and its network-thread step the connection may still deliver: its bytes are
//      written (so the resume offset, read in that step, counts them), its end is
//      remembered for resume(), and its failure is dropped (resume tries again).
//  (4) Body chunks go through pendingChunks_, in order: written while the stream has
//      space, held back when it has none until the stream's HasSpaceAvailable event.
//      The load completes only once every chunk is written.
//  (5) No caller's block, notification or completion runs under lock_; the state-change
//      announcements are the one exception (observers hear them under it).
#include "net/HNURLConnectionOperation.h"

#include <cstdio>
#include <utility>

#include "net/detail/HNURLLoadingCoding.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSURLError.h"

namespace {

using Guard = std::lock_guard<NSRecursiveLock>;

constexpr const char* kLockName = "com.vesknet.networking.operation.lock";

// The group is created on first use and its holder is never deleted, so blocks still running while
// the process exits find it intact.
std::shared_ptr<DispatchGroup> defaultCompletionGroup() {
    static auto* group = new std::shared_ptr<DispatchGroup>(DispatchGroup::create());
    return *group;
}

// Where completion blocks are let go of once they have run.
std::shared_ptr<DispatchQueue> defaultCompletionQueue() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::create(
        "com.vesknet.networking.operation.queue", DispatchQueue::Attribute::Concurrent));
    return *queue;
}

// The table of allowed moves. Ready goes to Finished only when cancelled, which is how an
// operation cancelled before its start ends. Paused leads back to Ready alone, so a paused
// operation has to pass through resume() before it can run or finish. Finished is final, and a
// move to the same state is refused, so nothing is announced twice.
bool transitionAllowed(HNOperationState from, HNOperationState to, bool cancelled) {
    if (from == to) return false;
    switch (from) {
        case HNOperationReadyState:
            return to == HNOperationPausedState || to == HNOperationExecutingState ||
                   (to == HNOperationFinishedState && cancelled);
        case HNOperationExecutingState:
            return to == HNOperationPausedState || to == HNOperationFinishedState;
        case HNOperationPausedState:
            return to == HNOperationReadyState;
        case HNOperationFinishedState:
            return false;
    }
    return false;
}

// Gives "<URL 200>" for an HTTP reply, "<URL>" for any other kind and "(null)" when there is none
// yet.
std::string responseSummary(const std::shared_ptr<const NSURLResponse>& response) {
    if (!response) return "(null)";
    std::string text = "<" + response->URL().absoluteString();
    if (auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response))
        text += " " + std::to_string(http->statusCode());
    return text + ">";
}

}  // namespace

// The initializer runs once during static initialization and teaches the unarchiver this class.
// The factory builds an operation around an empty request and lets initWithCoder() fill it; if
// that fails, the unarchiver gets null rather than a half-filled operation.
const bool HNURLConnectionOperation::registeredForArchiving_ = [] {
    hn::detail::registerErrorCoding();
    NSKeyedUnarchiver::setClass("HNURLConnectionOperation",
                                [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
                                    auto operation = std::shared_ptr<HNURLConnectionOperation>(
                                        new HNURLConnectionOperation(NSURLRequest()));
                                    if (!operation->initWithCoder(coder)) return nullptr;
                                    return operation;
                                });
    return true;
}();

// ---- creation ----

HNURLConnectionOperation::HNURLConnectionOperation(NSURLRequest request)
    : runLoopModes_{NSRunLoopCommonModes},
      request_(std::move(request)),
      securityPolicy_(HNSecurityPolicy::defaultPolicy()) {
    lock_.setName(kLockName);
}

// Hands the operation out already owned by a shared_ptr. self() depends on that, because
// shared_from_this() throws on an object that no shared_ptr owns.
std::shared_ptr<HNURLConnectionOperation> HNURLConnectionOperation::initWithRequest(
    NSURLRequest request) {
    return std::shared_ptr<HNURLConnectionOperation>(
        new HNURLConnectionOperation(std::move(request)));
}

std::shared_ptr<HNURLConnectionOperation> HNURLConnectionOperation::makeOperation(
    NSURLRequest request) const {
    return initWithRequest(std::move(request));
}

// Takes no lock: once the last reference is gone, no other thread can hold the operation. A
// background task still open is ended here, since the system expects each begun task to be ended.
HNURLConnectionOperation::~HNURLConnectionOperation() {
    if (outputStream_) outputStream_->close();
    if (backgroundTaskIdentifier_ != UIBackgroundTaskInvalid)
        UIApplication::sharedApplication()->endBackgroundTask(backgroundTaskIdentifier_);
}

std::shared_ptr<HNURLConnectionOperation> HNURLConnectionOperation::self() {
    return std::static_pointer_cast<HNURLConnectionOperation>(shared_from_this());
}

// One thread serves all operations of the process. It is started by the first call, guarded by the
// static's initialization, and its function does not return.
std::shared_ptr<NSThread> HNURLConnectionOperation::networkRequestThread() {
    static auto* thread = [] {
        auto t = NSThread::create([] {
            NSThread::currentThread()->setName("HNNetworking");
            auto loop = NSRunLoop::currentRunLoop();
            // The port keeps the loop from running out of sources.
            loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
            // run() can return when the loop has nothing to wait for, so it is entered again each
            // time.
            for (;;) loop->run();
        });
        t->start();
        return new std::shared_ptr<NSThread>(std::move(t));
    }();
    return *thread;
}

// Does not wait for the step to run, so callers may hold lock_ here even though the step itself
// takes it. The step runs when the network thread's loop is in one of the modes copied now; a
// later change of runLoopModes does not affect a step already handed over.
void HNURLConnectionOperation::performOnNetworkThread(std::function<void()> block) {
    std::vector<std::string> modes;
    {
        Guard guard(lock_);
        modes.assign(runLoopModes_.begin(), runLoopModes_.end());
    }
    performSelectorOnThread(networkRequestThread(), std::move(block), false, std::move(modes));
}

// The captured reference keeps the operation alive until observers have been told. The name is
// captured as a bare pointer, so it must outlive the call, as the notification constants do.
void HNURLConnectionOperation::postNotification(const char* name) {
    auto operation = self();
    DispatchQueue::main()->async([operation, name] {
        NSNotificationCenter::defaultCenter()->postNotificationName(name,
                                                                    NotificationObject(operation));
    });
}

// ---- configuration ----

std::set<std::string> HNURLConnectionOperation::runLoopModes() const {
    Guard guard(lock_);
    return runLoopModes_;
}

// Takes effect for steps handed over later and for whatever is scheduled next. A connection,
// stream or timer already on the run loop stays in its old modes.
void HNURLConnectionOperation::setRunLoopModes(std::set<std::string> modes) {
    Guard guard(lock_);
    runLoopModes_ = std::move(modes);
}

NSURLRequest HNURLConnectionOperation::request() const {
    Guard guard(lock_);
    return request_;
}

// A connection that already exists is not touched; the next operationDidStart() builds its
// connection from the new request.
void HNURLConnectionOperation::replaceRequest(NSURLRequest request) {
    Guard guard(lock_);
    request_ = std::move(request);
}

bool HNURLConnectionOperation::shouldUseCredentialStorage() const {
    Guard guard(lock_);
    return shouldUseCredentialStorage_;
}

void HNURLConnectionOperation::setShouldUseCredentialStorage(bool use) {
    Guard guard(lock_);
    shouldUseCredentialStorage_ = use;
}

std::shared_ptr<const NSURLCredential> HNURLConnectionOperation::credential() const {
    Guard guard(lock_);
    return credential_;
}

void HNURLConnectionOperation::setCredential(std::shared_ptr<const NSURLCredential> credential) {
    Guard guard(lock_);
    credential_ = std::move(credential);
}

std::shared_ptr<HNSecurityPolicy> HNURLConnectionOperation::securityPolicy() const {
    Guard guard(lock_);
    return securityPolicy_;
}

void HNURLConnectionOperation::setSecurityPolicy(std::shared_ptr<HNSecurityPolicy> policy) {
    Guard guard(lock_);
    // Null is replaced by the default policy, so the challenge callback can use securityPolicy_
    // without testing it.
    securityPolicy_ = policy ? std::move(policy) : HNSecurityPolicy::defaultPolicy();
}

std::shared_ptr<NSInputStream> HNURLConnectionOperation::inputStream() const {
    Guard guard(lock_);
    return request_.HTTPBodyStream();
}

void HNURLConnectionOperation::setInputStream(std::shared_ptr<NSInputStream> stream) {
    Guard guard(lock_);
    NSMutableURLRequest request(request_);
    request.setHTTPBodyStream(std::move(stream));
    request_ = std::move(request);
}

// The caller must hold lock_. When no stream is set it creates one in memory and records that the
// operation owns it, which later allows startBodyOver() to throw it away and begin again.
std::shared_ptr<NSOutputStream> HNURLConnectionOperation::outputStreamLocked() {
    if (!outputStream_) {
        outputStream_ = NSOutputStream::outputStreamToMemory();
        ownsOutputStream_ = true;
    }
    return outputStream_;
}

std::shared_ptr<NSOutputStream> HNURLConnectionOperation::outputStream() {
    Guard guard(lock_);
    return outputStreamLocked();
}

void HNURLConnectionOperation::setOutputStream(std::shared_ptr<NSOutputStream> stream) {
    Guard guard(lock_);
    // Setting the current stream again must do nothing, as the next line would otherwise close the
    // very stream being kept.
    if (stream == outputStream_) return;
    if (outputStream_) outputStream_->close();
    outputStream_ = std::move(stream);
    // Marks the stream as the caller's, so startBodyOver() will not replace it. After a null
    // stream, the next use creates a memory stream and sets the flag again.
    ownsOutputStream_ = false;
}

std::shared_ptr<DispatchQueue> HNURLConnectionOperation::completionQueue() const {
    Guard guard(lock_);
    return completionQueue_;
}

void HNURLConnectionOperation::setCompletionQueue(std::shared_ptr<DispatchQueue> queue) {
    Guard guard(lock_);
    completionQueue_ = std::move(queue);
}

std::shared_ptr<DispatchGroup> HNURLConnectionOperation::completionGroup() const {
    Guard guard(lock_);
    return completionGroup_;
}

void HNURLConnectionOperation::setCompletionGroup(std::shared_ptr<DispatchGroup> group) {
    Guard guard(lock_);
    completionGroup_ = std::move(group);
}

Value HNURLConnectionOperation::userInfo() const {
    Guard guard(lock_);
    return userInfo_;
}

void HNURLConnectionOperation::setUserInfo(Value userInfo) {
    Guard guard(lock_);
    userInfo_ = std::move(userInfo);
}

int64_t HNURLConnectionOperation::maximumResponseLength() const {
    Guard guard(lock_);
    return maximumResponseLength_;
}

void HNURLConnectionOperation::setMaximumResponseLength(int64_t bytes) {
    Guard guard(lock_);
    // Zero means no limit, and negative values are stored as zero: -5 becomes 0 and
    // refusedForLength() then lets every length pass.
    maximumResponseLength_ = bytes > 0 ? bytes : 0;
}

NSTimeInterval HNURLConnectionOperation::resourceTimeoutInterval() const {
    Guard guard(lock_);
    return resourceTimeoutInterval_;
}

void HNURLConnectionOperation::setResourceTimeoutInterval(NSTimeInterval seconds) {
    Guard guard(lock_);
    // Zero means no timer. NaN also ends up as 0, since its comparison with 0 is false.
    resourceTimeoutInterval_ = seconds > 0 ? seconds : 0;
}

void HNURLConnectionOperation::setUploadProgressBlock(UploadProgressBlock block) {
    Guard guard(lock_);
    uploadProgress_ = std::move(block);
}

void HNURLConnectionOperation::setDownloadProgressBlock(DownloadProgressBlock block) {
    Guard guard(lock_);
    downloadProgress_ = std::move(block);
}

HNURLConnectionOperation::UploadProgressBlock HNURLConnectionOperation::uploadProgress() const {
    Guard guard(lock_);
    return uploadProgress_;
}

HNURLConnectionOperation::DownloadProgressBlock HNURLConnectionOperation::downloadProgress() const {
    Guard guard(lock_);
    return downloadProgress_;
}

void HNURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(
    AuthenticationChallengeBlock block) {
    Guard guard(lock_);
    authenticationChallenge_ = std::move(block);
}

void HNURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block) {
    Guard guard(lock_);
    cacheResponse_ = std::move(block);
}

void HNURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block) {
    Guard guard(lock_);
    redirectResponse_ = std::move(block);
}

void HNURLConnectionOperation::setCompletionBlock(std::function<void()> block) {
    Guard guard(lock_);
    if (!block) {
        // With no block stored in the base class, finish() also takes no keep-alive reference.
        NSOperation::setCompletionBlock(nullptr);
        return;
    }
    // The base class runs the wrapper once the operation has announced Finished. The
    // wrapper holds the operation weakly, so an operation nobody keeps can go away.
    std::weak_ptr<HNURLConnectionOperation> weakSelf = self();
    NSOperation::setCompletionBlock([weakSelf, block = std::move(block)] {
        auto strongSelf = weakSelf.lock();
        // Group and queue are looked up when the operation finishes, not when the block is set, so
        // setters called in between still count. If the operation is already gone, the default
        // group and the main queue serve.
        auto group = strongSelf ? strongSelf->completionGroup() : nullptr;
        auto queue = strongSelf ? strongSelf->completionQueue() : nullptr;
        if (!group) group = defaultCompletionGroup();
        if (!queue) queue = DispatchQueue::main();
        group->async(queue, block);
        // Once the group has nothing left, let go of the block and all it holds, and of
        // the reference that kept the finished operation alive for it.
        group->notify(defaultCompletionQueue(), [strongSelf] {
            // In a batch the group is shared by all its operations, so this cleanup waits until
            // the whole group is empty.
            if (!strongSelf) return;
            strongSelf->setCompletionBlock(nullptr);
            // Declared before the guard and therefore destroyed after it: the reference is dropped
            // once the lock has been given up.
            std::shared_ptr<HNURLConnectionOperation> released;
            Guard g(strongSelf->lock_);
            released = std::move(strongSelf->keepAliveForCompletion_);
        });
    });
}

void HNURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
    Guard guard(lock_);
    // One background task per operation: while one is open, a second call is ignored together with
    // its handler.
    if (backgroundTaskIdentifier_ != UIBackgroundTaskInvalid) return;
    auto application = UIApplication::sharedApplication();
    std::weak_ptr<HNURLConnectionOperation> weakSelf = self();
    std::weak_ptr<UIApplication> weakApplication = application;
    backgroundTaskIdentifier_ =
        application->beginBackgroundTaskWithExpirationHandler([weakSelf, weakApplication, handler] {
            // The caller's handler runs first and without lock_, then the transfer is cancelled.
            // If the operation no longer exists, its destructor has already ended the task and
            // nothing is left to do.
            if (handler) handler();
            auto strongSelf = weakSelf.lock();
            if (!strongSelf) return;
            strongSelf->cancel();
            uint64_t identifier = UIBackgroundTaskInvalid;
            {
                Guard g(strongSelf->lock_);
                // Taking the identifier out and marking it invalid in one step under the lock
                // makes sure the task is ended once, either here or in the destructor.
                identifier =
                    std::exchange(strongSelf->backgroundTaskIdentifier_, UIBackgroundTaskInvalid);
            }
            auto app = weakApplication.lock();
            if (app && identifier != UIBackgroundTaskInvalid) app->endBackgroundTask(identifier);
        });
}

uint64_t HNURLConnectionOperation::backgroundTaskIdentifier() const {
    Guard guard(lock_);
    return backgroundTaskIdentifier_;
}

// ---- state ----

const char* HNURLConnectionOperation::keyPathForState(HNOperationState state) {
    // These are the key paths that observers, an operation queue among them, watch to learn that
    // the state has changed.
    switch (state) {
        case HNOperationPausedState:
            return "isPaused";
        case HNOperationReadyState:
            return "isReady";
        case HNOperationExecutingState:
            return "isExecuting";
        case HNOperationFinishedState:
            return "isFinished";
    }
    return "state";
}

// Each move changes two properties, so both are announced: Ready to Executing tells observers
// about isExecuting and isReady. The store lies between the will and did calls, so an observer
// asking in the did call sees the new state. A refused move announces nothing and returns false.
bool HNURLConnectionOperation::setState(HNOperationState state) {
    Guard guard(lock_);  // (1)
    const HNOperationState current = state_.load();
    if (!transitionAllowed(current, state, isCancelled())) return false;
    const char* newKey = keyPathForState(state);
    const char* oldKey = keyPathForState(current);
    willChangeValueForKey(newKey);
    willChangeValueForKey(oldKey);
    state_.store(state);
    didChangeValueForKey(oldKey);
    didChangeValueForKey(newKey);
    return true;
}

// The base class has its say as well, since an operation with unfinished dependencies is not ready
// even in the Ready state.
bool HNURLConnectionOperation::isReady() const {
    return state_.load() == HNOperationReadyState && NSOperation::isReady();
}

bool HNURLConnectionOperation::isExecuting() const {
    return state_.load() == HNOperationExecutingState;
}

bool HNURLConnectionOperation::isFinished() const {
    return state_.load() == HNOperationFinishedState;
}

bool HNURLConnectionOperation::isPaused() const { return state_.load() == HNOperationPausedState; }

// ---- control ----

void HNURLConnectionOperation::start() {
    // Held throughout, so no pause or cancel from another thread falls between the checks and the
    // move. The lock is recursive, which lets setState() and performOnNetworkThread() take it
    // again.
    Guard guard(lock_);
    auto operation = self();
    if (isCancelled()) {
        // An operation cancelled before it ran still has to finish, or its queue would wait for
        // it. cancelConnection() records the cancelled error and moves it from Ready to Finished.
        performOnNetworkThread([operation] { operation->cancelConnection(); });
    } else if (isReady()) {
        // The state moves here, on the calling thread, and not in the network step. A second
        // start() then finds the operation no longer ready and cannot open another connection.
        setState(HNOperationExecutingState);
        performOnNetworkThread([operation] { operation->operationDidStart(); });
    }
}

void HNURLConnectionOperation::operationDidStart() {
    {
        Guard guard(lock_);
        if (loadedWhilePaused_) {  // (3): the last connection ended after all
            // Cleared before the call because completeLoading() sets it again if the operation has
            // been paused anew. No new request is sent: the body already written is the result.
            loadedWhilePaused_ = false;
            // Checked again because a pause or cancel may have come after start() handed this step
            // over.
            completeLoading();
        } else if (!isCancelled() && isExecuting()) {
            auto operation = self();
            // The last argument keeps the connection from starting at once, so it can first be
            // scheduled in every run loop mode. Callbacks then also arrive while the loop runs in
            // one of the other modes.
            connection_ = NSURLConnection::initWithRequest(request_, operation, false);
            auto runLoop = NSRunLoop::currentRunLoop();
            auto stream = outputStreamLocked();
            stream->setDelegate(std::weak_ptr<NSStreamDelegate>(operation));
            for (const std::string& mode : runLoopModes_) {
                connection_->scheduleInRunLoop(runLoop, mode);
                stream->scheduleInRunLoop(runLoop, mode);
            }
            stream->open();
            // Remembers what earlier connections wrote, before this one can deliver anything.
            // After a pause at 1000 bytes it is 1000, and connectionDidReceiveResponse() then
            // requires a partial reply.
            bytesBeforeConnection_ = bytesWritten_.load();
            connection_->start();
            startResourceTimer(runLoop);
        }
    }
    postNotification(HNNetworkingOperationDidStartNotification);
}

// A waiting or paused operation is only marked here. Its error and the Finished state follow when
// start() runs, for a paused one by way of resume(). A running one is ended by a step on the
// network thread.
void HNURLConnectionOperation::cancel() {
    Guard guard(lock_);
    if (isFinished() || isCancelled()) return;
    NSOperation::cancel();
    if (isExecuting()) {
        auto operation = self();
        performOnNetworkThread([operation] { operation->cancelConnection(); });
    }
}

// Runs on the network thread. A cancelled connection reports nothing more to its delegate, so the
// failure is raised here by hand. The connection is null if the operation was cancelled before it
// opened one, and then only the error and the finish remain.
void HNURLConnectionOperation::cancelConnection() {
    if (isFinished()) return;
    const NSURLRequest request = this->request();
    const NSError error = NSURLErrorMake(NSURLErrorCancelled, request.URL());
    std::shared_ptr<NSURLConnection> connection;
    {
        Guard guard(lock_);
        connection = connection_;
    }
    if (connection) connection->cancel();
    failLoading(error);
}

void HNURLConnectionOperation::pause() {
    // A quick test without the lock, repeated under it because the state may change while this
    // thread waits for the lock.
    if (isPaused() || isFinished() || isCancelled()) return;
    Guard guard(lock_);
    if (isPaused() || isFinished() || isCancelled()) return;
    if (isExecuting()) {
        // Posted from the network thread, after the step that set the connection up has
        // posted its start notification: observers hear start and finish in that order.
        auto operation = self();
        performOnNetworkThread([operation] {
            operation->operationDidPause();
            operation->postNotification(HNNetworkingOperationDidFinishNotification);
        });
    }
    // The step handed over above starts by taking lock_, so when another thread pauses,
    // operationDidPause() cannot run before this move is made.
    setState(HNOperationPausedState);
}

// Leaves connection_ in place, so an end that arrived before this step and one remembered for
// resume() are told apart from callbacks of foreign connections. The timer is stopped too; a
// resumed connection starts a new one with the full interval.
void HNURLConnectionOperation::operationDidPause() {
    Guard guard(lock_);
    stopResourceTimer();
    if (connection_) connection_->cancel();
    if (!pendingChunks_.empty()) {  // never written: the resumed request fetches them again
        // If 1000 bytes of a 4096-byte chunk were written, bytesWritten_ already counts those 1000
        // and the other 3096 are dropped here. A remembered end of loading is dropped with them,
        // since the body is no longer complete.
        pendingChunks_.clear();
        pendingOffset_ = 0;
        finishAfterPendingChunks_ = false;
    }
}

void HNURLConnectionOperation::resume() {
    if (!isPaused()) return;
    Guard guard(lock_);
    // The move to Ready and the start happen under one hold of the lock, so another thread cannot
    // start or pause the operation in between.
    if (!setState(HNOperationReadyState)) return;
    start();
}

void HNURLConnectionOperation::finish() {
    bool moved = false;
    std::shared_ptr<HNURLConnectionOperation> unneeded;  // released after the lock
    {
        Guard guard(lock_);
        // The completion block holds the operation weakly: hold it until the block ran.
        if (NSOperation::completionBlock()) keepAliveForCompletion_ = self();
        moved = setState(HNOperationFinishedState);
        // With the move refused, no completion block will run to release the reference. Keeping it
        // would make the operation own itself and never be freed.
        if (!moved) unneeded = std::move(keepAliveForCompletion_);
    }
    // A refused call posts nothing, so calling finish() again does not produce a second
    // notification.
    if (moved) postNotification(HNNetworkingOperationDidFinishNotification);
}

// ---- results ----

std::shared_ptr<const NSURLResponse> HNURLConnectionOperation::response() const {
    Guard guard(lock_);
    return response_;
}

std::optional<NSError> HNURLConnectionOperation::error() const {
    Guard guard(lock_);
    return error_;
}

std::optional<Data> HNURLConnectionOperation::responseData() const {
    Guard guard(lock_);
    return responseData_;
}

void HNURLConnectionOperation::setResponseData(std::optional<Data> data) {
    Guard guard(lock_);
    responseData_ = std::move(data);
}

NSStringEncoding HNURLConnectionOperation::responseStringEncoding() {
    Guard guard(lock_);
    // Zero stands for not worked out yet, and each new response resets it. A reply that names no
    // charset, or one the system does not know, is read as UTF-8.
    if (responseStringEncoding_ == 0 && response_) {
        NSStringEncoding encoding = NSUTF8StringEncoding;
        if (const auto& name = response_->textEncodingName()) {
            const CFStringEncoding named = CFString::convertIANACharSetNameToEncoding(*name);
            if (named != kCFStringEncodingInvalidId)
                encoding = CFString::convertEncodingToNSStringEncoding(named);
        }
        responseStringEncoding_ = encoding;
    }
    return responseStringEncoding_;
}

std::optional<std::string> HNURLConnectionOperation::responseString() {
    Guard guard(lock_);
    // The text is decoded on first request and then kept until a new response arrives or the
    // operation goes away. If decoding gives nothing, the next call tries again.
    if (!responseString_ && response_ && responseData_)
        responseString_ = NSString::initWithData(*responseData_, responseStringEncoding());
    return responseString_;
}

// ---- connection callbacks ----

bool HNURLConnectionOperation::isCurrentConnection(
    const std::shared_ptr<NSURLConnection>& connection) const {
    Guard guard(lock_);
    // The null test matters: connection_ is null once a load has ended, and a null argument would
    // otherwise count as the current connection.
    return connection && connection == connection_;
}

void HNURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(
    const std::shared_ptr<NSURLConnection>& connection,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    AuthenticationChallengeBlock block;
    std::shared_ptr<HNSecurityPolicy> policy;
    std::shared_ptr<const NSURLCredential> credential;
    {
        Guard guard(lock_);
        block = authenticationChallenge_;
        policy = securityPolicy_;
        credential = credential_;
    }
    // A caller's block takes over the whole challenge. Neither the security policy nor the stored
    // credential is consulted then, so the block has to answer the challenge itself.
    if (block) {
        block(connection, challenge);
        return;
    }
    const auto& sender = challenge->sender();
    if (!sender) return;
    const auto& space = challenge->protectionSpace();
    // Server trust is settled by the policy alone. A refusal cancels the challenge, and the return
    // keeps it from falling through to the user credential below.
    if (space && space->authenticationMethod() == NSURLAuthenticationMethodServerTrust) {
        if (policy->evaluateServerTrust(space->serverTrust(), space->host()))
            sender->useCredential(NSURLCredential::credentialForTrust(space->serverTrust()),
                                  challenge);
        else
            sender->cancelAuthenticationChallenge(challenge);
        return;
    }
    // The credential is offered once. A failure count above 0 means that an answer was already
    // turned down, and sending the same credential again would only repeat that.
    if (challenge->previousFailureCount() == 0 && credential)
        sender->useCredential(credential, challenge);
    else
        sender->continueWithoutCredentialForAuthenticationChallenge(challenge);
}

bool HNURLConnectionOperation::connectionShouldUseCredentialStorage(
    const std::shared_ptr<NSURLConnection>&) {
    return shouldUseCredentialStorage();
}

std::optional<NSURLRequest> HNURLConnectionOperation::connectionWillSendRequest(
    const std::shared_ptr<NSURLConnection>& connection, const NSURLRequest& request,
    const std::shared_ptr<const NSURLResponse>& redirectResponse) {
    RedirectResponseBlock block;
    {
        Guard guard(lock_);
        block = redirectResponse_;
    }
    if (block) return block(connection, request, redirectResponse);
    return request;
}

void HNURLConnectionOperation::connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>&,
                                                         int64_t bytesWritten,
                                                         int64_t totalBytesWritten,
                                                         int64_t totalBytesExpectedToWrite) {
    UploadProgressBlock block;
    {
        Guard guard(lock_);
        block = uploadProgress_;
    }
    // The block is captured by value, so it can run on the main queue without needing the
    // operation.
    if (!block) return;
    DispatchQueue::main()->async(
        [block, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
            block(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
        });
}

void HNURLConnectionOperation::connectionDidReceiveResponse(
    const std::shared_ptr<NSURLConnection>& connection,
    const std::shared_ptr<const NSURLResponse>& response) {
    if (!isCurrentConnection(connection)) return;
    {
        Guard guard(lock_);
        // The text and encoding worked out for an earlier reply do not fit the new one, so both
        // are reset with it.
        response_ = response;
        responseString_.reset();
        responseStringEncoding_ = 0;
    }
    // A resumed transfer continues the body only when the reply is its rest.
    if (bytesBeforeConnection_ > 0) {
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
        // Status 206 marks partial content. With 1000 bytes kept from before, a 200 reply brings
        // the whole body, and appending it would repeat those first 1000 bytes.
        if (!http || http->statusCode() != 206) startBodyOver(connection);
    }
    // A reply that announces more than the operation takes is stopped before its body.
    const int64_t announced = response ? response->expectedContentLength() : -1;
    // An unknown length is negative and skips this check; connectionDidReceiveData() then applies
    // the limit chunk by chunk. For a resumed reply the announced length is added to what is
    // already written.
    if (announced > 0) refusedForLength(connection, static_cast<uint64_t>(announced));
}

// Returns true after it has cancelled the connection and ended the load with an error, so the
// caller must not handle the data any further.
bool HNURLConnectionOperation::refusedForLength(const std::shared_ptr<NSURLConnection>& connection,
                                                uint64_t extra) {
    const int64_t limit = maximumResponseLength();
    if (limit <= 0) return false;
    // Written so far (earlier connections of a resumed transfer included), waiting, and new.
    uint64_t held = bytesWritten_.load() + extra;
    for (const Data& chunk : pendingChunks_) held += chunk.length();
    // Example: 5000 bytes written, among them the first 1000 of a waiting 4096-byte chunk, and
    // 2000 new ones. The sum is 5000 + 2000 + 4096 - 1000 = 10096; a limit of 10096 lets it pass
    // and 10095 refuses it.
    held -= pendingOffset_;  // already counted in bytesWritten_
    if (held <= static_cast<uint64_t>(limit)) return false;
    NSError error = NSError::withDescription(HNNetworkingOperationErrorDomain,
                                             HNNetworkingOperationResponseTooLargeError,
                                             "The reply is larger than the request takes.");
    if (const auto url = request().URL()) error.setObject(NSURLErrorFailingURLErrorKey, *url);
    connection->cancel();
    failLoading(error);
    return true;
}

// Call with lock_ held, as connection_ and runLoopModes_ are read directly. The interval counts
// from the start of this connection, so each resume begins it afresh, and stopping the old timer
// first leaves at most one running.
void HNURLConnectionOperation::startResourceTimer(const std::shared_ptr<NSRunLoop>& runLoop) {
    stopResourceTimer();
    const NSTimeInterval limit = resourceTimeoutInterval();
    if (limit <= 0) return;
    std::weak_ptr<HNURLConnectionOperation> weakSelf = self();
    std::weak_ptr<NSURLConnection> weakConnection = connection_;
    resourceTimer_ = NSTimer::timerWithTimeInterval(
        limit, false, [weakSelf, weakConnection](const std::shared_ptr<NSTimer>&) {
            auto operation = weakSelf.lock();
            auto connection = weakConnection.lock();
            // The timer holds both objects weakly and acts only for the connection it was set for,
            // so a late one cannot end the load of a newer connection.
            if (!operation || !connection || !operation->isCurrentConnection(connection)) return;
            connection->cancel();
            operation->failLoading(NSURLErrorMake(NSURLErrorTimedOut, operation->request().URL()));
        });
    for (const std::string& mode : runLoopModes_) runLoop->addTimer(resourceTimer_, mode);
}

void HNURLConnectionOperation::stopResourceTimer() {
    // Does nothing when no timer is set. A timer has to be invalidated on the thread whose loop it
    // was added to, so this belongs on the network thread, where its callers run.
    if (auto timer = std::exchange(resourceTimer_, nullptr)) timer->invalidate();
}

// Called when a resumed request got something other than the rest of the body. The operation's own
// memory stream is swapped for an empty one; a caller's stream cannot be taken back to its
// beginning, so in that case the load fails.
void HNURLConnectionOperation::startBodyOver(const std::shared_ptr<NSURLConnection>& connection) {
    std::shared_ptr<NSOutputStream> old;
    {
        Guard guard(lock_);
        if (ownsOutputStream_) {
            // Swapped under the lock, with the old stream closed after it. Late events from the
            // old stream are then ignored by streamHandleEvent(), because it is no longer
            // outputStream_.
            old = std::exchange(outputStream_, NSOutputStream::outputStreamToMemory());
            auto runLoop = NSRunLoop::currentRunLoop();
            outputStream_->setDelegate(std::weak_ptr<NSStreamDelegate>(self()));
            for (const std::string& mode : runLoopModes_)
                outputStream_->scheduleInRunLoop(runLoop, mode);
            outputStream_->open();
        }
    }
    if (!old) {
        // The caller's stream already holds the start of another body.
        connection->cancel();
        failLoading(NSURLErrorMake(NSURLErrorCannotWriteToFile, request().URL()));
        return;
    }
    old->close();
    // Back to zero before the length check in connectionDidReceiveResponse(), so the discarded
    // bytes do not count against the limit.
    bytesWritten_ = 0;
    bytesBeforeConnection_ = 0;
    auto operation = self();
    // Reset on the main queue because reportDownloadProgress() adds to the total there. That queue
    // runs its blocks in order, so the reset falls after the old chunks and before the first new
    // one.
    DispatchQueue::main()->async([operation] { operation->totalBytesRead_ = 0; });
}

void HNURLConnectionOperation::connectionDidReceiveData(
    const std::shared_ptr<NSURLConnection>& connection, const Data& data) {
    // A paused state is not refused: bytes arriving before the pause step runs are still written
    // and counted.
    if (!isCurrentConnection(connection) || isFinished()) return;
    // Must come before the chunk is queued. The check adds the new length itself and would count a
    // chunk already in the queue twice.
    if (refusedForLength(connection, data.length())) return;
    pendingChunks_.push_back(data);  // (4)
    writePendingChunks();
}

// Prefers the stream's own error and falls back to a general write error. Both paths return a
// value, and the callers rely on this when they dereference the result at once.
std::optional<NSError> HNURLConnectionOperation::streamFailure(
    const std::shared_ptr<NSOutputStream>& stream) const {
    if (auto error = stream->streamError()) return error;
    return NSURLErrorMake(NSURLErrorCannotWriteToFile, request().URL());
}

void HNURLConnectionOperation::writePendingChunks() {
    std::shared_ptr<NSOutputStream> stream;
    std::shared_ptr<NSURLConnection> connection;
    {
        Guard guard(lock_);
        stream = outputStreamLocked();
        connection = connection_;
    }
    // failLoading() empties pendingChunks_, so the loop's chunk reference is dead after this call
    // and each use below returns straight away.
    auto fail = [&] {
        if (connection) connection->cancel();
        failLoading(*streamFailure(stream));
    };
    while (!pendingChunks_.empty()) {
        const Data& chunk = pendingChunks_.front();
        while (pendingOffset_ < chunk.length()) {
            const NSStreamStatus status = stream->streamStatus();
            if (status == NSStreamStatusError) return fail();
            if (!stream->hasSpaceAvailable()) {
                // An open (or opening) stream will say when it has space; any other will not.
                if (status != NSStreamStatusOpen && status != NSStreamStatusOpening &&
                    status != NSStreamStatusWriting)
                    fail();
                return;
            }
            // The stream may take less than it is offered. If it takes 1000 of 4096 bytes, the
            // offset becomes 1000 and the next round offers the remaining 3096.
            const NSInteger written =
                stream->write(chunk.bytes() + pendingOffset_, chunk.length() - pendingOffset_);
            if (written < 0) return fail();
            if (written == 0) return;  // no room after all: wait for the stream's event
            pendingOffset_ += static_cast<size_t>(written);
            bytesWritten_ += static_cast<uint64_t>(written);
        }
        // Copied before pop_front(), which destroys the chunk the reference points to.
        const uint64_t length = chunk.length();
        pendingChunks_.pop_front();
        pendingOffset_ = 0;
        reportDownloadProgress(length);
    }
    // The connection had ended while chunks were still waiting. The last one is written now, so
    // the completion put off by connectionDidFinishLoading() takes place here.
    if (finishAfterPendingChunks_) {
        finishAfterPendingChunks_ = false;
        completeLoading();
    }
}

// Called once per chunk, after all of it has been written. The running total is added up on the
// main queue even when no block is set, so a block set later starts from the right sum.
void HNURLConnectionOperation::reportDownloadProgress(uint64_t length) {
    DownloadProgressBlock block;
    int64_t expected = NSURLResponseUnknownLength;
    {
        Guard guard(lock_);
        block = downloadProgress_;
        if (response_) expected = response_->expectedContentLength();
    }
    auto operation = self();
    DispatchQueue::main()->async([operation, block, length, expected] {
        const int64_t total = operation->totalBytesRead_ += static_cast<int64_t>(length);
        if (block) block(length, total, expected);
    });
}

void HNURLConnectionOperation::streamHandleEvent(const std::shared_ptr<NSStream>& stream,
                                                 NSStreamEvent event) {
    std::shared_ptr<NSOutputStream> output;
    std::shared_ptr<NSURLConnection> connection;
    {
        Guard guard(lock_);
        // Events of a stream that has been replaced, or that arrive after the end, are dropped
        // here.
        if (!stream || stream != outputStream_ || isFinished()) return;
        output = outputStream_;
        connection = connection_;
    }
    // The event is a set of flags. An error is handled first and ends the load, even if the same
    // event also reports space.
    if (event & NSStreamEventErrorOccurred) {
        if (connection) connection->cancel();
        failLoading(*streamFailure(output));
        return;
    }
    // A freshly opened stream reports space before any data has arrived, so an empty queue is
    // normal here.
    if ((event & NSStreamEventHasSpaceAvailable) && !pendingChunks_.empty()) writePendingChunks();
}

void HNURLConnectionOperation::connectionDidFinishLoading(
    const std::shared_ptr<NSURLConnection>& connection) {
    if (!isCurrentConnection(connection)) return;
    if (!pendingChunks_.empty()) {
        // The stream was full, so writePendingChunks() completes the load once a later event has
        // let it write the rest.
        finishAfterPendingChunks_ = true;  // (4)
        return;
    }
    completeLoading();
}

void HNURLConnectionOperation::completeLoading() {
    if (isFinished()) return;
    stopResourceTimer();
    if (isPaused()) {  // (3)
        // The written body stays in the stream, and operationDidStart() finishes the load after
        // resume() without opening a new connection.
        loadedWhilePaused_ = true;
        return;
    }
    std::shared_ptr<NSOutputStream> stream;
    {
        Guard guard(lock_);
        stream = outputStream_;
    }
    std::optional<Data> body;
    if (stream) {
        // A memory stream gives its collected bytes here. For one that yields no data, such as a
        // file stream, responseData_ stays empty, and the stream is kept so that the caller can
        // still get at it.
        Value written = stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey);
        if (written.isData()) body = written.asData();
        stream->close();
    }
    {
        Guard guard(lock_);
        responseData_ = std::move(body);
        if (responseData_) {
            outputStream_ = nullptr;
            ownsOutputStream_ = false;
        }
        // From here on isCurrentConnection() turns down any further callback of this connection.
        connection_ = nullptr;
    }
    finish();
}

void HNURLConnectionOperation::connectionDidFailWithError(
    const std::shared_ptr<NSURLConnection>& connection, const NSError& error) {
    if (!isCurrentConnection(connection)) return;
    if (isPaused()) return;  // (3): the resumed request tries again
    failLoading(error);
}

// The common end of every failed load: cancellation, timeout, oversized reply, stream error or
// connection error. The first one counts, since a finished operation returns at once. The error is
// stored before finish(), so completion blocks and observers can read it.
void HNURLConnectionOperation::failLoading(const NSError& error) {
    if (isFinished()) return;
    stopResourceTimer();
    std::shared_ptr<NSOutputStream> stream;
    {
        Guard guard(lock_);
        error_ = error;
        stream = outputStream_;
    }
    // Closed outside lock_, using the reference taken under it.
    if (stream) stream->close();
    {
        Guard guard(lock_);
        if (responseData_) {
            outputStream_ = nullptr;
            ownsOutputStream_ = false;
        }
        connection_ = nullptr;
    }
    pendingChunks_.clear();
    pendingOffset_ = 0;
    finishAfterPendingChunks_ = false;
    finish();
}

std::shared_ptr<const NSCachedURLResponse> HNURLConnectionOperation::connectionWillCacheResponse(
    const std::shared_ptr<NSURLConnection>& connection,
    const std::shared_ptr<const NSCachedURLResponse>& cachedResponse) {
    CacheResponseBlock block;
    {
        Guard guard(lock_);
        block = cacheResponse_;
    }
    if (block) return block(connection, cachedResponse);
    // A caller's block decides even for a cancelled operation. Without one, a cancelled load
    // returns null, which keeps the reply out of the cache.
    if (isCancelled()) return nullptr;
    return cachedResponse;
}

// ---- batches ----

std::vector<std::shared_ptr<NSOperation>> HNURLConnectionOperation::batchOfRequestOperations(
    const std::vector<std::shared_ptr<HNURLConnectionOperation>>& operations,
    BatchProgressBlock progressBlock, BatchCompletionBlock completionBlock) {
    if (operations.empty()) {
        // An empty batch still yields one operation, so the caller's completion block runs on the
        // main queue with an empty list once that operation is run.
        return {NSBlockOperation::blockOperationWithBlock([completionBlock] {
            DispatchQueue::main()->async([completionBlock] {
                if (completionBlock) completionBlock({});
            });
        })};
    }
    // The group counts one entry per operation, and each completion block gives its entry back.
    // The batch operation depends on them all and then waits on the group, because completion
    // blocks can still be running after their operations have finished.
    auto group = DispatchGroup::create();
    auto batch = NSBlockOperation::blockOperationWithBlock([group, operations, completionBlock] {
        group->notify(DispatchQueue::main(), [operations, completionBlock] {
            if (completionBlock) completionBlock(operations);
        });
    });
    // Each operation counts its batch-mates weakly: they hold each other's blocks.
    std::vector<std::weak_ptr<HNURLConnectionOperation>> members(operations.begin(),
                                                                 operations.end());
    for (const auto& operation : operations) {
        operation->setCompletionGroup(group);
        // A completion block set earlier is kept and run first, ahead of the batch's own count.
        std::function<void()> original = operation->completionBlock();
        operation->setCompletionBlock([original, members, progressBlock, group] {
            if (original) original();
            uint64_t finished = 0;
            // Counted afresh each time: with three operations of which two have finished, the
            // progress block gets 2 and 3. A member that no longer exists is not counted as
            // finished.
            for (const auto& member : members)
                if (auto m = member.lock(); m && m->isFinished()) ++finished;
            if (progressBlock) progressBlock(finished, members.size());
            group->leave();
        });
        // Entered before the operations are handed back to be started, so the group cannot be left
        // before it was entered, nor become empty while members are still to run.
        group->enter();
        batch->addDependency(operation);
    }
    std::vector<std::shared_ptr<NSOperation>> all(operations.begin(), operations.end());
    // The batch operation comes last in the list. The caller has to queue it along with the
    // others, since the completion block hangs on it.
    all.push_back(batch);
    return all;
}

// ---- archiving and copying ----

void HNURLConnectionOperation::copySettingsTo(HNURLConnectionOperation& other) const {
    Guard guard(lock_);
    other.setUploadProgressBlock(uploadProgress_);
    other.setDownloadProgressBlock(downloadProgress_);
    other.setWillSendRequestForAuthenticationChallengeBlock(authenticationChallenge_);
    other.setCacheResponseBlock(cacheResponse_);
    other.setRedirectResponseBlock(redirectResponse_);
    other.setCompletionQueue(completionQueue_);
    other.setCompletionGroup(completionGroup_);
    other.setSecurityPolicy(securityPolicy_);
    other.setCredential(credential_);
    other.setShouldUseCredentialStorage(shouldUseCredentialStorage_);
    other.setMaximumResponseLength(maximumResponseLength_);
    other.setResourceTimeoutInterval(resourceTimeoutInterval_);
}

// The copy is a new operation for the same request with the same settings; response, data, error
// and progress stay with this one.
std::shared_ptr<HNURLConnectionOperation> HNURLConnectionOperation::copy() const {
    auto operation = makeOperation(request());
    copySettingsTo(*operation);
    return operation;
}

void HNURLConnectionOperation::encodeWithCoder(NSKeyedArchiver& coder) const {
    // Archiving stops a running transfer where it is, so that the archive can resume it.
    const_cast<HNURLConnectionOperation*>(this)->pause();
    Guard guard(lock_);
    coder.encodeObject(std::make_shared<NSURLRequest>(request_), "request");
    HNOperationState state = state_.load();
    // A decoded operation has no connection, so a stopped or running one is stored as Ready and
    // can be started again. Executing can still occur here, because pause() leaves a cancelled
    // operation alone.
    if (state == HNOperationPausedState || state == HNOperationExecutingState)
        state = HNOperationReadyState;
    coder.encodeInt64(state, "state");
    if (response_) coder.encodeObject(std::shared_ptr<const NSCoding>(response_), "response");
    if (error_) coder.encodeObject(std::make_shared<hn::detail::CodedError>(*error_), "error");
    if (responseData_) coder.encodeData(*responseData_, "responseData");
    coder.encodeInt64(totalBytesRead_.load(), "totalBytesRead");
}

bool HNURLConnectionOperation::initWithCoder(NSKeyedUnarchiver& coder) {
    auto request = coder.decodeObjectOfClass<NSURLRequest>("request");
    // The request is the one entry that must be present; without it the factory above returns
    // null. Response, error and data may be absent and then stay empty.
    if (!request) return false;
    replaceRequest(*request);
    setState(static_cast<HNOperationState>(coder.decodeInt64ForKey("state")));
    std::shared_ptr<const NSURLResponse> response =
        coder.decodeObjectOfClass<NSURLResponse>("response");
    auto error = coder.decodeObjectOfClass<hn::detail::CodedError>("error");
    Guard guard(lock_);
    response_ = std::move(response);
    error_ = error ? std::optional<NSError>(error->error) : std::nullopt;
    responseData_ = coder.decodeDataForKey("responseData");
    totalBytesRead_ = coder.decodeInt64ForKey("totalBytesRead");
    return true;
}

// The state appears under its key path, so a paused operation reads "state: isPaused, cancelled:
// NO".
std::string HNURLConnectionOperation::description() const {
    Guard guard(lock_);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + classForKeyedArchiver() + ": " + address +
           ", state: " + keyPathForState(state_.load()) +
           ", cancelled: " + (isCancelled() ? "YES" : "NO") +
           " request: " + request_.description() + ", response: " + responseSummary(response_) +
           ">";
}
