/*
 * Wraps one URL session: it makes data, upload and download tasks, follows each to its end and
 * hands the decoded result to a completion handler and to notification observers. The session's
 * call-backs arrive on a one-at-a-time queue, find the task's delegate in a table, pass the event
 * to it and then, in the usual case, to the manager-wide block the caller has set. The delegate
 * gathers progress, body and download location, and on completion schedules decoding and the
 * handler. Setup has to run on a manager already owned by a shared_ptr, before anything that uses
 * the session.
 */
#include "net/HNURLSessionManager.h"

#include <charconv>

#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/urlloading/NSURLCredential.h"
#include "platform/urlloading/NSURLProtectionSpace.h"

// How a manager follows its tasks.
//  (1) Every task the manager makes or adopts has one task delegate in the table, under
//      the task's identifier, from adoption until the task completes (or turns into a
//      download task, which takes the delegate over, or the session becomes invalid).
//  (2) The table is touched only under lock_, and no block, call-back or notification
//      runs while lock_ or settingsMutex_ is held: blocks are copied out first.
//  (3) Resume and suspend of every task in the process reach the manager through the
//      platform's task-state hook as the low-level notifications; a manager turns those
//      about tasks carrying its own description into its own notifications, on the main
//      queue.
//  (4) A finished body is decoded on the processing queue, never on the delegate queue;
//      the completion handler then runs on the completion queue inside the completion
//      group, and the complete notification follows on the main queue.

namespace {

// Posts from a block queued on the main queue, even when called on the main thread, so the
// caller's own work goes on before observers run. The task travels in the block and so stays alive
// until its observers have seen it.
void postOnMain(std::string name, std::shared_ptr<NSURLSessionTask> task,
                NSNotification::UserInfo userInfo = {}) {
    DispatchQueue::main()->async(
        [name = std::move(name), task = std::move(task), userInfo = std::move(userInfo)]() mutable {
            NSNotificationCenter::defaultCenter()->postNotificationName(
                std::move(name), NotificationObject(task), std::move(userInfo));
        });
}

// Installed once for the process: resume and suspend of any task become notifications.
const bool kStateInterceptionInstalled = [] {
    // The observer gets the state from before the call, which lets it report changes only:
    // resuming a task that is already running, or suspending one already suspended, posts nothing.
    NSURLSessionTask::addStateObserver([](const std::shared_ptr<NSURLSessionTask>& task,
                                          NSURLSessionTask::StateCall call,
                                          NSURLSessionTaskState stateBefore) {
        const char* name = nullptr;
        if (call == NSURLSessionTask::StateCall::Resume &&
            stateBefore != NSURLSessionTaskStateRunning)
            name = HNNSURLSessionTaskDidResumeNotification;
        if (call == NSURLSessionTask::StateCall::Suspend &&
            stateBefore != NSURLSessionTaskStateSuspended)
            name = HNNSURLSessionTaskDidSuspendNotification;
        // Posted directly, on whichever thread made the resume or suspend call. Managers receive
        // it there too and move their own notification to the main queue.
        if (name)
            NSNotificationCenter::defaultCenter()->postNotificationName(name,
                                                                        NotificationObject(task));
    });
    return true;
}();

// One serial queue for the whole process, shared by every manager in it. Because it runs only the
// short creation calls below, waiting on it with sync cannot meet a block that waits for the same
// queue.
std::shared_ptr<DispatchQueue> creationQueue() {
    // The pointer is on the heap and is not deleted, so the queue remains usable while other
    // static objects are destroyed at exit. The same pattern serves the processing queue and the
    // shared completion group.
    static auto* queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::create("com.vesknet.networking.session.manager.creation"));
    return *queue;
}

// The request's "Content-Length" as a number, if it has a readable one.
std::optional<int64_t> contentLength(const NSURLRequest& request) {
    std::optional<std::string> text = request.valueForHTTPHeaderField("Content-Length");
    if (!text) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The number has to fill the whole text: "2048" gives 2048, while "2048 bytes", an empty text,
    // a leading space or a value too large for int64_t gives none.
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Extra tries after the first failed one, so a background upload from a file makes at most four
// creation calls.
constexpr int kUploadTaskRecreationAttempts = 3;

}  // namespace

// ---- the task delegate ----

void HNURLSessionManagerTaskDelegate::didSendBodyData(int64_t totalBytesSent,
                                                      int64_t totalBytesExpectedToSend) {
    // Both numbers are running totals, not increments. Setting them outright means a skipped or
    // repeated report cannot make the progress drift.
    progress->setTotalUnitCount(totalBytesExpectedToSend);
    progress->setCompletedUnitCount(totalBytesSent);
}

void HNURLSessionManagerTaskDelegate::didWriteData(int64_t totalBytesWritten,
                                                   int64_t totalBytesExpectedToWrite) {
    progress->setTotalUnitCount(totalBytesExpectedToWrite);
    progress->setCompletedUnitCount(totalBytesWritten);
}

void HNURLSessionManagerTaskDelegate::didResumeAtOffset(int64_t fileOffset,
                                                        int64_t expectedTotalBytes) {
    // A download resumed at byte 300 of 1000 shows 300 of 1000 at once, before any new byte has
    // been written.
    progress->setTotalUnitCount(expectedTotalBytes);
    progress->setCompletedUnitCount(fileOffset);
}

void HNURLSessionManagerTaskDelegate::didFinishDownloading(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDownloadTask>& task, const NSURL& location) {
    // Clearing first matters when no destination is given: completion then finds no file URL and
    // reports the body instead of a path.
    downloadFileURL.reset();
    if (!downloadTaskDidFinishDownloading) return;
    downloadFileURL = downloadTaskDidFinishDownloading(session, task, location);
    // The move is made inside the call-back because the session keeps its temporary file only
    // until that call-back returns. The chosen URL is stored in the member first, as completion
    // reads it from there.
    if (downloadFileURL) HNURLSessionManager::moveDownload(location, *downloadFileURL, task);
}

// Ends the task's story in two ways. A transport error skips decoding and goes straight to the
// handler; otherwise the body goes to the processing queue and from there to the handler.
// Everything the queued blocks need is copied out of the delegate first, since the manager drops
// the delegate from its table as soon as this returns.
void HNURLSessionManagerTaskDelegate::didCompleteWithError(
    const std::shared_ptr<NSURLSessionTask>& task, const std::optional<NSError>& error) {
    std::shared_ptr<HNURLSessionManager> owner = manager.lock();  // held until decoded
    // Settings are read now, at completion, so a serializer or queue changed while the task was
    // running applies to it. With the manager gone there is no serializer, and the main queue and
    // shared group stand in.
    std::shared_ptr<HNURLResponseSerialization> serializer =
        owner ? owner->responseSerializer() : nullptr;
    std::shared_ptr<DispatchQueue> queue = owner ? owner->completionQueue() : nullptr;
    if (!queue) queue = DispatchQueue::main();
    std::shared_ptr<DispatchGroup> group = owner ? owner->completionGroup() : nullptr;
    if (!group) group = HNURLSessionManager::sharedCompletionGroup();

    NSNotification::UserInfo userInfo;
    userInfo[HNNetworkingTaskDidCompleteResponseSerializerKey] = serializer;
    // A known file URL decides what observers get: the path for a download that was given a
    // destination, the raw body for everything else.
    const std::optional<NSURL> fileURL = downloadFileURL;
    const Data body = mutableData;  // one copy for the dictionary and the serializer
    if (fileURL)
        userInfo[HNNetworkingTaskDidCompleteAssetPathKey] = *fileURL;
    else
        userInfo[HNNetworkingTaskDidCompleteResponseDataKey] = body;

    CompletionHandler handler = completionHandler;
    if (error) {
        userInfo[HNNetworkingTaskDidCompleteErrorKey] = *error;
        // The handler runs inside the group, so a caller waiting on the group waits for it. The
        // notification is only queued there, from the same block and after the handler, so it
        // reaches observers later than the handler's return.
        group->async(queue, [handler, task, error, userInfo = std::move(userInfo)] {
            if (handler) handler(task->response(), HNResponseObject(), error);
            postOnMain(HNNetworkingTaskDidCompleteNotification, task, userInfo);
        });
        return;
    }
    HNURLSessionManager::processingQueue()->async([owner, serializer, queue, group, handler, task,
                                                   fileURL, body,
                                                   userInfo = std::move(userInfo)]() mutable {
        // Runs on the concurrent processing queue, where several bodies may be decoded at the same
        // time by the same serializer. The captured owner keeps the manager alive for this block
        // only; the handler's block below does not hold it.
        std::optional<NSError> serializationError;
        HNResponseObject object;
        if (serializer)
            object =
                serializer->responseObjectForResponse(task->response(), &body, &serializationError);
        // For a saved download the file URL replaces whatever the serializer made, but the
        // serializer's error is kept. A 404 reply saved to disk can thus give the handler both the
        // file URL and the refused-status error.
        if (fileURL) object = HNResponseObject(std::make_shared<NSURL>(*fileURL));
        // Keys are set only when there is a value, so observers can tell "no object" or "no error"
        // by the key being absent.
        if (object) userInfo[HNNetworkingTaskDidCompleteSerializedResponseKey] = object;
        if (serializationError) userInfo[HNNetworkingTaskDidCompleteErrorKey] = *serializationError;
        group->async(queue,
                     [handler, task, object, serializationError, userInfo = std::move(userInfo)] {
                         if (handler) handler(task->response(), object, serializationError);
                         postOnMain(HNNetworkingTaskDidCompleteNotification, task, userInfo);
                     });
    });
}

// ---- the manager ----

const bool HNURLSessionManager::registeredForArchiving_ = [] {
    // Lets an archive that names this class be read back. The manager is put in a shared_ptr
    // before initWithCoder runs, because setup asks for weak and shared pointers to itself.
    NSKeyedUnarchiver::setClass(
        "HNURLSessionManager", [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
            std::shared_ptr<HNURLSessionManager> manager(new HNURLSessionManager());
            if (!manager->initWithCoder(coder)) return nullptr;
            return manager;
        });
    return true;
}();

// Concurrent, so one large body does not hold up the decoding of others. It depends on serializers
// being usable for several replies at once, which their interface promises.
std::shared_ptr<DispatchQueue> HNURLSessionManager::processingQueue() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::create(
        "com.vesknet.networking.session.manager.processing", DispatchQueue::Attribute::Concurrent));
    return *queue;
}

// Used for tasks whose manager has no group of its own or no longer exists. Waiting on it
// therefore covers handlers from several managers.
std::shared_ptr<DispatchGroup> HNURLSessionManager::sharedCompletionGroup() {
    static auto* group = new std::shared_ptr<DispatchGroup>(DispatchGroup::create());
    return *group;
}

std::shared_ptr<HNURLSessionManager> HNURLSessionManager::initWithSessionConfiguration(
    std::shared_ptr<NSURLSessionConfiguration> configuration) {
    // Construction and setup are two steps because inside a constructor no shared_ptr owns the
    // object yet: weak_from_this would be empty and shared_from_this would throw.
    std::shared_ptr<HNURLSessionManager> manager(new HNURLSessionManager());
    manager->setUpWithSessionConfiguration(std::move(configuration));
    return manager;
}

void HNURLSessionManager::setUpWithSessionConfiguration(
    std::shared_ptr<NSURLSessionConfiguration> configuration) {
    (void)kStateInterceptionInstalled;
    (void)registeredForArchiving_;
    // Without a configuration the default one is used, which also covers an archive that yields
    // none.
    sessionConfiguration_ = configuration
                                ? std::move(configuration)
                                : NSURLSessionConfiguration::defaultSessionConfiguration();
    operationQueue_ = NSOperationQueue::create();
    // One operation at a time makes the session's call-backs run one after another. The task
    // delegates rely on this: their body, progress and file URL are changed by call-backs without
    // a lock of their own.
    operationQueue_->setMaxConcurrentOperationCount(1);
    // The session is handed only a weak pointer to the manager, so this pointer does not keep the
    // manager alive.
    session_ = NSURLSession::sessionWithConfiguration(
        sessionConfiguration_, std::weak_ptr<NSURLSessionDelegate>(weak_from_this()),
        operationQueue_);
    {
        std::lock_guard guard(settingsMutex_);
        // A new manager expects JSON until told otherwise. A reply of another content type is
        // refused by this serializer, so callers fetching other data need to set their own before
        // the task completes.
        responseSerializer_ = HNJSONResponseSerializer::serializer();
        securityPolicy_ = HNSecurityPolicy::defaultPolicy();
        reachabilityManager_ = HNNetworkReachabilityManager::sharedManager();
    }
    lock_.setName("com.vesknet.networking.session.manager.lock");

    // Tasks the session already has (a background session's) become this manager's. The
    // answer is waited for here, so that it lists exactly the tasks of this moment: an
    // answer arriving later would also take over tasks made afterwards, directly on the
    // session or by the caller. The session's delegate queue is new and idle, so the
    // wait is short and cannot be on that queue.
    std::vector<std::shared_ptr<NSURLSessionDataTask>> existingData;
    std::vector<std::shared_ptr<NSURLSessionUploadTask>> existingUploads;
    std::vector<std::shared_ptr<NSURLSessionDownloadTask>> existingDownloads;
    // Held by a shared_ptr that the block copies: the wait may return while signal is still
    // finishing on the other thread, and the semaphore must outlive that call.
    auto answered = DispatchSemaphore::create(0);
    session_->getTasksWithCompletionHandler(
        [&, answered](std::vector<std::shared_ptr<NSURLSessionDataTask>> dataTasks,
                      std::vector<std::shared_ptr<NSURLSessionUploadTask>> uploadTasks,
                      std::vector<std::shared_ptr<NSURLSessionDownloadTask>> downloadTasks) {
            // Writing to the locals by reference is sound because this function does not leave its
            // frame before the signal. The signal has to stay the last step, after the three lists
            // are filled.
            existingData = std::move(dataTasks);
            existingUploads = std::move(uploadTasks);
            existingDownloads = std::move(downloadTasks);
            answered->signal();
        });
    answered->wait();
    // Adopted tasks get no completion handler or destination, since those belonged to whoever
    // started them. Their results are reported through the complete notification and the
    // manager-wide blocks.
    for (const auto& task : existingData) adopt(dataTaskDelegate(task, nullptr), *task);
    for (const auto& task : existingUploads)
        adopt(uploadTaskDelegate(task, nullptr, nullptr), *task);
    for (const auto& task : existingDownloads)
        adopt(downloadTaskDelegate(task, nullptr, nullptr, nullptr), *task);

    auto center = NSNotificationCenter::defaultCenter();
    // These are the process-wide notifications, so the two handlers hear about tasks of other
    // sessions and managers too and have to sort out their own.
    center->addObserver(shared_from_this(), &HNURLSessionManager::taskDidResume,
                        HNNSURLSessionTaskDidResumeNotification);
    center->addObserver(shared_from_this(), &HNURLSessionManager::taskDidSuspend,
                        HNNSURLSessionTaskDidSuspendNotification);
}

HNURLSessionManager::~HNURLSessionManager() {
    // The raw pointer is needed here: once destruction has begun, shared_from_this would throw.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<HNURLSessionManager> HNURLSessionManager::makeManager() const {
    // Gives a bare manager with no session. setUpWithSessionConfiguration has to be called on it
    // before it is used, as copy does.
    return std::shared_ptr<HNURLSessionManager>(new HNURLSessionManager());
}

// ---- settings ----

std::shared_ptr<HNURLResponseSerialization> HNURLSessionManager::responseSerializer() const {
    // Returns a shared pointer copied under the mutex, so the object stays valid for the caller
    // even if another thread replaces the setting right afterwards. The other pointer settings
    // work the same way.
    std::lock_guard guard(settingsMutex_);
    return responseSerializer_;
}

void HNURLSessionManager::setResponseSerializer(
    std::shared_ptr<HNURLResponseSerialization> serializer) {
    // Affects tasks that have not completed yet as well as new ones, because the serializer is
    // fetched when a task completes and not when it is made.
    std::lock_guard guard(settingsMutex_);
    responseSerializer_ = std::move(serializer);
}

std::shared_ptr<HNSecurityPolicy> HNURLSessionManager::securityPolicy() const {
    std::lock_guard guard(settingsMutex_);
    return securityPolicy_;
}

void HNURLSessionManager::setSecurityPolicy(std::shared_ptr<HNSecurityPolicy> policy) {
    // A null policy does not switch the check off: judgeServerTrust cancels a server trust
    // challenge when there is no policy.
    std::lock_guard guard(settingsMutex_);
    securityPolicy_ = std::move(policy);
}

std::shared_ptr<HNNetworkReachabilityManager> HNURLSessionManager::reachabilityManager() const {
    std::lock_guard guard(settingsMutex_);
    return reachabilityManager_;
}

void HNURLSessionManager::setReachabilityManager(
    std::shared_ptr<HNNetworkReachabilityManager> manager) {
    std::lock_guard guard(settingsMutex_);
    reachabilityManager_ = std::move(manager);
}

std::shared_ptr<DispatchQueue> HNURLSessionManager::completionQueue() const {
    // Null until a caller sets one, unless the class gives it a value; a null queue sends handlers
    // to the main queue.
    std::lock_guard guard(settingsMutex_);
    return completionQueue_;
}

void HNURLSessionManager::setCompletionQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard guard(settingsMutex_);
    completionQueue_ = std::move(queue);
}

std::shared_ptr<DispatchGroup> HNURLSessionManager::completionGroup() const {
    // Null stands for the group shared by the managers in the process.
    std::lock_guard guard(settingsMutex_);
    return completionGroup_;
}

void HNURLSessionManager::setCompletionGroup(std::shared_ptr<DispatchGroup> group) {
    std::lock_guard guard(settingsMutex_);
    completionGroup_ = std::move(group);
}

bool HNURLSessionManager::attemptsToRecreateUploadTasksForBackgroundSessions() const {
    // Matters only for uploads from a file in a session whose configuration has an identifier, and
    // only after the first creation call gave no task.
    std::lock_guard guard(settingsMutex_);
    return attemptsToRecreateUploadTasks_;
}

void HNURLSessionManager::setAttemptsToRecreateUploadTasksForBackgroundSessions(bool attempts) {
    std::lock_guard guard(settingsMutex_);
    attemptsToRecreateUploadTasks_ = attempts;
}

std::string HNURLSessionManager::taskDescriptionForSessionTasks() const {
    // The manager's address as text, written into each task it follows and compared again on
    // resume and suspend. A copy of the manager has another address, so it ignores the tasks of
    // the original.
    return NSString::format("%p", static_cast<const void*>(this));
}

template <class Block>
Block HNURLSessionManager::block(const Block HNURLSessionManager::*member) const {
    // Copies the block under the mutex and returns it, so the caller runs it with no lock held.
    // That lets a block call the manager's setters without deadlock; a block replaced during its
    // own call still finishes from the copy.
    std::lock_guard guard(settingsMutex_);
    return this->*member;
}

// Each setter takes its block by value and moves it in under the same mutex that block() reads
// with. An empty block restores the built-in behaviour, as the call-backs test the copy before
// using it.
#define HN_BLOCK_SETTER(Setter, Type, member)      \
    void HNURLSessionManager::Setter(Type block) { \
        std::lock_guard guard(settingsMutex_);     \
        member = std::move(block);                 \
    }
HN_BLOCK_SETTER(setSessionDidBecomeInvalidBlock, SessionDidBecomeInvalidBlock,
                sessionDidBecomeInvalid_)
HN_BLOCK_SETTER(setSessionDidReceiveAuthenticationChallengeBlock,
                SessionDidReceiveAuthenticationChallengeBlock,
                sessionDidReceiveAuthenticationChallenge_)
HN_BLOCK_SETTER(setDidFinishEventsForBackgroundURLSessionBlock,
                DidFinishEventsForBackgroundURLSessionBlock,
                didFinishEventsForBackgroundURLSession_)
HN_BLOCK_SETTER(setTaskNeedNewBodyStreamBlock, TaskNeedNewBodyStreamBlock, taskNeedNewBodyStream_)
HN_BLOCK_SETTER(setTaskWillPerformHTTPRedirectionBlock, TaskWillPerformHTTPRedirectionBlock,
                taskWillPerformHTTPRedirection_)
HN_BLOCK_SETTER(setTaskDidReceiveAuthenticationChallengeBlock,
                TaskDidReceiveAuthenticationChallengeBlock, taskDidReceiveAuthenticationChallenge_)
HN_BLOCK_SETTER(setTaskDidSendBodyDataBlock, TaskDidSendBodyDataBlock, taskDidSendBodyData_)
HN_BLOCK_SETTER(setTaskDidCompleteBlock, TaskDidCompleteBlock, taskDidComplete_)
HN_BLOCK_SETTER(setDataTaskDidReceiveResponseBlock, DataTaskDidReceiveResponseBlock,
                dataTaskDidReceiveResponse_)
HN_BLOCK_SETTER(setDataTaskDidBecomeDownloadTaskBlock, DataTaskDidBecomeDownloadTaskBlock,
                dataTaskDidBecomeDownloadTask_)
HN_BLOCK_SETTER(setDataTaskDidReceiveDataBlock, DataTaskDidReceiveDataBlock,
                dataTaskDidReceiveData_)
HN_BLOCK_SETTER(setDataTaskWillCacheResponseBlock, DataTaskWillCacheResponseBlock,
                dataTaskWillCacheResponse_)
HN_BLOCK_SETTER(setDownloadTaskDidFinishDownloadingBlock, DownloadTaskDidFinishDownloadingBlock,
                downloadTaskDidFinishDownloading_)
HN_BLOCK_SETTER(setDownloadTaskDidWriteDataBlock, DownloadTaskDidWriteDataBlock,
                downloadTaskDidWriteData_)
HN_BLOCK_SETTER(setDownloadTaskDidResumeBlock, DownloadTaskDidResumeBlock, downloadTaskDidResume_)
#undef HN_BLOCK_SETTER

// ---- the delegate table ----

std::shared_ptr<HNURLSessionManagerTaskDelegate> HNURLSessionManager::delegateForTask(
    const NSURLSessionTask& task) const {
    // The result shares ownership, so the delegate remains usable after it is removed from the
    // table. Null means a task this manager does not follow, or one that has already completed.
    lock_.lock();
    auto it = taskDelegates_.find(task.taskIdentifier());
    auto delegate = it == taskDelegates_.end() ? nullptr : it->second;
    lock_.unlock();
    return delegate;
}

void HNURLSessionManager::setDelegate(std::shared_ptr<HNURLSessionManagerTaskDelegate> delegate,
                                      const NSURLSessionTask& task) {
    // A null delegate leaves any existing entry in place. A real one replaces the entry under the
    // same identifier, unlike adopt, which keeps it.
    if (!delegate) return;
    lock_.lock();
    taskDelegates_[task.taskIdentifier()] = std::move(delegate);
    lock_.unlock();
}

void HNURLSessionManager::removeDelegateForTask(const NSURLSessionTask& task) {
    lock_.lock();
    // Erasing an identifier that is not in the table does nothing. The call-backs below hold their
    // own pointer to the delegate while they call this, so the delegate is not destroyed with the
    // lock held.
    taskDelegates_.erase(task.taskIdentifier());
    lock_.unlock();
}

void HNURLSessionManager::removeAllDelegates() {
    lock_.lock();
    // Destroying delegates also destroys the callers' handlers and whatever those captured, which
    // may run foreign code. Moving the table out postpones that until the lock is free.
    auto removed = std::move(taskDelegates_);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly.
    taskDelegates_.clear();
    lock_.unlock();
    // removed goes here, with the lock released: (2)
}

void HNURLSessionManager::adopt(std::shared_ptr<HNURLSessionManagerTaskDelegate> delegate,
                                const NSURLSessionTask& task) {
    lock_.lock();
    // Inserts only when the identifier is free. A delegate already there, with the handler its
    // caller gave, wins over the bare one made during setup.
    taskDelegates_.try_emplace(task.taskIdentifier(), std::move(delegate));
    lock_.unlock();
}

std::shared_ptr<HNURLSessionManagerTaskDelegate> HNURLSessionManager::dataTaskDelegate(
    const std::shared_ptr<NSURLSessionDataTask>& task, CompletionHandler completionHandler) {
    auto delegate = std::make_shared<HNURLSessionManagerTaskDelegate>();
    // Weak because the manager owns the delegate through its table; a strong pointer back would
    // form a cycle and keep both alive.
    delegate->manager = weak_from_this();
    delegate->completionHandler = std::move(completionHandler);
    // Stamped before the caller receives the task, so even the first resume is recognised as this
    // manager's and announced.
    task->setTaskDescription(taskDescriptionForSessionTasks());
    return delegate;
}

std::shared_ptr<HNURLSessionManagerTaskDelegate> HNURLSessionManager::uploadTaskDelegate(
    const std::shared_ptr<NSURLSessionUploadTask>& task, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    auto delegate = std::make_shared<HNURLSessionManagerTaskDelegate>();
    delegate->manager = weak_from_this();
    delegate->completionHandler = std::move(completionHandler);

    // The total is settled in steps: the task's own count, then the request's Content-Length, then
    // unknown. A streamed upload with no count of its own but a Content-Length of 2048 starts at 0
    // of 2048.
    int64_t expected = task->countOfBytesExpectedToSend();
    if (expected == NSURLSessionTransferSizeUnknown)
        expected = contentLength(task->originalRequest()).value_or(NSURLSessionTransferSizeUnknown);
    delegate->progress->setTotalUnitCount(expected);
    // The handlers keep the task alive, as the progress is the caller's way to it.
    delegate->progress->setPausingHandler([task] { task->suspend(); });
    // Pausing and cancelling the progress act on the task itself, so a caller who kept only the
    // progress object can still control the transfer.
    delegate->progress->setCancellationHandler([task] { task->cancel(); });

    // The caller gets the very object that later byte reports update, not a snapshot. A null
    // out-parameter means the caller does not want it; uploadProgressForTask can still find it.
    if (progress) *progress = delegate->progress;
    task->setTaskDescription(taskDescriptionForSessionTasks());
    return delegate;
}

std::shared_ptr<HNURLSessionManagerTaskDelegate> HNURLSessionManager::downloadTaskDelegate(
    const std::shared_ptr<NSURLSessionDownloadTask>& task, std::shared_ptr<NSProgress>* progress,
    DestinationBlock destination, CompletionHandler completionHandler) {
    auto delegate = std::make_shared<HNURLSessionManagerTaskDelegate>();
    delegate->manager = weak_from_this();
    delegate->completionHandler = std::move(completionHandler);
    // Wraps the caller's two-argument block in the form the delegate calls, adding the reply so a
    // destination can depend on it, for example on a suggested file name. Without a destination
    // the delegate's block stays empty and it moves nothing.
    if (destination) {
        delegate->downloadTaskDidFinishDownloading =
            [destination = std::move(destination)](
                const std::shared_ptr<NSURLSession>&,
                const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask,
                const NSURL& location) { return destination(location, downloadTask->response()); };
    }
    // No total is set yet: it comes with the first write report or, for a resumed download, with
    // the resume offset. Unlike an upload's progress, this one gets no pause or cancel handler
    // here.
    if (progress) *progress = delegate->progress;
    task->setTaskDescription(taskDescriptionForSessionTasks());
    return delegate;
}

void HNURLSessionManager::addDelegateForDataTask(const std::shared_ptr<NSURLSessionDataTask>& task,
                                                 CompletionHandler completionHandler) {
    // When the session gave no task, nothing is registered and the completion handler is dropped
    // uncalled. The caller learns of it only from the null task returned.
    if (task) setDelegate(dataTaskDelegate(task, std::move(completionHandler)), *task);
}

void HNURLSessionManager::addDelegateForUploadTask(
    const std::shared_ptr<NSURLSessionUploadTask>& task, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    // With a null task the progress out-parameter is left as the caller had it, so it should be
    // read only after the returned task has been checked.
    if (task) setDelegate(uploadTaskDelegate(task, progress, std::move(completionHandler)), *task);
}

void HNURLSessionManager::addDelegateForDownloadTask(
    const std::shared_ptr<NSURLSessionDownloadTask>& task, std::shared_ptr<NSProgress>* progress,
    DestinationBlock destination, CompletionHandler completionHandler) {
    // Also leaves the progress out-parameter untouched, and neither the destination nor the
    // handler will be called.
    if (!task) return;
    setDelegate(
        downloadTaskDelegate(task, progress, std::move(destination), std::move(completionHandler)),
        *task);
}

// ---- making tasks ----

std::shared_ptr<NSURLSessionDataTask> HNURLSessionManager::dataTaskWithRequest(
    const NSURLRequest& request, CompletionHandler completionHandler) {
    std::shared_ptr<NSURLSessionDataTask> task;
    // Creation waits its turn on the shared queue, then the delegate is registered before the task
    // is returned. A caller who resumes the returned task can therefore rely on its call-backs
    // finding the delegate.
    creationQueue()->sync([&] { task = session_->dataTaskWithRequest(request); });
    addDelegateForDataTask(task, std::move(completionHandler));
    return task;
}

std::shared_ptr<NSURLSessionUploadTask> HNURLSessionManager::uploadTaskWithRequest(
    const NSURLRequest& request, const NSURL& fromFile, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    std::shared_ptr<NSURLSessionUploadTask> task;
    creationQueue()->sync([&] { task = session_->uploadTaskWithRequest(request, fromFile); });
    // The setting, and an identifier in the configuration, which marks a background session, are
    // both needed before trying again. The loop stops at the first task made, and a null after the
    // last try is passed on to the caller.
    if (!task && attemptsToRecreateUploadTasksForBackgroundSessions() &&
        session_->configuration()->identifier) {
        for (int attempt = 0; !task && attempt < kUploadTaskRecreationAttempts; ++attempt)
            task = session_->uploadTaskWithRequest(request, fromFile);
    }
    addDelegateForUploadTask(task, progress, std::move(completionHandler));
    return task;
}

std::shared_ptr<NSURLSessionUploadTask> HNURLSessionManager::uploadTaskWithRequest(
    const NSURLRequest& request, const Data& fromData, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    std::shared_ptr<NSURLSessionUploadTask> task;
    // Body bytes held in memory get a single creation call; the repeated tries apply to the file
    // form only.
    creationQueue()->sync([&] { task = session_->uploadTaskWithRequest(request, fromData); });
    addDelegateForUploadTask(task, progress, std::move(completionHandler));
    return task;
}

std::shared_ptr<NSURLSessionUploadTask> HNURLSessionManager::uploadTaskWithStreamedRequest(
    const NSURLRequest& request, std::shared_ptr<NSProgress>* progress,
    CompletionHandler completionHandler) {
    std::shared_ptr<NSURLSessionUploadTask> task;
    // The body is not given here: it comes from the request's own stream or, when the session asks
    // for a new one, from URLSessionTaskNeedNewBodyStream. With no known length, a Content-Length
    // header is what gives the progress a total.
    creationQueue()->sync([&] { task = session_->uploadTaskWithStreamedRequest(request); });
    addDelegateForUploadTask(task, progress, std::move(completionHandler));
    return task;
}

std::shared_ptr<NSURLSessionDownloadTask> HNURLSessionManager::downloadTaskWithRequest(
    const NSURLRequest& request, std::shared_ptr<NSProgress>* progress,
    DestinationBlock destination, CompletionHandler completionHandler) {
    std::shared_ptr<NSURLSessionDownloadTask> task;
    creationQueue()->sync([&] { task = session_->downloadTaskWithRequest(request); });
    addDelegateForDownloadTask(task, progress, std::move(destination),
                               std::move(completionHandler));
    return task;
}

std::shared_ptr<NSURLSessionDownloadTask> HNURLSessionManager::downloadTaskWithResumeData(
    const Data& resumeData, std::shared_ptr<NSProgress>* progress, DestinationBlock destination,
    CompletionHandler completionHandler) {
    std::shared_ptr<NSURLSessionDownloadTask> task;
    // The resume data takes the place of a request. The progress jumps to the part already fetched
    // when the session reports the resume offset.
    creationQueue()->sync([&] { task = session_->downloadTaskWithResumeData(resumeData); });
    addDelegateForDownloadTask(task, progress, std::move(destination),
                               std::move(completionHandler));
    return task;
}

std::shared_ptr<NSProgress> HNURLSessionManager::uploadProgressForTask(
    const NSURLSessionTask& task) const {
    // Gives null after completion, because the delegate has left the table by then. A caller who
    // needs the final numbers should keep the progress object obtained earlier.
    auto delegate = delegateForTask(task);
    return delegate ? delegate->progress : nullptr;
}

std::shared_ptr<NSProgress> HNURLSessionManager::downloadProgressForTask(
    const NSURLSessionTask& task) const {
    // A delegate has one progress object for both directions; the kind of report that arrives
    // decides what it counts.
    return uploadProgressForTask(task);
}

// ---- task lists ----

std::optional<std::vector<std::shared_ptr<NSURLSessionTask>>> HNURLSessionManager::tasksForKeyPath(
    std::string_view keyPath) const {
    std::optional<std::vector<std::shared_ptr<NSURLSessionTask>>> tasks;
    // Turns the session's asynchronous answer into a return value by blocking the caller. The
    // answer is delivered on the session's delegate queue, which runs one operation at a time, so
    // calling this from a session call-back or a block run there would wait for ever.
    auto semaphore = DispatchSemaphore::create(0);
    const std::string key(keyPath);
    session_->getTasksWithCompletionHandler(
        [&tasks, semaphore, key](
            std::vector<std::shared_ptr<NSURLSessionDataTask>> dataTasks,
            std::vector<std::shared_ptr<NSURLSessionUploadTask>> uploadTasks,
            std::vector<std::shared_ptr<NSURLSessionDownloadTask>> downloadTasks) {
            std::vector<std::shared_ptr<NSURLSessionTask>> out;
            const bool all = key == "tasks";
            if (all || key == "dataTasks")
                out.insert(out.end(), dataTasks.begin(), dataTasks.end());
            if (all || key == "uploadTasks")
                out.insert(out.end(), uploadTasks.begin(), uploadTasks.end());
            if (all || key == "downloadTasks")
                out.insert(out.end(), downloadTasks.begin(), downloadTasks.end());
            // Separates an unknown key from an empty list: "dataTasks" with no data tasks gives an
            // empty vector, while a misspelt key gives nullopt.
            if (all || key == "dataTasks" || key == "uploadTasks" || key == "downloadTasks")
                tasks = std::move(out);
            // Comes after the last write to tasks, since the waiting thread may read the result
            // and leave the frame as soon as this is done.
            semaphore->signal();
        });
    semaphore->wait();
    return tasks;
}

std::vector<std::shared_ptr<NSURLSessionTask>> HNURLSessionManager::tasks() const {
    // This key is among the known ones, so the fallback to an empty vector only unwraps the
    // optional. The same holds for the three lists below, which share the blocking wait of
    // tasksForKeyPath.
    return tasksForKeyPath("tasks").value_or(std::vector<std::shared_ptr<NSURLSessionTask>>());
}

std::vector<std::shared_ptr<NSURLSessionTask>> HNURLSessionManager::dataTasks() const {
    return tasksForKeyPath("dataTasks").value_or(std::vector<std::shared_ptr<NSURLSessionTask>>());
}

std::vector<std::shared_ptr<NSURLSessionTask>> HNURLSessionManager::uploadTasks() const {
    return tasksForKeyPath("uploadTasks")
        .value_or(std::vector<std::shared_ptr<NSURLSessionTask>>());
}

std::vector<std::shared_ptr<NSURLSessionTask>> HNURLSessionManager::downloadTasks() const {
    return tasksForKeyPath("downloadTasks")
        .value_or(std::vector<std::shared_ptr<NSURLSessionTask>>());
}

void HNURLSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
    // The block holds the session and not the manager, so the invalidation still takes place if
    // the manager is released first. Cancelling ends running tasks now; otherwise they may finish,
    // but the session takes no new ones.
    auto session = session_;
    DispatchQueue::main()->async([session, cancelPendingTasks] {
        if (cancelPendingTasks)
            session->invalidateAndCancel();
        else
            session->finishTasksAndInvalidate();
    });
}

// ---- resume and suspend ----

void HNURLSessionManager::taskDidResume(const NSNotification& notification) {
    // Runs on the thread that resumed the task. The description decides whether the task belongs
    // to this manager, so code that overwrites a task's description silences its resume and
    // suspend notifications.
    auto task = notification.object.get<NSURLSessionTask>();
    if (task && task->taskDescription() == taskDescriptionForSessionTasks())
        postOnMain(HNNetworkingTaskDidResumeNotification, task);
}

void HNURLSessionManager::taskDidSuspend(const NSNotification& notification) {
    auto task = notification.object.get<NSURLSessionTask>();
    if (task && task->taskDescription() == taskDescriptionForSessionTasks())
        postOnMain(HNNetworkingTaskDidSuspendNotification, task);
}

// ---- session call-backs ----

void HNURLSessionManager::URLSessionDidBecomeInvalidWithError(
    const std::shared_ptr<NSURLSession>& session, const std::optional<NSError>& error) {
    // The block runs while the table is still filled, so it can still look up the progress of
    // tasks. The table is emptied next, and observers are told last, when no delegate is left.
    if (auto b = block(&HNURLSessionManager::sessionDidBecomeInvalid_)) b(session, error);
    removeAllDelegates();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        HNURLSessionDidInvalidateNotification, NotificationObject(session));
}

NSURLSessionAuthChallengeDisposition HNURLSessionManager::judgeServerTrust(
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
    std::shared_ptr<const NSURLCredential>* credential, bool taskLevel) const {
    // Decides by the security policy, and only for server trust challenges; others, such as a
    // password request, are left to the platform.
    const auto& space = challenge->protectionSpace();
    if (!space || space->authenticationMethod() != NSURLAuthenticationMethodServerTrust)
        return NSURLSessionAuthChallengePerformDefaultHandling;
    // Fails closed: a missing policy and a policy that refuses the host both cancel the challenge.
    auto policy = securityPolicy();
    if (!policy || !policy->evaluateServerTrust(space->serverTrust(), space->host()))
        return NSURLSessionAuthChallengeCancelAuthenticationChallenge;
    *credential = NSURLCredential::credentialForTrust(space->serverTrust());
    // The levels differ only when no credential could be made from an accepted trust: a session
    // challenge then falls back to the platform's handling, while a task challenge still answers
    // that the credential is to be used.
    if (taskLevel || *credential) return NSURLSessionAuthChallengeUseCredential;
    return NSURLSessionAuthChallengePerformDefaultHandling;
}

void HNURLSessionManager::URLSessionDidReceiveChallenge(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
    ChallengeCompletion completion) {
    std::shared_ptr<const NSURLCredential> credential;
    NSURLSessionAuthChallengeDisposition disposition;
    // A caller's block replaces the built-in judgement entirely. The security policy is not
    // consulted then, so the block carries the whole decision and has to fill in the credential if
    // it answers that one is to be used.
    if (auto b = block(&HNURLSessionManager::sessionDidReceiveAuthenticationChallenge_))
        disposition = b(session, challenge, &credential);
    else
        disposition = judgeServerTrust(challenge, &credential, false);
    if (completion) completion(disposition, credential);
}

void HNURLSessionManager::URLSessionDidFinishEventsForBackgroundURLSession(
    const std::shared_ptr<NSURLSession>& session) {
    // The block is moved to the main queue, as its usual work is to call the application's
    // background completion handler, which belongs there. Without a block the event is ignored.
    if (auto b = block(&HNURLSessionManager::didFinishEventsForBackgroundURLSession_))
        DispatchQueue::main()->async([b, session] { b(session); });
}

void HNURLSessionManager::URLSessionTaskWillPerformHTTPRedirection(
    const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
    const std::shared_ptr<const NSHTTPURLResponse>& response, const NSURLRequest& request,
    std::function<void(std::optional<NSURLRequest>)> completion) {
    // Redirects are followed unchanged by default. A block may return another request, or nullopt
    // to refuse, in which case the redirect reply itself becomes the task's final reply.
    std::optional<NSURLRequest> next = request;
    if (auto b = block(&HNURLSessionManager::taskWillPerformHTTPRedirection_))
        next = b(session, task, response, request);
    if (completion) completion(std::move(next));
}

void HNURLSessionManager::URLSessionTaskDidReceiveChallenge(
    const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
    ChallengeCompletion completion) {
    std::shared_ptr<const NSURLCredential> credential;
    NSURLSessionAuthChallengeDisposition disposition;
    // Separate from the session-level block: setting only one of them leaves the other kind of
    // challenge to the security policy.
    if (auto b = block(&HNURLSessionManager::taskDidReceiveAuthenticationChallenge_))
        disposition = b(session, task, challenge, &credential);
    else
        disposition = judgeServerTrust(challenge, &credential, true);
    if (completion) completion(disposition, credential);
}

void HNURLSessionManager::URLSessionTaskNeedNewBodyStream(
    const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
    std::function<void(std::shared_ptr<NSInputStream>)> completion) {
    // The block's answer is final, even when it is a null stream; the platform's own answer is
    // used only when no block is set.
    if (auto b = block(&HNURLSessionManager::taskNeedNewBodyStream_)) {
        if (completion) completion(b(session, task));
        return;
    }
    // A copy of the original request's stream when it can be copied, else none: the
    // platform's own answer.
    NSURLSessionDelegate::URLSessionTaskNeedNewBodyStream(session, task, std::move(completion));
}

void HNURLSessionManager::URLSessionTaskDidSendBodyData(
    const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
    int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpectedToSend) {
    // The session reports an unknown total for a stream. With a Content-Length of 2048 and 512
    // bytes sent, the delegate and the block both see 512 of 2048; without the header both see the
    // unknown value.
    int64_t expected = totalBytesExpectedToSend;
    if (expected == NSURLSessionTransferSizeUnknown)
        expected = contentLength(task->originalRequest()).value_or(expected);
    if (auto delegate = delegateForTask(*task)) delegate->didSendBodyData(totalBytesSent, expected);
    if (auto b = block(&HNURLSessionManager::taskDidSendBodyData_))
        b(session, task, bytesSent, totalBytesSent, expected);
}

void HNURLSessionManager::URLSessionTaskDidCompleteWithError(
    const std::shared_ptr<NSURLSession>& session, const std::shared_ptr<NSURLSessionTask>& task,
    const std::optional<NSError>& error) {
    if (auto delegate = delegateForTask(*task)) {
        // Has to come before the removal and before the block: it copies the body and handler out
        // of the delegate and queues the rest. The delegate can go at once, since the queued work
        // no longer needs it.
        delegate->didCompleteWithError(task, error);
        removeDelegateForTask(*task);
    }
    // Runs straight away on the delegate queue and does not wait for decoding, so nothing here may
    // assume that the task's completion handler has already run.
    if (auto b = block(&HNURLSessionManager::taskDidComplete_)) b(session, task, error);
}

void HNURLSessionManager::URLSessionDataTaskDidReceiveResponse(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDataTask>& dataTask,
    const std::shared_ptr<const NSURLResponse>& response,
    std::function<void(NSURLSessionResponseDisposition)> completion) {
    // Without a block the load simply goes on. A block can cancel it here or turn the data task
    // into a download, which leads to the call-back below.
    NSURLSessionResponseDisposition disposition = NSURLSessionResponseAllow;
    if (auto b = block(&HNURLSessionManager::dataTaskDidReceiveResponse_))
        disposition = b(session, dataTask, response);
    if (completion) completion(disposition);
}

void HNURLSessionManager::URLSessionDataTaskDidBecomeDownloadTask(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDataTask>& dataTask,
    const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask) {
    if (auto delegate = delegateForTask(*dataTask)) {
        // Removal comes first, so that if both tasks carried the same identifier the new entry
        // would not be erased. The local pointer keeps the delegate, with its handler and any body
        // already received, alive between the two steps.
        removeDelegateForTask(*dataTask);
        setDelegate(delegate, *downloadTask);
    }
    if (auto b = block(&HNURLSessionManager::dataTaskDidBecomeDownloadTask_))
        b(session, dataTask, downloadTask);
}

void HNURLSessionManager::URLSessionDataTaskDidReceiveData(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDataTask>& dataTask, const Data& data) {
    // The delegate takes the bytes before the block sees them, so a block cannot keep them out of
    // the body that is decoded later.
    if (auto delegate = delegateForTask(*dataTask)) delegate->didReceiveData(data);
    if (auto b = block(&HNURLSessionManager::dataTaskDidReceiveData_)) b(session, dataTask, data);
}

void HNURLSessionManager::URLSessionDataTaskWillCacheResponse(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDataTask>& dataTask,
    const std::shared_ptr<const NSCachedURLResponse>& proposedResponse,
    std::function<void(std::shared_ptr<const NSCachedURLResponse>)> completion) {
    // The proposed reply is cached as it is unless a block returns another; a null answer from the
    // block means nothing is stored.
    std::shared_ptr<const NSCachedURLResponse> cached = proposedResponse;
    if (auto b = block(&HNURLSessionManager::dataTaskWillCacheResponse_))
        cached = b(session, dataTask, proposedResponse);
    if (completion) completion(std::move(cached));
}

bool HNURLSessionManager::moveDownload(const NSURL& location, const NSURL& destination,
                                       const std::shared_ptr<NSURLSessionDownloadTask>& task) {
    // A move fails if something already exists at the destination, so a destination block should
    // choose a free path or clear it first.
    NSError error;
    if (NSFileManager::defaultManager()->moveItemAtPath(location.path(), destination.path(),
                                                        &error))
        return true;
    // Observers receive the contents of the error's user info, not the error object, with the task
    // as the notification's object. It is posted on the current thread and not through the main
    // queue.
    NSNotification::UserInfo userInfo(error.userInfo.begin(), error.userInfo.end());
    NSNotificationCenter::defaultCenter()->postNotificationName(
        HNURLSessionDownloadTaskDidFailToMoveFileNotification,
        NotificationObject(std::static_pointer_cast<NSURLSessionTask>(task)), std::move(userInfo));
    return false;
}

void HNURLSessionManager::URLSessionDownloadTaskDidFinishDownloadingToURL(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDownloadTask>& downloadTask, const NSURL& location) {
    auto delegate = delegateForTask(*downloadTask);
    // The manager-wide block has first say. If it names a destination, the task's own destination
    // block is not asked; if it returns none, the choice passes to the task's delegate. Only one
    // of them moves the file.
    if (auto b = block(&HNURLSessionManager::downloadTaskDidFinishDownloading_)) {
        if (std::optional<NSURL> destination = b(session, downloadTask, location)) {
            // Stored in the delegate so that completion reports this path and gives the file URL
            // as the result, just as it does for a destination chosen by the task's own block.
            if (delegate) delegate->downloadFileURL = destination;
            moveDownload(location, *destination, downloadTask);
            return;
        }
    }
    if (delegate) delegate->didFinishDownloading(session, downloadTask, location);
}

void HNURLSessionManager::URLSessionDownloadTaskDidWriteData(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDownloadTask>& task, int64_t bytesWritten,
    int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
    // The progress is updated before the block runs, so a block that looks up the task's progress
    // sees the current numbers.
    if (auto delegate = delegateForTask(*task))
        delegate->didWriteData(totalBytesWritten, totalBytesExpectedToWrite);
    if (auto b = block(&HNURLSessionManager::downloadTaskDidWriteData_))
        b(session, task, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
}

void HNURLSessionManager::URLSessionDownloadTaskDidResumeAtOffset(
    const std::shared_ptr<NSURLSession>& session,
    const std::shared_ptr<NSURLSessionDownloadTask>& task, int64_t fileOffset,
    int64_t expectedTotalBytes) {
    // Arrives for a download that continues from resume data, and gives the progress its starting
    // point in place of zero.
    if (auto delegate = delegateForTask(*task))
        delegate->didResumeAtOffset(fileOffset, expectedTotalBytes);
    if (auto b = block(&HNURLSessionManager::downloadTaskDidResume_))
        b(session, task, fileOffset, expectedTotalBytes);
}

// ---- archiving and copying ----

void HNURLSessionManager::encodeWithCoder(NSKeyedArchiver& coder) const {
    // Only the configuration is stored. Tasks, blocks, the serializer, the security policy and the
    // queues are not, so whoever restores a manager has to set them again.
    coder.encodeObject(std::static_pointer_cast<const NSCoding>(session_->configuration()),
                       "sessionConfiguration");
}

bool HNURLSessionManager::initWithCoder(NSKeyedUnarchiver& coder) {
    // Setup does the whole work of restoring: a fresh session from the stored configuration, with
    // default settings. It accepts a null configuration, so a missing entry is not a failure and
    // the result is true.
    setUpWithSessionConfiguration(
        coder.decodeObjectOfClass<NSURLSessionConfiguration>("sessionConfiguration"));
    return true;
}

std::shared_ptr<HNURLSessionManager> HNURLSessionManager::copy() const {
    auto other = makeManager();
    // The copy shares the configuration's settings but has its own session, delegate queue and
    // empty table. The serializer, policy and blocks set on the original are not carried over.
    other->setUpWithSessionConfiguration(session_->configuration());
    return other;
}

std::string HNURLSessionManager::description() const {
    return NSString::format("<HNURLSessionManager: %p, session: %p, operationQueue: %p>",
                            static_cast<const void*>(this),
                            static_cast<const void*>(session_.get()),
                            static_cast<const void*>(operationQueue_.get()));
}
