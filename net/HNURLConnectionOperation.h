#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/HNSecurityPolicy.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSLock.h"
#include "platform/foundation/NSOperation.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/Value.h"
#include "platform/urlloading/NSCachedURLResponse.h"
#include "platform/urlloading/NSOutputStream.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLCredential.h"

class NSRunLoop;
class NSTimer;

// Posted (on the main queue, the operation as object, no user info) once an operation
// has set up its connection on the network thread, or skipped it because it was
// cancelled meanwhile. The object is the operation as shared_ptr<HNURLConnectionOperation>.
inline constexpr const char* HNNetworkingOperationDidStartNotification =
    "com.vesknet.networking.operation.start";
// Posted (the same way) once an operation has finished, and when an executing operation
// is paused.
inline constexpr const char* HNNetworkingOperationDidFinishNotification =
    "com.vesknet.networking.operation.finish";

// The error of an operation that stopped a reply for its length (setMaximumResponseLength),
// with the failing URL under NSURLErrorFailingURLErrorKey.
inline constexpr const char* HNNetworkingOperationErrorDomain = "com.vesknet.error.operation";
inline constexpr int64_t HNNetworkingOperationResponseTooLargeError = 1;

// The life of an operation; the numbers are stored in archives.
//
//   Ready --start()--> Executing --loaded / failed / cancel()--> Finished
//     |  \                 |
//     |   '--start() when cancelled------------------------------> Finished
//     '--pause()--> Paused <--pause()--'
//                     '--resume()--> Ready (and start() at once)
//
// Finished is final. A move the rule does not allow is ignored and announces nothing.
enum HNOperationState : int64_t {
    HNOperationPausedState = -1,
    HNOperationReadyState = 1,
    HNOperationExecutingState = 2,
    HNOperationFinishedState = 3,
};

// One URL request run as a queueable operation: it owns the request, runs one
// NSURLConnection for it on the process's single network thread ("HNNetworking"),
// streams the body into an output stream, reports progress, and announces its start
// and finish. A concurrent operation: a queue only starts it and watches its state.
//
// Threads: control calls (start, cancel, pause, resume, setters) come from any thread;
// the connection is set up, cancelled and paused, and all its callbacks arrive, on the
// network thread; progress callbacks and the notifications run on the main queue; the
// completion block runs on completionQueue (the main queue when none) inside
// completionGroup (a process-wide group when none).
// Locking: one recursive lock per operation ("com.vesknet.networking.operation.lock")
// guards the state changes and every property; it is never held while a callback,
// block or notification of the caller runs, except the state-change announcements
// (willChange/didChange), which observers receive under it.
// Lifetime: a running operation is kept alive by its connection until it finishes, and a
// finished one until its completion block has run. Blocks the operation stores hold it
// weakly, so an operation that is never started goes away with its last reference.
//
// The body: chunks are written to outputStream (a memory stream unless one is set)
// as they arrive. A stream without space holds the chunks back, in order, until the
// stream reports space (NSStreamEventHasSpaceAvailable), without polling; a stream that
// fails, or a write that fails part-way, fails the operation with the stream's error.
// A connection that resumes a transfer after a pause and whose reply is not the rest of
// the body (anything but 206 Partial Content) starts the body over in the operation's
// own memory stream, or fails the operation when the caller's stream cannot start over.
//
// Archivable ("HNURLConnectionOperation": request, state, response, error, body and
// byte count; archiving pauses a running operation) and copyable (a fresh Ready
// operation with the same request, callbacks and settings).
class HNURLConnectionOperation : public NSOperation,
                                 public NSURLConnectionDelegate,
                                 public NSStreamDelegate,
                                 public NSCoding {
public:
    // Blocks, stored as copies. Progress values are as the connection reported them;
    // totalBytesExpectedToRead is the response's expected length (-1 when unknown).
    using UploadProgressBlock = std::function<void(int64_t bytesWritten, int64_t totalBytesWritten,
                                                   int64_t totalBytesExpectedToWrite)>;
    using DownloadProgressBlock = std::function<void(uint64_t bytesRead, int64_t totalBytesRead,
                                                     int64_t totalBytesExpectedToRead)>;
    using AuthenticationChallengeBlock =
        std::function<void(const std::shared_ptr<NSURLConnection>& connection,
                           const std::shared_ptr<NSURLAuthenticationChallenge>& challenge)>;
    using CacheResponseBlock = std::function<std::shared_ptr<const NSCachedURLResponse>(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<const NSCachedURLResponse>& cachedResponse)>;
    // Called for the first request too (redirectResponse null); nullopt stops the load.
    using RedirectResponseBlock = std::function<std::optional<NSURLRequest>(
        const std::shared_ptr<NSURLConnection>& connection, const NSURLRequest& request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse)>;
    using BatchProgressBlock =
        std::function<void(uint64_t numberOfFinishedOperations, uint64_t totalNumberOfOperations)>;
    using BatchCompletionBlock = std::function<void(
        const std::vector<std::shared_ptr<HNURLConnectionOperation>>& operations)>;

    // A Ready operation for the request: common run-loop modes, credential storage on,
    // the default security policy.
    static std::shared_ptr<HNURLConnectionOperation> initWithRequest(NSURLRequest request);
    ~HNURLConnectionOperation() override;

    // The network thread every operation's connection runs on; made and started on
    // first use, then kept for the life of the process.
    static std::shared_ptr<NSThread> networkRequestThread();

    // ---- configuration ----
    std::set<std::string> runLoopModes() const;
    void setRunLoopModes(std::set<std::string> modes);
    NSURLRequest request() const;
    bool shouldUseCredentialStorage() const;
    void setShouldUseCredentialStorage(bool use);
    // Answers challenges other than server trust.
    std::shared_ptr<const NSURLCredential> credential() const;
    void setCredential(std::shared_ptr<const NSURLCredential> credential);
    // Judges server-trust challenges. Never null.
    std::shared_ptr<HNSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<HNSecurityPolicy> policy);
    // The request's body stream; setting one replaces the request by a copy that sends it.
    std::shared_ptr<NSInputStream> inputStream() const;
    void setInputStream(std::shared_ptr<NSInputStream> stream);
    // Where the body goes: a memory stream made on first read unless one is set. Setting
    // another closes the current one. Set it before the operation starts.
    std::shared_ptr<NSOutputStream> outputStream();
    void setOutputStream(std::shared_ptr<NSOutputStream> stream);
    std::shared_ptr<DispatchQueue> completionQueue() const;
    void setCompletionQueue(std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<DispatchGroup> completionGroup() const;
    void setCompletionGroup(std::shared_ptr<DispatchGroup> group);
    // Free for the caller; never read by the operation.
    Value userInfo() const;
    void setUserInfo(Value userInfo);
    // The most body bytes the operation takes. A reply that announces more, or brings more,
    // is stopped as soon as that shows (its connection cancelled, what came let go) and the
    // operation fails with HNNetworkingOperationResponseTooLargeError. 0 (the default): no
    // limit. Set it before the operation starts.
    int64_t maximumResponseLength() const;
    void setMaximumResponseLength(int64_t bytes);
    // The longest one connection of the operation may take in all, from its start to the
    // last byte of its reply, on the kit's clock. (The request's own time-out counts only
    // time without traffic, so a server that trickles a byte now and then holds a load for
    // ever.) When it passes, the connection is cancelled and the operation fails with
    // NSURLErrorTimedOut. 0 (the default): no limit. Set it before the operation starts.
    NSTimeInterval resourceTimeoutInterval() const;
    void setResourceTimeoutInterval(NSTimeInterval seconds);

    void setUploadProgressBlock(UploadProgressBlock block);
    void setDownloadProgressBlock(DownloadProgressBlock block);
    // The progress blocks set now (empty when none), for callers that chain onto them.
    UploadProgressBlock uploadProgress() const;
    DownloadProgressBlock downloadProgress() const;
    // Replaces the built-in challenge handling (server trust through securityPolicy,
    // other challenges with credential).
    void setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    void setCacheResponseBlock(CacheResponseBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);
    // Runs block once the operation is Finished, on completionQueue (the main queue when
    // none) inside completionGroup (the default completion group when none), then lets
    // go of it. nullptr removes the block.
    void setCompletionBlock(std::function<void()> block) override;
    // Holds an application background task (UIApplication) for the operation: should the
    // application's background time run out, the handler runs, then the operation is
    // cancelled and the task ended. The task also ends when the operation goes away.
    // Only the first call takes a task; 0 means none.
    void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    uint64_t backgroundTaskIdentifier() const;

    // ---- control (any thread) ----
    // Starts a Ready operation (its connection starts on the network thread); a
    // cancelled one finishes with the cancellation error without connecting.
    void start() override;
    // Marks the operation cancelled; a running connection is cancelled and the operation
    // finishes with NSURLErrorDomain -999 and the failing URL. Twice, or after Finished,
    // nothing happens; a Paused operation stays Paused until resumed.
    void cancel() override;
    // Pauses a Ready or Executing operation (its connection is cancelled, and for an
    // executing one the finish notification is posted). Nothing when already paused,
    // finished or cancelled.
    virtual void pause();
    // Makes a Paused operation Ready and starts it at once.
    void resume();

    bool isReady() const override;
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isPaused() const;
    bool isConcurrent() const override { return true; }

    HNOperationState state() const { return state_.load(); }
    // Moves to the state when the transition rule allows it, announcing the change of
    // the two states' key paths ("isReady", "isExecuting", "isFinished", "isPaused") to
    // observers: will-change new, will-change old, store, did-change old, did-change
    // new. Answers whether it moved.
    bool setState(HNOperationState state);
    // The key path announced for a state.
    static const char* keyPathForState(HNOperationState state);

    // ---- results ----
    std::shared_ptr<const NSURLResponse> response() const;
    // The connection's failure, an output-stream failure, or the cancellation error.
    virtual std::optional<NSError> error() const;
    // The whole body once loaded into memory; none for a caller's stream that does not
    // write to memory, and on failure.
    std::optional<Data> responseData() const;
    // The body as text in responseStringEncoding; none when the bytes do not decode.
    std::optional<std::string> responseString();
    // The encoding the response names (charset), else UTF-8. 0 before a response.
    NSStringEncoding responseStringEncoding();
    int64_t totalBytesRead() const { return totalBytesRead_.load(); }

    // ---- batches ----
    // The operations followed by one more operation that, once all of them finished and
    // their completion blocks ran, calls completion (on the main queue) with them. Each
    // finished operation's completion calls progress (finished count, total) first. An
    // empty list gives one operation that calls completion with an empty list. The
    // caller queues them all.
    static std::vector<std::shared_ptr<NSOperation>> batchOfRequestOperations(
        const std::vector<std::shared_ptr<HNURLConnectionOperation>>& operations,
        BatchProgressBlock progressBlock, BatchCompletionBlock completionBlock);

    // ---- archiving and copying ----
    static bool supportsSecureCoding() { return true; }
    // A fresh Ready operation of this object's class: the same request, callbacks,
    // completion queue and group, security policy, credential and credential-storage
    // choice. State, response, body and error are not copied.
    std::shared_ptr<HNURLConnectionOperation> copy() const;
    std::string classForKeyedArchiver() const override { return "HNURLConnectionOperation"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"NSOperation", "NSObject"};
    }
    // Pauses the operation first; an executing or paused operation is stored as Ready.
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

    // "<Class: 0x..., state: isReady, cancelled: NO request: GET http://..., response: ...>"
    std::string description() const;

    // ---- connection callbacks (network thread) ----
    void connectionWillSendRequestForAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    bool connectionShouldUseCredentialStorage(
        const std::shared_ptr<NSURLConnection>& connection) override;
    std::optional<NSURLRequest> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>& connection, const NSURLRequest& request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse) override;
    void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>& connection,
                                   int64_t bytesWritten, int64_t totalBytesWritten,
                                   int64_t totalBytesExpectedToWrite) override;
    void connectionDidReceiveResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<const NSURLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const Data& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const NSError& error) override;
    // What a cache should keep of the reply: the cache-response block's answer when one
    // is set, else nothing for a cancelled operation, else the proposal.
    std::shared_ptr<const NSCachedURLResponse> connectionWillCacheResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<const NSCachedURLResponse>& cachedResponse);
    // Output-stream events: space lets held-back chunks go on; an error fails the load.
    void streamHandleEvent(const std::shared_ptr<NSStream>& stream, NSStreamEvent event) override;

protected:
    explicit HNURLConnectionOperation(NSURLRequest request);

    // A new Ready operation of this object's class for the request (copy() and
    // subclasses' factories use it).
    virtual std::shared_ptr<HNURLConnectionOperation> makeOperation(NSURLRequest request) const;
    // Copies the settings copy() carries into a fresh operation; subclasses add theirs.
    virtual void copySettingsTo(HNURLConnectionOperation& other) const;

    // Network-thread steps. operationDidPause cancels the connection; subclasses extend
    // it (it runs after pause() once the connection has stopped writing).
    virtual void operationDidPause();

    // The operation's lock (recursive).
    NSRecursiveLock& lock() const { return lock_; }
    void replaceRequest(NSURLRequest request);
    // Bytes written to the output stream by this operation so far (network thread, or
    // while no connection runs).
    uint64_t bytesWrittenToOutputStream() const { return bytesWritten_.load(); }
    // Hands work to the network thread in the operation's run-loop modes, without waiting.
    void performOnNetworkThread(std::function<void()> block);
    std::shared_ptr<HNURLConnectionOperation> self();

private:
    void operationDidStart();
    void cancelConnection();
    void finish();
    void failLoading(const NSError& error);
    // Writes the held-back chunks while the stream has space; completes a finished load
    // once they are all written.
    void writePendingChunks();
    void completeLoading();
    std::optional<NSError> streamFailure(const std::shared_ptr<NSOutputStream>& stream) const;
    void startBodyOver(const std::shared_ptr<NSURLConnection>& connection);
    bool isCurrentConnection(const std::shared_ptr<NSURLConnection>& connection) const;
    void reportDownloadProgress(uint64_t length);
    // Fails the load when more than maximumResponseLength would be held with extra bytes.
    bool refusedForLength(const std::shared_ptr<NSURLConnection>& connection, uint64_t extra);
    void startResourceTimer(const std::shared_ptr<NSRunLoop>& runLoop);
    void stopResourceTimer();
    std::shared_ptr<NSOutputStream> outputStreamLocked();
    void setResponseData(std::optional<Data> data);
    void postNotification(const char* name);

    mutable NSRecursiveLock lock_;
    std::atomic<HNOperationState> state_{HNOperationReadyState};

    // Guarded by lock_.
    std::set<std::string> runLoopModes_;
    NSURLRequest request_;
    std::shared_ptr<const NSURLResponse> response_;
    std::optional<NSError> error_;
    std::optional<Data> responseData_;
    std::optional<std::string> responseString_;
    NSStringEncoding responseStringEncoding_ = 0;
    bool shouldUseCredentialStorage_ = true;
    std::shared_ptr<const NSURLCredential> credential_;
    std::shared_ptr<HNSecurityPolicy> securityPolicy_;
    std::shared_ptr<NSOutputStream> outputStream_;
    bool ownsOutputStream_ = false;  // outputStream_ is the memory stream made here
    std::shared_ptr<DispatchQueue> completionQueue_;
    std::shared_ptr<DispatchGroup> completionGroup_;
    Value userInfo_;
    int64_t maximumResponseLength_ = 0;
    NSTimeInterval resourceTimeoutInterval_ = 0;
    std::shared_ptr<NSURLConnection> connection_;
    uint64_t backgroundTaskIdentifier_ = 0;
    // Set when the operation finishes with a completion block installed, cleared once the
    // block has run: a finished operation lives until its completion ran, while the
    // block itself holds the operation only weakly (so one never started can go away).
    std::shared_ptr<HNURLConnectionOperation> keepAliveForCompletion_;
    UploadProgressBlock uploadProgress_;
    DownloadProgressBlock downloadProgress_;
    AuthenticationChallengeBlock authenticationChallenge_;
    CacheResponseBlock cacheResponse_;
    RedirectResponseBlock redirectResponse_;

    // Network thread only (or while no connection runs).
    std::shared_ptr<NSTimer> resourceTimer_;  // the current connection's, when limited
    std::deque<Data> pendingChunks_;          // received, not yet written, in order
    size_t pendingOffset_ = 0;                // bytes of the front chunk already written
    bool finishAfterPendingChunks_ = false;
    bool loadedWhilePaused_ = false;      // the connection ended between pause() and its step
    uint64_t bytesBeforeConnection_ = 0;  // written before the current connection began
    std::atomic<uint64_t> bytesWritten_{0};

    std::atomic<int64_t> totalBytesRead_{0};  // changed on the main queue

    static const bool registeredForArchiving_;
};
