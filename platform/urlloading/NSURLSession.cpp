/*
 * Gives the delegate's default answers and implements the session object that makes tasks, holds
 * them until they complete and runs their work on the delegate queue. A factory builds a task,
 * fills in its handler and its source of data, and hands it to adopt(), which enters it in tasks_
 * or refuses it after invalidation. From then on the task's work comes in through schedule() and
 * its end through taskDidComplete(). One mutex guards the session's mutable state; it is released
 * before a task is drained or cancelled or a handler runs, since these may call back into the
 * session.
 */
#include "platform/urlloading/NSURLSession.h"

#include <sys/stat.h>

#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/detail/DownloadResumeData.h"

// How sessions run their tasks.
//  (1) The loader thread only fills a task's inbox and asks the session to
//      schedule the task. The session drains scheduled tasks on its delegate queue,
//      one drain operation at a time, so delegate calls never overlap even on a
//      concurrent queue.
//  (2) A task drains its posted actions first (answers of the delegate, cancel),
//      then, unless it is suspended or waits for an answer (waiting_), the events
//      of its current exchange.
//  (3) complete() is the only way to the end; it runs once, on the delegate queue,
//      and tells the session, which forgets the task and may finish invalidating.
// The tasks' side of these (NSURLSessionTask.cpp) cites them by number.

// Default delegate behaviour: what the platform does when the method is missing.

void NSURLSessionDelegate::URLSessionDidBecomeInvalidWithError(const std::shared_ptr<NSURLSession>&,
                                                               const std::optional<NSError>&) {}

void NSURLSessionDelegate::URLSessionDidReceiveChallenge(
    const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLAuthenticationChallenge>&,
    ChallengeCompletion completion) {
    // The default must answer as well, because the task waits until completion is called. Default
    // handling takes no credential, hence the nullptr.
    completion(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
}

void NSURLSessionDelegate::URLSessionDidFinishEventsForBackgroundURLSession(
    const std::shared_ptr<NSURLSession>&) {}

void NSURLSessionDelegate::URLSessionTaskWillPerformHTTPRedirection(
    const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>&,
    const std::shared_ptr<const NSHTTPURLResponse>&, const NSURLRequest& request,
    std::function<void(std::optional<NSURLRequest>)> completion) {
    completion(request);
}

void NSURLSessionDelegate::URLSessionTaskDidReceiveChallenge(
    const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>&,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
    ChallengeCompletion completion) {
    // This is a virtual call, so a delegate that overrides only the session-level method gets the
    // task-level challenges there too. The duty to call completion passes to that method.
    URLSessionDidReceiveChallenge(session, challenge, std::move(completion));
}

void NSURLSessionDelegate::URLSessionTaskNeedNewBodyStream(
    const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>& task,
    std::function<void(std::shared_ptr<NSInputStream>)> completion) {
    // The first sending may already have consumed the original stream, so a copy is handed out. A
    // request without a stream is answered with nullptr.
    const auto& stream = task->originalRequest().HTTPBodyStream();
    completion(stream ? stream->copy() : nullptr);
}

void NSURLSessionDelegate::URLSessionDataTaskDidReceiveResponse(
    const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDataTask>&,
    const std::shared_ptr<const NSURLResponse>&,
    std::function<void(NSURLSessionResponseDisposition)> completion) {
    completion(NSURLSessionResponseAllow);
}

// Sessions.

NSURLSession::NSURLSession(std::shared_ptr<NSURLSessionConfiguration> configuration,
                           std::weak_ptr<NSURLSessionDelegate> delegate,
                           std::shared_ptr<NSOperationQueue> delegateQueue)
    : configuration_(configuration ? configuration->copy()
                                   : NSURLSessionConfiguration::defaultSessionConfiguration()),
      delegateQueue_(std::move(delegateQueue)),
      delegate_(std::move(delegate)) {}

NSURLSession::~NSURLSession() = default;

std::shared_ptr<NSURLSession> NSURLSession::sharedSession() {
    // The pointer is allocated on the first call and never freed, so the shared session outlasts
    // static destruction and code running at exit can still reach it.
    static auto* shared = new std::shared_ptr<NSURLSession>(
        sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration()));
    return *shared;
}

std::shared_ptr<NSURLSession> NSURLSession::sessionWithConfiguration(
    std::shared_ptr<NSURLSessionConfiguration> configuration) {
    return sessionWithConfiguration(std::move(configuration), {}, nullptr);
}

std::shared_ptr<NSURLSession> NSURLSession::sessionWithConfiguration(
    std::shared_ptr<NSURLSessionConfiguration> configuration,
    std::weak_ptr<NSURLSessionDelegate> delegate, std::shared_ptr<NSOperationQueue> delegateQueue) {
    // Without a queue from the caller the session makes one limited to a single operation at a
    // time, which makes it serial. A queue that was passed in keeps its own settings.
    if (!delegateQueue) {
        delegateQueue = NSOperationQueue::create();
        delegateQueue->setMaxConcurrentOperationCount(1);
        delegateQueue->setName("NSURLSession delegate queue");
    }
    // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the
    // session, because schedule() and the task factories call shared_from_this().
    return std::shared_ptr<NSURLSession>(
        new NSURLSession(std::move(configuration), std::move(delegate), std::move(delegateQueue)));
}

// The lock is needed because becomeInvalidIfDone() may reset delegate_ on another thread. Returns
// nullptr if no delegate was given, if it has been destroyed, or once the session is invalid.
std::shared_ptr<NSURLSessionDelegate> NSURLSession::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

std::string NSURLSession::sessionDescription() const {
    std::lock_guard lock(mutex_);
    return description_;
}

void NSURLSession::setSessionDescription(std::string description) {
    std::lock_guard lock(mutex_);
    description_ = std::move(description);
}

// Identifiers start at 1 and are unique within one session, not between sessions. They are the
// keys of tasks_, so a repeated one would replace a live task.
uint64_t NSURLSession::nextIdentifier() {
    std::lock_guard lock(mutex_);
    return ++lastIdentifier_;
}

// The test of invalidating_ and the insertion share one lock, so no task can enter after
// becomeInvalidIfDone() has found tasks_ empty. A task counts as open from here on, even if it is
// never resumed, and holds up invalidation until it completes.
template <class T>
std::shared_ptr<T> NSURLSession::adopt(std::shared_ptr<T> task) {
    std::lock_guard lock(mutex_);
    if (invalidating_) return nullptr;
    tasks_[task->taskIdentifier()] = task;
    return task;
}

std::shared_ptr<NSURLSessionDataTask> NSURLSession::dataTaskWithRequest(
    const NSURLRequest& request, DataHandler completionHandler) {
    auto task = std::shared_ptr<NSURLSessionDataTask>(new NSURLSessionDataTask(
        NSURLSessionTask::Kind::Data, shared_from_this(), nextIdentifier(), request));
    // Set before adopt(), because from then on other threads can reach the task, for instance
    // through invalidateAndCancel().
    task->dataHandler_ = std::move(completionHandler);
    return adopt(task);
}

std::shared_ptr<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(const NSURL& url,
                                                                    DataHandler completionHandler) {
    return dataTaskWithRequest(NSURLRequest(url), std::move(completionHandler));
}

std::shared_ptr<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequest(
    const NSURLRequest& request, const NSURL& fromFile, DataHandler completionHandler) {
    auto task = std::shared_ptr<NSURLSessionUploadTask>(new NSURLSessionUploadTask(
        NSURLSessionTask::Kind::Upload, shared_from_this(), nextIdentifier(), request));
    // Only the path is kept and nothing is opened here, so a missing file does not make this call
    // fail.
    task->uploadPath_ = fromFile.path();
    task->dataHandler_ = std::move(completionHandler);
    return adopt(task);
}

std::shared_ptr<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequest(
    const NSURLRequest& request, const Data& fromData, DataHandler completionHandler) {
    auto task = std::shared_ptr<NSURLSessionUploadTask>(new NSURLSessionUploadTask(
        NSURLSessionTask::Kind::Upload, shared_from_this(), nextIdentifier(), request));
    task->uploadData_ = fromData;
    // The size is known at once: 2048 bytes of data give an expected total of 2048.
    task->expectedToSend_ = static_cast<int64_t>(fromData.length());
    task->dataHandler_ = std::move(completionHandler);
    return adopt(task);
}

std::shared_ptr<NSURLSessionUploadTask> NSURLSession::uploadTaskWithStreamedRequest(
    const NSURLRequest& request) {
    auto task = std::shared_ptr<NSURLSessionUploadTask>(new NSURLSessionUploadTask(
        NSURLSessionTask::Kind::Upload, shared_from_this(), nextIdentifier(), request));
    task->uploadStream_ = request.HTTPBodyStream();
    // A stream does not tell its length, so the expected total comes from the header, if there is
    // one. Without it expectedToSend_ keeps its initial value.
    if (auto length = request.valueForHTTPHeaderField("Content-Length"))
        task->expectedToSend_ = NSString::longLongValue(*length);
    return adopt(task);
}

std::shared_ptr<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequest(
    const NSURLRequest& request, DownloadHandler completionHandler) {
    auto task = std::shared_ptr<NSURLSessionDownloadTask>(new NSURLSessionDownloadTask(
        NSURLSessionTask::Kind::Download, shared_from_this(), nextIdentifier(), request));
    task->downloadHandler_ = std::move(completionHandler);
    return adopt(task);
}

// Bad resume data still yields a task, so that the failure is reported by the task and not by this
// call. A nullptr result means, as in the other factories, that the session is invalidated.
std::shared_ptr<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithResumeData(
    const Data& resumeData, DownloadHandler completionHandler) {
    std::optional<Value> plist = NSPropertyListSerialization::propertyListWithData(resumeData);
    std::optional<NSURL> url;
    std::string path, validator;
    int64_t offset = 0;
    if (plist && plist->isDictionary()) {
        url = NSURL::URLWithString((*plist)[kResumeURL].stringValue());
        path = (*plist)[kResumeFile].stringValue();
        validator = (*plist)[kResumeValidator].stringValue();
        offset = (*plist)[kResumeBytes].integerValue();
    }
    // With an offset of 4096, stat() must find a regular file of exactly 4096 bytes; 4095 or 4097
    // makes the data unusable. The prefix test alone would also accept a path that climbs out
    // again through "/../", so that is refused. The tests short-circuit, so stat() runs only on a
    // path that passed them. An empty validator is refused because If-Range needs one.
    struct stat info {};
    // The file must be one of ours and hold exactly the bytes the data counts.
    const bool usable = url && offset > 0 && !validator.empty() &&
                        path.rfind(NSTemporaryDirectory() + kDownloadFilePrefix, 0) == 0 &&
                        path.find("/../") == std::string::npos &&
                        ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                        info.st_size == offset;
    NSMutableURLRequest request(url);
    if (usable) {
        // Byte positions count from 0, so with 4096 bytes on disk "bytes=4096-" asks for the first
        // byte not yet held. If-Range asks for that rest only if the resource still matches the
        // validator, and for the whole body otherwise; without it, old and new bytes could be
        // joined.
        request.setValue("bytes=" + std::to_string(offset) + "-", "Range");
        request.setValue(validator, "If-Range");
    }
    auto task = std::shared_ptr<NSURLSessionDownloadTask>(new NSURLSessionDownloadTask(
        NSURLSessionTask::Kind::Download, shared_from_this(), nextIdentifier(), request));
    task->downloadHandler_ = std::move(completionHandler);
    if (usable) {
        // These three go together: the offset equals both the length of the file and the start of
        // the requested range.
        task->downloadPath_ = path;
        task->resumeOffset_ = offset;
        task->resumeValidator_ = validator;
    } else {
        task->badResumeData_ = true;  // begin() fails the task
    }
    return adopt(task);
}

void NSURLSession::getTasksWithCompletionHandler(
    std::function<void(std::vector<std::shared_ptr<NSURLSessionDataTask>>,
                       std::vector<std::shared_ptr<NSURLSessionUploadTask>>,
                       std::vector<std::shared_ptr<NSURLSessionDownloadTask>>)>
        completionHandler) {
    // The lists are built when the operation runs, not at the call, so tasks that complete in
    // between are left out. Holding self keeps the session alive until then.
    auto self = shared_from_this();
    onDelegateQueue([self, completionHandler] {
        std::vector<std::shared_ptr<NSURLSessionDataTask>> data;
        std::vector<std::shared_ptr<NSURLSessionUploadTask>> upload;
        std::vector<std::shared_ptr<NSURLSessionDownloadTask>> download;
        {
            // The lock covers only the copying, so the handler can call session methods that take
            // the same mutex.
            std::lock_guard lock(self->mutex_);
            for (const auto& [id, task] : self->tasks_) {
                // Upload is tested before data because on the platform an upload task is also a
                // data task, and the data cast would claim it.
                if (auto u = std::dynamic_pointer_cast<NSURLSessionUploadTask>(task))
                    upload.push_back(u);
                else if (auto d = std::dynamic_pointer_cast<NSURLSessionDataTask>(task))
                    data.push_back(d);
                else if (auto l = std::dynamic_pointer_cast<NSURLSessionDownloadTask>(task))
                    download.push_back(l);
            }
        }
        completionHandler(std::move(data), std::move(upload), std::move(download));
    });
}

void NSURLSession::finishTasksAndInvalidate() {
    {
        std::lock_guard lock(mutex_);
        // With the flag set adopt() refuses new tasks, so tasks_ can only shrink and the check
        // below may take the lock anew.
        invalidating_ = true;
    }
    becomeInvalidIfDone();
}

void NSURLSession::invalidateAndCancel() {
    std::vector<std::shared_ptr<NSURLSessionTask>> running;
    {
        std::lock_guard lock(mutex_);
        invalidating_ = true;
        // Cancelling works on a copy, as a completing task erases itself from tasks_ and would
        // disturb a loop over the map. The copies also keep the tasks alive meanwhile.
        for (const auto& [id, task] : tasks_) running.push_back(task);
    }
    for (const auto& task : running) task->cancel();
    // Needed for a session without open tasks; otherwise the last taskDidComplete() ends it.
    becomeInvalidIfDone();
}

void NSURLSession::onDelegateQueue(std::function<void()> block) {
    delegateQueue_->addOperationWithBlock(std::move(block));
}

void NSURLSession::schedule(const std::shared_ptr<NSURLSessionTask>& task) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(task);
        // A running drain will find the new entry itself. If B is scheduled while A is being
        // drained, B only joins ready_ and the same operation takes it next.
        if (draining_) return;
        draining_ = true;
    }
    auto self = shared_from_this();
    onDelegateQueue([self] { self->drain(); });
}

void NSURLSession::drain() {
    for (;;) {
        std::shared_ptr<NSURLSessionTask> task;
        {
            std::lock_guard lock(mutex_);
            if (ready_.empty()) {
                // Cleared under the same lock that found ready_ empty. Were the lock released in
                // between, a task could be added while draining_ was still true and nobody would
                // drain it.
                draining_ = false;
                return;
            }
            // The entry is weak, so a task that has been destroyed gives nullptr and is skipped.
            task = ready_.front().lock();
            ready_.erase(ready_.begin());
        }
        if (task) task->drain();
    }
}

void NSURLSession::taskDidComplete(const NSURLSessionTask& task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.erase(task.taskIdentifier());
    }
    becomeInvalidIfDone();
}

void NSURLSession::becomeInvalidIfDone() {
    std::shared_ptr<NSURLSessionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // Both invalidation methods and each completing task come here, perhaps at the same time;
        // invalid_ lets only one of them past.
        if (!invalidating_ || invalid_ || !tasks_.empty()) return;
        invalid_ = true;
        // The strong reference is taken before the weak one is reset, and the queued block holds
        // it, so the delegate lives until it has had this last call.
        delegate = delegate_.lock();
        delegate_.reset();
    }
    if (!delegate) return;
    auto self = shared_from_this();
    onDelegateQueue(
        [self, delegate] { delegate->URLSessionDidBecomeInvalidWithError(self, std::nullopt); });
}
