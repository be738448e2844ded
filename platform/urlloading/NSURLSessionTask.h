#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"

class NSURLSession;
class NSInputStream;
class NSOutputStream;
class URLExchangeInbox;
struct URLExchangeEvent;

// The platform's task states.
enum NSURLSessionTaskState : int64_t {
    NSURLSessionTaskStateRunning = 0,
    NSURLSessionTaskStateSuspended = 1,
    NSURLSessionTaskStateCanceling = 2,
    NSURLSessionTaskStateCompleted = 3,
};

// A byte count that is not known.
inline constexpr int64_t NSURLSessionTransferSizeUnknown = -1;

// One load of a session: made suspended by the session, started by resume().
//
//   Suspended --resume()--> Running --suspend()--> Suspended
//       |                      |---last byte or error---> Completed
//       '------cancel()--------'---cancel()---> Canceling ---> Completed
// The delegate (or the completion handler) hears of the end exactly once, with
// NSURLErrorCancelled after cancel(). While suspended, nothing reaches the delegate;
// the bytes that arrive wait (the exchange pauses once enough are waiting).
//
// Thread: resume, suspend, cancel and the accessors may be called from any thread.
// Delegate calls arrive on the session's delegate queue, one at a time.
class NSURLSessionTask : public std::enable_shared_from_this<NSURLSessionTask> {
public:
    virtual ~NSURLSessionTask();

    // Unique among the tasks of its session, from 1 up.
    uint64_t taskIdentifier() const { return identifier_; }
    std::string taskDescription() const;
    void setTaskDescription(std::string description);
    NSURLSessionTaskState state() const;
    const NSURLRequest& originalRequest() const { return original_; }
    NSURLRequest currentRequest() const;
    std::shared_ptr<const NSURLResponse> response() const;
    // The error the task ended with; nullopt while running or after success.
    std::optional<NSError> error() const;
    int64_t countOfBytesSent() const;
    int64_t countOfBytesExpectedToSend() const;
    int64_t countOfBytesReceived() const;
    int64_t countOfBytesExpectedToReceive() const;

    void resume();
    void suspend();
    void cancel();

    // A hook that hears every resume() and suspend() of every task, with the state
    // the task was in before the call (the HTTP layer turns them into notifications).
    // Called on the calling thread, after the state changed, with no lock held.
    enum class StateCall { Resume, Suspend };
    using StateObserver = std::function<void(const std::shared_ptr<NSURLSessionTask>& task,
                                             StateCall call, NSURLSessionTaskState stateBefore)>;
    // Returns a token for removeStateObserver.
    static uint64_t addStateObserver(StateObserver observer);
    static void removeStateObserver(uint64_t token);

    // Key-value observation of one task: observer hears the key path "state",
    // "countOfBytesSent" or "countOfBytesReceived" after each change of it, on the thread
    // that made the change, with no lock held (the new value is read from the task).
    // Returns a token for removeKeyPathObserver; removing from inside the call is safe.
    using KeyPathObserver = std::function<void(const std::shared_ptr<NSURLSessionTask>& task,
                                               std::string_view keyPath)>;
    uint64_t addKeyPathObserver(KeyPathObserver observer);
    void removeKeyPathObserver(uint64_t token);

protected:
    enum class Kind { Data, Upload, Download };
    NSURLSessionTask(Kind kind, std::shared_ptr<NSURLSession> session, uint64_t identifier,
                     NSURLRequest request);

private:
    friend class NSURLSession;
    friend class NSURLSessionDownloadTask;
    class ChallengeAnswer;

    // Runs on the delegate queue (through the session): actions, then events.
    void drain();
    void post(std::function<void()> action);
    void begin();
    void launch(NSURLRequest request);
    void handle(URLExchangeEvent& event);
    void handleHead(URLExchangeEvent& event);
    void deliverResponse(std::shared_ptr<const NSURLResponse> response);
    void challenge(std::vector<Data> chain);
    void deliverData(const Data& data);
    void complete(std::optional<NSError> error);
    void stopExchange();
    // Tells the key-path observers of a change (no lock held).
    void didChange(std::string_view keyPath);
    bool isFinished() const;
    bool hasWork() const;
    std::shared_ptr<NSURLSession> session() const;
    std::function<void()> wakeFunction();  // schedules this task on its session
    std::optional<Data> resumeData() const;

    const Kind kind_;
    const uint64_t identifier_;
    const NSURLRequest original_;
    std::weak_ptr<NSURLSession> session_;

    mutable std::mutex mutex_;
    NSURLSessionTaskState state_ = NSURLSessionTaskStateSuspended;  // guarded
    bool started_ = false;                                          // guarded
    bool waiting_ = false;    // guarded: a delegate's answer is awaited
    bool completed_ = false;  // guarded: the end was reported
    std::string description_;
    std::vector<std::pair<uint64_t, KeyPathObserver>> keyPathObservers_;  // guarded
    uint64_t nextKeyPathObserver_ = 0;                                    // guarded
    NSURLRequest current_;
    std::shared_ptr<const NSURLResponse> response_;
    std::optional<NSError> error_;
    int64_t sent_ = 0, expectedToSend_ = NSURLSessionTransferSizeUnknown;
    int64_t received_ = 0, expectedToReceive_ = NSURLSessionTransferSizeUnknown;
    std::deque<std::function<void()>> actions_;  // guarded
    std::shared_ptr<URLExchangeInbox> inbox_;    // guarded
    std::shared_ptr<NSURLSession> keepSession_;  // guarded: the session lives while the task runs

    // Delegate-queue only.
    int redirects_ = 0;
    std::string approvedEndpoint_;
    Data approvedLeaf_;
    bool systemVerified_ = false;
    int challenges_ = 0;
    double startedAt_ = 0;

    // The bodies: upload source, data collected for a completion handler, the
    // download's file.
    std::optional<Data> uploadData_;               // fromData
    std::string uploadPath_;                       // fromFile
    std::shared_ptr<NSInputStream> uploadStream_;  // fromFile / streamed
    bool collectBody_ = false;
    Data collected_;
    std::string downloadPath_;
    std::shared_ptr<NSOutputStream> downloadFile_;
    int64_t resumeOffset_ = 0;
    std::string resumeValidator_;
    bool badResumeData_ = false;
    std::function<void(std::optional<Data>)> cancelWithResumeData_;

    using DataHandler =
        std::function<void(std::optional<Data> data, std::shared_ptr<const NSURLResponse> response,
                           std::optional<NSError> error)>;
    using DownloadHandler = std::function<void(std::optional<NSURL> location,
                                               std::shared_ptr<const NSURLResponse> response,
                                               std::optional<NSError> error)>;
    DataHandler dataHandler_;
    DownloadHandler downloadHandler_;
};

class NSURLSessionDataTask : public NSURLSessionTask {
protected:
    using NSURLSessionTask::NSURLSessionTask;
    friend class NSURLSession;
};

class NSURLSessionUploadTask final : public NSURLSessionDataTask {
    using NSURLSessionDataTask::NSURLSessionDataTask;
    friend class NSURLSession;
};

// A task that writes the body to a temporary file, handed to the delegate (or the
// completion handler) when done and removed after it returns.
class NSURLSessionDownloadTask final : public NSURLSessionTask {
public:
    // Cancels, and hands the data to resume the download later (nullopt when it
    // cannot be resumed: nothing arrived yet, or the server named no validator).
    void cancelByProducingResumeData(std::function<void(std::optional<Data> resumeData)> handler);

private:
    using NSURLSessionTask::NSURLSessionTask;
    friend class NSURLSession;
};
