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
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLAuthenticationChallenge.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"
#include "platform/urlloading/NSURLSessionConfiguration.h"
#include "platform/urlloading/NSURLSessionTask.h"

class NSOperationQueue;
class NSInputStream;

// How a session-level or task-level challenge is answered (the platform's values).
enum NSURLSessionAuthChallengeDisposition : int64_t {
    NSURLSessionAuthChallengeUseCredential = 0,
    NSURLSessionAuthChallengePerformDefaultHandling = 1,
    NSURLSessionAuthChallengeCancelAuthenticationChallenge = 2,
    NSURLSessionAuthChallengeRejectProtectionSpace = 3,
};

// What a data task does after its response (the platform's values).
enum NSURLSessionResponseDisposition : int64_t {
    NSURLSessionResponseCancel = 0,
    NSURLSessionResponseAllow = 1,
    NSURLSessionResponseBecomeDownload = 2,
};

// Everything a session tells its delegate (the platform's session, task, data and
// download delegate protocols in one). Every method is optional; the defaults do
// what the platform does for a delegate without the method. Methods with a
// completion handler wait for it, which may be called later and from any thread;
// only its first call counts.
//
// Thread: calls arrive on the session's delegate queue, one at a time.
class NSURLSessionDelegate {
public:
    using ChallengeCompletion = std::function<void(NSURLSessionAuthChallengeDisposition,
                                                   std::shared_ptr<const NSURLCredential>)>;
    virtual ~NSURLSessionDelegate() = default;

    // Session: the session is invalid; the delegate hears nothing more after this.
    virtual void URLSessionDidBecomeInvalidWithError(const std::shared_ptr<NSURLSession>& session,
                                                     const std::optional<NSError>& error);
    // Session-level server-trust challenge. Default: default handling.
    virtual void URLSessionDidReceiveChallenge(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
        ChallengeCompletion completion);
    // Never called: this process has no background sessions whose events finish
    // while it sleeps. Kept for delegates that implement it.
    virtual void URLSessionDidFinishEventsForBackgroundURLSession(
        const std::shared_ptr<NSURLSession>& session);

    // Task: a redirect. Answer the request to follow (changed or not) or nullopt to
    // deliver the redirect reply as the response. Default: follow.
    virtual void URLSessionTaskWillPerformHTTPRedirection(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        const std::shared_ptr<const NSHTTPURLResponse>& response, const NSURLRequest& request,
        std::function<void(std::optional<NSURLRequest>)> completion);
    // Task-level challenge. Default: the session-level method.
    virtual void URLSessionTaskDidReceiveChallenge(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
        ChallengeCompletion completion);
    // A fresh body stream (a redirect sends the body again). Default: a copy of the
    // original request's stream, or nullptr (the task fails).
    virtual void URLSessionTaskNeedNewBodyStream(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        std::function<void(std::shared_ptr<NSInputStream>)> completion);
    virtual void URLSessionTaskDidSendBodyData(const std::shared_ptr<NSURLSession>& /*session*/,
                                               const std::shared_ptr<NSURLSessionTask>& /*task*/,
                                               int64_t /*bytesSent*/, int64_t /*totalBytesSent*/,
                                               int64_t /*totalBytesExpectedToSend*/) {}
    // The end of a task: nullopt on success. Exactly once per task.
    virtual void URLSessionTaskDidCompleteWithError(
        const std::shared_ptr<NSURLSession>& /*session*/,
        const std::shared_ptr<NSURLSessionTask>& /*task*/,
        const std::optional<NSError>& /*error*/) {}

    // Data task: its response. Default: allow.
    virtual void URLSessionDataTaskDidReceiveResponse(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask,
        const std::shared_ptr<const NSURLResponse>& response,
        std::function<void(NSURLSessionResponseDisposition)> completion);
    // The data task now goes on as this download task (after BecomeDownload).
    virtual void URLSessionDataTaskDidBecomeDownloadTask(
        const std::shared_ptr<NSURLSession>& /*session*/,
        const std::shared_ptr<NSURLSessionDataTask>& /*dataTask*/,
        const std::shared_ptr<NSURLSessionDownloadTask>& /*task*/) {}
    virtual void URLSessionDataTaskDidReceiveData(
        const std::shared_ptr<NSURLSession>& /*session*/,
        const std::shared_ptr<NSURLSessionDataTask>& /*dataTask*/, const Data& /*data*/) {}

    // Download task: the body is in the file at location, which is removed when this
    // returns (move it to keep it).
    virtual void URLSessionDownloadTaskDidFinishDownloadingToURL(
        const std::shared_ptr<NSURLSession>& /*session*/,
        const std::shared_ptr<NSURLSessionDownloadTask>& /*downloadTask*/,
        const NSURL& /*location*/) {}
    virtual void URLSessionDownloadTaskDidWriteData(
        const std::shared_ptr<NSURLSession>& /*session*/,
        const std::shared_ptr<NSURLSessionDownloadTask>& /*task*/, int64_t /*bytesWritten*/,
        int64_t /*totalBytesWritten*/, int64_t /*totalBytesExpectedToWrite*/) {}
    // A download made from resume data goes on at fileOffset.
    virtual void URLSessionDownloadTaskDidResumeAtOffset(
        const std::shared_ptr<NSURLSession>& /*session*/,
        const std::shared_ptr<NSURLSessionDownloadTask>& /*task*/, int64_t /*fileOffset*/,
        int64_t /*expectedTotalBytes*/) {}
};

// A group of loads sharing a configuration and a delegate (the platform's
// NSURLSession, the subset the HTTP layer uses). Tasks are made suspended; resume()
// starts them.
//
// Lifetime: a task keeps its session alive while it runs. The delegate is held
// weakly (its owner keeps it), and let go once the session is invalid.
// Thread: any; delegate calls and completion handlers run on the delegate queue (a
// serial queue of the session's own unless one is given), one at a time.
class NSURLSession : public std::enable_shared_from_this<NSURLSession> {
public:
    using DataHandler =
        std::function<void(std::optional<Data> data, std::shared_ptr<const NSURLResponse> response,
                           std::optional<NSError> error)>;
    using DownloadHandler = std::function<void(std::optional<NSURL> location,
                                               std::shared_ptr<const NSURLResponse> response,
                                               std::optional<NSError> error)>;

    // A session without a delegate on the shared cookie storage.
    static std::shared_ptr<NSURLSession> sharedSession();
    static std::shared_ptr<NSURLSession> sessionWithConfiguration(
        std::shared_ptr<NSURLSessionConfiguration> configuration);
    static std::shared_ptr<NSURLSession> sessionWithConfiguration(
        std::shared_ptr<NSURLSessionConfiguration> configuration,
        std::weak_ptr<NSURLSessionDelegate> delegate,
        std::shared_ptr<NSOperationQueue> delegateQueue);
    ~NSURLSession();

    // A copy of the configuration the session was made with.
    std::shared_ptr<NSURLSessionConfiguration> configuration() const {
        return configuration_->copy();
    }
    std::shared_ptr<NSURLSessionDelegate> delegate() const;
    const std::shared_ptr<NSOperationQueue>& delegateQueue() const { return delegateQueue_; }
    std::string sessionDescription() const;
    void setSessionDescription(std::string description);

    // Task factories: nullptr once the session is invalidated. With a completion
    // handler, the handler gets the result (on the delegate queue) and the delegate
    // hears only of redirects, challenges, progress and the end.
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithRequest(
        const NSURLRequest& request, DataHandler completionHandler = nullptr);
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithURL(const NSURL& url,
                                                          DataHandler completionHandler = nullptr);
    // The body is read from the file when the task runs; a file that cannot be read
    // fails the task with NSURLErrorCannotOpenFile.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(
        const NSURLRequest& request, const NSURL& fromFile,
        DataHandler completionHandler = nullptr);
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(
        const NSURLRequest& request, const Data& fromData, DataHandler completionHandler = nullptr);
    // The body comes from the request's body stream.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithStreamedRequest(
        const NSURLRequest& request);
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithRequest(
        const NSURLRequest& request, DownloadHandler completionHandler = nullptr);
    // Goes on with a download cancelled by cancelByProducingResumeData (or failed
    // with resume data in its error). Data that is no resume data, or whose file is
    // gone, makes a task that fails with NSURLErrorCannotOpenFile once resumed.
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithResumeData(
        const Data& resumeData, DownloadHandler completionHandler = nullptr);

    // The tasks not yet completed, by kind; the handler runs on the delegate queue.
    void getTasksWithCompletionHandler(
        std::function<void(std::vector<std::shared_ptr<NSURLSessionDataTask>> dataTasks,
                           std::vector<std::shared_ptr<NSURLSessionUploadTask>> uploadTasks,
                           std::vector<std::shared_ptr<NSURLSessionDownloadTask>> downloadTasks)>
            completionHandler);
    // No new tasks; the running ones finish; then the delegate hears
    // URLSessionDidBecomeInvalidWithError(nullopt).
    void finishTasksAndInvalidate();
    // The same, cancelling the running tasks.
    void invalidateAndCancel();

private:
    friend class NSURLSessionTask;
    NSURLSession(std::shared_ptr<NSURLSessionConfiguration> configuration,
                 std::weak_ptr<NSURLSessionDelegate> delegate,
                 std::shared_ptr<NSOperationQueue> delegateQueue);
    template <class T>
    std::shared_ptr<T> adopt(std::shared_ptr<T> task);
    uint64_t nextIdentifier();
    // A task has work: the delegate queue drains it (one drain at a time).
    void schedule(const std::shared_ptr<NSURLSessionTask>& task);
    void drain();
    // A task has completed: forget it, and finish invalidating when it was the last.
    void taskDidComplete(const NSURLSessionTask& task);
    void becomeInvalidIfDone();
    // Runs on the delegate queue.
    void onDelegateQueue(std::function<void()> block);

    const std::shared_ptr<NSURLSessionConfiguration> configuration_;
    const std::shared_ptr<NSOperationQueue> delegateQueue_;
    mutable std::mutex mutex_;
    std::weak_ptr<NSURLSessionDelegate> delegate_;  // guarded; reset when invalid
    std::string description_;
    uint64_t lastIdentifier_ = 0;
    std::map<uint64_t, std::shared_ptr<NSURLSessionTask>> tasks_;  // guarded: not yet completed
    std::vector<std::weak_ptr<NSURLSessionTask>> ready_;           // guarded: tasks with work
    bool draining_ = false;                                        // guarded
    bool invalidating_ = false;                                    // guarded
    bool invalid_ = false;                                         // guarded
};
