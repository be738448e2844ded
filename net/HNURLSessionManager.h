#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/HNNetworkReachabilityManager.h"
#include "net/HNResponseObject.h"
#include "net/HNSecurityPolicy.h"
#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSLock.h"
#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSProgress.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSCachedURLResponse.h"
#include "platform/urlloading/NSURLSession.h"

class NSOperationQueue;

// Posted for every session task of the process, on the thread that called resume() or
// suspend(), when the call moved the task into running or into suspended. The object
// is the task as shared_ptr<NSURLSessionTask>.
inline constexpr const char* HNNSURLSessionTaskDidResumeNotification =
    "com.vesknet.networking.nsurlsessiontask.resume";
inline constexpr const char* HNNSURLSessionTaskDidSuspendNotification =
    "com.vesknet.networking.nsurlsessiontask.suspend";
// The same, posted on the main queue by a manager for its own tasks only.
inline constexpr const char* HNNetworkingTaskDidResumeNotification =
    "com.vesknet.networking.task.resume";
inline constexpr const char* HNNetworkingTaskDidSuspendNotification =
    "com.vesknet.networking.task.suspend";
// Posted on the main queue once a manager's task has completed and its completion
// handler ran; the user info is the completion dictionary (keys below).
inline constexpr const char* HNNetworkingTaskDidCompleteNotification =
    "com.vesknet.networking.task.complete";
// Posted on the delegate queue when the session became invalid; object: the session.
inline constexpr const char* HNURLSessionDidInvalidateNotification =
    "com.vesknet.networking.session.invalidate";
// Posted on the delegate queue when a finished download could not be moved to its
// destination; object: the download task; user info: the move error's own user info.
inline constexpr const char* HNURLSessionDownloadTaskDidFailToMoveFileNotification =
    "com.vesknet.networking.session.download.file-manager-error";

// Keys of the completion dictionary. The serializer is a
// shared_ptr<HNURLResponseSerialization>; the asset path an NSURL; the response data a
// Data; the serialized response an HNResponseObject; the error an NSError.
inline constexpr const char* HNNetworkingTaskDidCompleteResponseSerializerKey =
    "com.vesknet.networking.task.complete.responseserializer";
inline constexpr const char* HNNetworkingTaskDidCompleteAssetPathKey =
    "com.vesknet.networking.task.complete.assetpath";
inline constexpr const char* HNNetworkingTaskDidCompleteResponseDataKey =
    "com.vesknet.networking.complete.finish.responsedata";
inline constexpr const char* HNNetworkingTaskDidCompleteSerializedResponseKey =
    "com.vesknet.networking.task.complete.serializedresponse";
inline constexpr const char* HNNetworkingTaskDidCompleteErrorKey =
    "com.vesknet.networking.task.complete.error";

class HNURLSessionManager;

// What a manager keeps for one task it made or adopted: the body collected so far, the
// progress in bytes, the download's destination and the caller's completion handler.
// Touched only on the session's delegate queue once the task runs.
class HNURLSessionManagerTaskDelegate {
public:
    using CompletionHandler = std::function<void(
        const std::shared_ptr<const NSURLResponse>& response,
        const HNResponseObject& responseObject, const std::optional<NSError>& error)>;
    using DestinationBlock = std::function<std::optional<NSURL>(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask, const NSURL& location)>;

    std::weak_ptr<HNURLSessionManager> manager;
    Data mutableData;
    std::shared_ptr<NSProgress> progress = NSProgress::progressWithTotalUnitCount(0);
    std::optional<NSURL> downloadFileURL;
    DestinationBlock downloadTaskDidFinishDownloading;
    CompletionHandler completionHandler;

    void didSendBodyData(int64_t totalBytesSent, int64_t totalBytesExpectedToSend);
    void didReceiveData(const Data& data) { mutableData.appendData(data); }
    void didWriteData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
    void didResumeAtOffset(int64_t fileOffset, int64_t expectedTotalBytes);
    void didFinishDownloading(const std::shared_ptr<NSURLSession>& session,
                              const std::shared_ptr<NSURLSessionDownloadTask>& task,
                              const NSURL& location);
    // Decodes (off the delegate queue) and reports the end: the completion handler on
    // the manager's completion queue inside its group, then the complete notification.
    void didCompleteWithError(const std::shared_ptr<NSURLSessionTask>& task,
                              const std::optional<NSError>& error);
};

// Owns one URL session and is its only delegate: makes data, upload and download tasks
// on it, keeps a task delegate for each (body, progress, destination, completion
// handler), decodes each finished body with responseSerializer on a concurrent
// processing queue, and calls the task's completion handler on completionQueue (the main
// queue when none) inside completionGroup (a shared group when none). Every call-back
// of the session can also be observed or answered by a block the owner sets.
//
// Tasks come back suspended; the caller resumes them. Every task the manager adopts
// carries taskDescriptionForSessionTasks() as its description, which is how the
// manager tells its own tasks' resume and suspend notifications from others'.
//
// Made by the static factories (the manager hands itself to its session).
// Threads: any thread may make tasks and set properties; session call-backs run on
// operationQueue() one at a time. tasks() and its siblings wait for the session and
// must not be called on operationQueue().
// Archivable ("HNURLSessionManager": the session configuration) and copyable (a new
// manager for the same configuration).
class HNURLSessionManager : public NSURLSessionDelegate,
                            public NSCoding,
                            public std::enable_shared_from_this<HNURLSessionManager> {
public:
    using CompletionHandler = HNURLSessionManagerTaskDelegate::CompletionHandler;
    // Where a finished download goes: nullopt leaves it where it is (it is removed).
    using DestinationBlock = std::function<std::optional<NSURL>(
        const NSURL& targetPath, const std::shared_ptr<const NSURLResponse>& response)>;

    using SessionDidBecomeInvalidBlock = std::function<void(
        const std::shared_ptr<NSURLSession>& session, const std::optional<NSError>& error)>;
    // Writes the credential to use through its last argument.
    using SessionDidReceiveAuthenticationChallengeBlock =
        std::function<NSURLSessionAuthChallengeDisposition(
            const std::shared_ptr<NSURLSession>& session,
            const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
            std::shared_ptr<const NSURLCredential>* credential)>;
    using DidFinishEventsForBackgroundURLSessionBlock =
        std::function<void(const std::shared_ptr<NSURLSession>& session)>;
    using TaskNeedNewBodyStreamBlock = std::function<std::shared_ptr<NSInputStream>(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionTask>& task)>;
    // The request to follow, or nullopt to stop at the redirect reply.
    using TaskWillPerformHTTPRedirectionBlock = std::function<std::optional<NSURLRequest>(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        const std::shared_ptr<const NSHTTPURLResponse>& response, const NSURLRequest& request)>;
    using TaskDidReceiveAuthenticationChallengeBlock =
        std::function<NSURLSessionAuthChallengeDisposition(
            const std::shared_ptr<NSURLSession>& session,
            const std::shared_ptr<NSURLSessionTask>& task,
            const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
            std::shared_ptr<const NSURLCredential>* credential)>;
    using TaskDidSendBodyDataBlock = std::function<void(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpectedToSend)>;
    using TaskDidCompleteBlock = std::function<void(const std::shared_ptr<NSURLSession>& session,
                                                    const std::shared_ptr<NSURLSessionTask>& task,
                                                    const std::optional<NSError>& error)>;
    using DataTaskDidReceiveResponseBlock = std::function<NSURLSessionResponseDisposition(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask,
        const std::shared_ptr<const NSURLResponse>& response)>;
    using DataTaskDidBecomeDownloadTaskBlock =
        std::function<void(const std::shared_ptr<NSURLSession>& session,
                           const std::shared_ptr<NSURLSessionDataTask>& dataTask,
                           const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask)>;
    using DataTaskDidReceiveDataBlock = std::function<void(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask, const Data& data)>;
    using DataTaskWillCacheResponseBlock = std::function<std::shared_ptr<const NSCachedURLResponse>(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask,
        const std::shared_ptr<const NSCachedURLResponse>& proposedResponse)>;
    using DownloadTaskDidFinishDownloadingBlock = std::function<std::optional<NSURL>(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask, const NSURL& location)>;
    using DownloadTaskDidWriteDataBlock = std::function<void(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask, int64_t bytesWritten,
        int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite)>;
    using DownloadTaskDidResumeBlock =
        std::function<void(const std::shared_ptr<NSURLSession>& session,
                           const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
                           int64_t fileOffset, int64_t expectedTotalBytes)>;

    static bool supportsSecureCoding() { return true; }
    // A manager on a session made from the configuration (nullptr: the default one).
    static std::shared_ptr<HNURLSessionManager> initWithSessionConfiguration(
        std::shared_ptr<NSURLSessionConfiguration> configuration = nullptr);
    ~HNURLSessionManager() override;

    // ---- configuration ----
    const std::shared_ptr<NSURLSession>& session() const { return session_; }
    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }
    // The configuration the session was made from.
    const std::shared_ptr<NSURLSessionConfiguration>& sessionConfiguration() const {
        return sessionConfiguration_;
    }
    std::shared_ptr<HNURLResponseSerialization> responseSerializer() const;
    void setResponseSerializer(std::shared_ptr<HNURLResponseSerialization> serializer);
    std::shared_ptr<HNSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<HNSecurityPolicy> policy);
    // Held for the owner; never started or consulted here.
    std::shared_ptr<HNNetworkReachabilityManager> reachabilityManager() const;
    void setReachabilityManager(std::shared_ptr<HNNetworkReachabilityManager> manager);
    std::shared_ptr<DispatchQueue> completionQueue() const;
    void setCompletionQueue(std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<DispatchGroup> completionGroup() const;
    void setCompletionGroup(std::shared_ptr<DispatchGroup> group);
    bool attemptsToRecreateUploadTasksForBackgroundSessions() const;
    void setAttemptsToRecreateUploadTasksForBackgroundSessions(bool attempts);
    // The manager's address as "%p" gives it: the description of every adopted task.
    std::string taskDescriptionForSessionTasks() const;

    // ---- tasks (each returned suspended, or nullptr when the session made none) ----
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithRequest(const NSURLRequest& request,
                                                              CompletionHandler completionHandler);
    // The body comes from the file. On a background session the task is asked for again
    // (up to 3 more times) when attemptsToRecreateUploadTasksForBackgroundSessions is set.
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(
        const NSURLRequest& request, const NSURL& fromFile, std::shared_ptr<NSProgress>* progress,
        CompletionHandler completionHandler);
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithRequest(
        const NSURLRequest& request, const Data& fromData, std::shared_ptr<NSProgress>* progress,
        CompletionHandler completionHandler);
    std::shared_ptr<NSURLSessionUploadTask> uploadTaskWithStreamedRequest(
        const NSURLRequest& request, std::shared_ptr<NSProgress>* progress,
        CompletionHandler completionHandler);
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithRequest(
        const NSURLRequest& request, std::shared_ptr<NSProgress>* progress,
        DestinationBlock destination, CompletionHandler completionHandler);
    std::shared_ptr<NSURLSessionDownloadTask> downloadTaskWithResumeData(
        const Data& resumeData, std::shared_ptr<NSProgress>* progress, DestinationBlock destination,
        CompletionHandler completionHandler);

    // The task delegate's one progress object, or nullptr for a task without one.
    std::shared_ptr<NSProgress> uploadProgressForTask(const NSURLSessionTask& task) const;
    std::shared_ptr<NSProgress> downloadProgressForTask(const NSURLSessionTask& task) const;

    // The session's tasks not yet completed ("tasks": data, then upload, then download).
    // Waits for the session's answer: never call on operationQueue().
    std::vector<std::shared_ptr<NSURLSessionTask>> tasks() const;
    std::vector<std::shared_ptr<NSURLSessionTask>> dataTasks() const;
    std::vector<std::shared_ptr<NSURLSessionTask>> uploadTasks() const;
    std::vector<std::shared_ptr<NSURLSessionTask>> downloadTasks() const;
    // Any other key path gives nullopt.
    std::optional<std::vector<std::shared_ptr<NSURLSessionTask>>> tasksForKeyPath(
        std::string_view keyPath) const;

    // On the main queue: invalidateAndCancel (cancelPendingTasks) or
    // finishTasksAndInvalidate.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);

    // ---- blocks (stored as copies; nullptr removes) ----
    void setSessionDidBecomeInvalidBlock(SessionDidBecomeInvalidBlock block);
    void setSessionDidReceiveAuthenticationChallengeBlock(
        SessionDidReceiveAuthenticationChallengeBlock block);
    void setDidFinishEventsForBackgroundURLSessionBlock(
        DidFinishEventsForBackgroundURLSessionBlock block);
    void setTaskNeedNewBodyStreamBlock(TaskNeedNewBodyStreamBlock block);
    void setTaskWillPerformHTTPRedirectionBlock(TaskWillPerformHTTPRedirectionBlock block);
    void setTaskDidReceiveAuthenticationChallengeBlock(
        TaskDidReceiveAuthenticationChallengeBlock block);
    void setTaskDidSendBodyDataBlock(TaskDidSendBodyDataBlock block);
    void setTaskDidCompleteBlock(TaskDidCompleteBlock block);
    void setDataTaskDidReceiveResponseBlock(DataTaskDidReceiveResponseBlock block);
    void setDataTaskDidBecomeDownloadTaskBlock(DataTaskDidBecomeDownloadTaskBlock block);
    void setDataTaskDidReceiveDataBlock(DataTaskDidReceiveDataBlock block);
    void setDataTaskWillCacheResponseBlock(DataTaskWillCacheResponseBlock block);
    void setDownloadTaskDidFinishDownloadingBlock(DownloadTaskDidFinishDownloadingBlock block);
    void setDownloadTaskDidWriteDataBlock(DownloadTaskDidWriteDataBlock block);
    void setDownloadTaskDidResumeBlock(DownloadTaskDidResumeBlock block);

    // ---- the task delegate table (under the lock) ----
    std::shared_ptr<HNURLSessionManagerTaskDelegate> delegateForTask(
        const NSURLSessionTask& task) const;
    void setDelegate(std::shared_ptr<HNURLSessionManagerTaskDelegate> delegate,
                     const NSURLSessionTask& task);
    void removeDelegateForTask(const NSURLSessionTask& task);
    void removeAllDelegates();
    // Adoption: a task delegate for the task, the task's description rewritten.
    void addDelegateForDataTask(const std::shared_ptr<NSURLSessionDataTask>& task,
                                CompletionHandler completionHandler);
    void addDelegateForUploadTask(const std::shared_ptr<NSURLSessionUploadTask>& task,
                                  std::shared_ptr<NSProgress>* progress,
                                  CompletionHandler completionHandler);
    void addDelegateForDownloadTask(const std::shared_ptr<NSURLSessionDownloadTask>& task,
                                    std::shared_ptr<NSProgress>* progress,
                                    DestinationBlock destination,
                                    CompletionHandler completionHandler);

    // ---- session call-backs (the delegate queue) ----
    void URLSessionDidBecomeInvalidWithError(const std::shared_ptr<NSURLSession>& session,
                                             const std::optional<NSError>& error) override;
    void URLSessionDidReceiveChallenge(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
        ChallengeCompletion completion) override;
    void URLSessionDidFinishEventsForBackgroundURLSession(
        const std::shared_ptr<NSURLSession>& session) override;
    void URLSessionTaskWillPerformHTTPRedirection(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        const std::shared_ptr<const NSHTTPURLResponse>& response, const NSURLRequest& request,
        std::function<void(std::optional<NSURLRequest>)> completion) override;
    void URLSessionTaskDidReceiveChallenge(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
        ChallengeCompletion completion) override;
    void URLSessionTaskNeedNewBodyStream(
        const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
        std::function<void(std::shared_ptr<NSInputStream>)> completion) override;
    void URLSessionTaskDidSendBodyData(const std::shared_ptr<NSURLSession>& session,
                                       const std::shared_ptr<NSURLSessionTask>& task,
                                       int64_t bytesSent, int64_t totalBytesSent,
                                       int64_t totalBytesExpectedToSend) override;
    void URLSessionTaskDidCompleteWithError(const std::shared_ptr<NSURLSession>& session,
                                            const std::shared_ptr<NSURLSessionTask>& task,
                                            const std::optional<NSError>& error) override;
    void URLSessionDataTaskDidReceiveResponse(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask,
        const std::shared_ptr<const NSURLResponse>& response,
        std::function<void(NSURLSessionResponseDisposition)> completion) override;
    void URLSessionDataTaskDidBecomeDownloadTask(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask,
        const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask) override;
    void URLSessionDataTaskDidReceiveData(const std::shared_ptr<NSURLSession>& session,
                                          const std::shared_ptr<NSURLSessionDataTask>& dataTask,
                                          const Data& data) override;
    // What a reply cache should keep: the block's answer, else the proposal. The
    // platform's session keeps no reply cache and does not ask; callers that keep one
    // may.
    void URLSessionDataTaskWillCacheResponse(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDataTask>& dataTask,
        const std::shared_ptr<const NSCachedURLResponse>& proposedResponse,
        std::function<void(std::shared_ptr<const NSCachedURLResponse>)> completion);
    void URLSessionDownloadTaskDidFinishDownloadingToURL(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
        const NSURL& location) override;
    void URLSessionDownloadTaskDidWriteData(const std::shared_ptr<NSURLSession>& session,
                                            const std::shared_ptr<NSURLSessionDownloadTask>& task,
                                            int64_t bytesWritten, int64_t totalBytesWritten,
                                            int64_t totalBytesExpectedToWrite) override;
    void URLSessionDownloadTaskDidResumeAtOffset(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLSessionDownloadTask>& task, int64_t fileOffset,
        int64_t expectedTotalBytes) override;

    // ---- archiving and copying ----
    std::string classForKeyedArchiver() const override { return "HNURLSessionManager"; }
    // "sessionConfiguration": the session's configuration.
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // Makes the session from the archived configuration (default when absent).
    bool initWithCoder(NSKeyedUnarchiver& coder) override;
    // A new manager of this class for the session's configuration; serializer, policy,
    // queues and blocks are not carried over.
    virtual std::shared_ptr<HNURLSessionManager> copy() const;
    // "<HNURLSessionManager: 0x..., session: 0x..., operationQueue: 0x...>"
    virtual std::string description() const;

    // Moves the finished download to the destination, posting the file-move error
    // notification when that fails. Answers whether it moved.
    static bool moveDownload(const NSURL& location, const NSURL& destination,
                             const std::shared_ptr<NSURLSessionDownloadTask>& task);
    // The processing queue and the shared completion group every manager uses.
    static std::shared_ptr<DispatchQueue> processingQueue();
    static std::shared_ptr<DispatchGroup> sharedCompletionGroup();

protected:
    HNURLSessionManager() = default;
    // The initializer's steps: the session, the defaults, adoption of the session's
    // existing tasks, and the resume and suspend observers.
    void setUpWithSessionConfiguration(std::shared_ptr<NSURLSessionConfiguration> configuration);
    // A fresh manager of this object's class, not yet set up.
    virtual std::shared_ptr<HNURLSessionManager> makeManager() const;

private:
    friend class HNURLSessionManagerTaskDelegate;
    template <class Block>
    Block block(const Block HNURLSessionManager::*member) const;
    // The task delegates the three adoptions register (the task's description rewritten).
    std::shared_ptr<HNURLSessionManagerTaskDelegate> dataTaskDelegate(
        const std::shared_ptr<NSURLSessionDataTask>& task, CompletionHandler completionHandler);
    std::shared_ptr<HNURLSessionManagerTaskDelegate> uploadTaskDelegate(
        const std::shared_ptr<NSURLSessionUploadTask>& task, std::shared_ptr<NSProgress>* progress,
        CompletionHandler completionHandler);
    std::shared_ptr<HNURLSessionManagerTaskDelegate> downloadTaskDelegate(
        const std::shared_ptr<NSURLSessionDownloadTask>& task,
        std::shared_ptr<NSProgress>* progress, DestinationBlock destination,
        CompletionHandler completionHandler);
    // Registers the delegate of a task the session already had, unless the task has
    // one: a task made by the caller meanwhile keeps its own.
    void adopt(std::shared_ptr<HNURLSessionManagerTaskDelegate> delegate,
               const NSURLSessionTask& task);
    void taskDidResume(const NSNotification& notification);
    void taskDidSuspend(const NSNotification& notification);
    // The challenge answer shared by the session and task levels.
    NSURLSessionAuthChallengeDisposition judgeServerTrust(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
        std::shared_ptr<const NSURLCredential>* credential, bool taskLevel) const;

    std::shared_ptr<NSURLSessionConfiguration> sessionConfiguration_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    std::shared_ptr<NSURLSession> session_;

    mutable std::mutex settingsMutex_;  // guards the settings and blocks below
    std::shared_ptr<HNURLResponseSerialization> responseSerializer_;
    std::shared_ptr<HNSecurityPolicy> securityPolicy_;
    std::shared_ptr<HNNetworkReachabilityManager> reachabilityManager_;
    std::shared_ptr<DispatchQueue> completionQueue_;
    std::shared_ptr<DispatchGroup> completionGroup_;
    bool attemptsToRecreateUploadTasks_ = false;

    SessionDidBecomeInvalidBlock sessionDidBecomeInvalid_;
    SessionDidReceiveAuthenticationChallengeBlock sessionDidReceiveAuthenticationChallenge_;
    DidFinishEventsForBackgroundURLSessionBlock didFinishEventsForBackgroundURLSession_;
    TaskNeedNewBodyStreamBlock taskNeedNewBodyStream_;
    TaskWillPerformHTTPRedirectionBlock taskWillPerformHTTPRedirection_;
    TaskDidReceiveAuthenticationChallengeBlock taskDidReceiveAuthenticationChallenge_;
    TaskDidSendBodyDataBlock taskDidSendBodyData_;
    TaskDidCompleteBlock taskDidComplete_;
    DataTaskDidReceiveResponseBlock dataTaskDidReceiveResponse_;
    DataTaskDidBecomeDownloadTaskBlock dataTaskDidBecomeDownloadTask_;
    DataTaskDidReceiveDataBlock dataTaskDidReceiveData_;
    DataTaskWillCacheResponseBlock dataTaskWillCacheResponse_;
    DownloadTaskDidFinishDownloadingBlock downloadTaskDidFinishDownloading_;
    DownloadTaskDidWriteDataBlock downloadTaskDidWriteData_;
    DownloadTaskDidResumeBlock downloadTaskDidResume_;

    // "com.vesknet.networking.session.manager.lock": the delegate table only; no
    // block or call-back runs while it is held.
    mutable NSLock lock_;
    std::map<uint64_t, std::shared_ptr<HNURLSessionManagerTaskDelegate>> taskDelegates_;

    static const bool registeredForArchiving_;
};
