// Groups: data tasks (decoded objects, transport and decoding errors, the completion
// dictionary, completion queue and group); task notifications (only the manager's own
// tasks; resume and suspend; descriptions); uploads (progress totals from
// Content-Length); downloads (destinations, manager-level destination, resume data);
// task lists and progress lookups; challenges; archives and copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net/HNURLSessionManager.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/NSURLProtectionSpace.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// What a completion handler saw.
struct SessionOutcome {
    // Set last, by the thread that ran the handler: once a reader sees it, the rest is written.
    std::atomic<bool> done{false};
    // These fields are plain and unguarded. Readers must see done as true before touching them.
    std::shared_ptr<const NSURLResponse> response;
    HNResponseObject object;
    std::optional<NSError> error;
    bool onMainThread = false;
};

// Every task notification of the manager layer, in order, as "<name> <task address>".
class TaskNotificationLog {
public:
    // Registers this as the observer for each name, so the destructor can drop the lot with one
    // call. The callbacks capture this, which means the log has to be destroyed before it would be
    // unsafe for a notification to reach it, that is, after the clock has settled.
    TaskNotificationLog() {
        auto center = NSNotificationCenter::defaultCenter();
        for (const char* name :
             {HNNSURLSessionTaskDidResumeNotification, HNNSURLSessionTaskDidSuspendNotification,
              HNNetworkingTaskDidResumeNotification, HNNetworkingTaskDidSuspendNotification,
              HNNetworkingTaskDidCompleteNotification}) {
            center->addObserver(
                this,
                [this](const NSNotification& n) {
                    // Notifications can be posted from threads other than the test's, so writers
                    // and readers take the same lock.
                    std::lock_guard lock(mutex_);
                    // The address serves as a key and does not keep the task alive. Tests hold on
                    // to their task while they ask about it, so that the address cannot pass to
                    // another one.
                    events_.push_back({n.name, n.object.identity()});
                    // Completions are also stored whole, because the tests read their user info
                    // and not just their names and order.
                    if (n.name == HNNetworkingTaskDidCompleteNotification)
                        completions_.push_back(n);
                },
                name);
        }
    }
    // The callbacks use the mutex and the vectors, so they are unregistered before those members
    // are destroyed.
    ~TaskNotificationLog() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

    // The short names ("nsurlsessiontask.resume", "task.complete"...) posted about task.
    std::vector<std::string> eventsFor(const void* task) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        // Turns "com.vesknet.networking.task.complete" into "task.complete". The cut goes by
        // length and does not compare the text, so a name added to the constructor's list needs
        // the same prefix.
        for (const auto& [name, object] : events_)
            if (object == task)
                out.push_back(name.substr(std::string("com.vesknet.networking.").size()));
        return out;
    }
    // Returns a copy of the first completion for the task, made under the lock, so the caller can
    // read it freely while more notifications arrive. nullopt means that none has been posted yet,
    // which is what finish() polls for.
    std::optional<NSNotification> completionOf(const void* task) const {
        std::lock_guard lock(mutex_);
        for (const auto& n : completions_)
            if (n.object.identity() == task) return n;
        return std::nullopt;
    }

private:
    // Mutable because the const lookups have to lock it too.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, const void*>> events_;
    std::vector<NSNotification> completions_;
};

// A file that cannot be opened yields an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The server keeps the whole reply back until releaseHeldReplies(), which leaves a task unfinished
// for as long as a test needs it running.
Reply heldJSON() {
    Reply reply = Reply::json("{}");
    reply.holdHead = true;
    return reply;
}

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

class HNURLSessionManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        manager_ = HNURLSessionManager::initWithSessionConfiguration();
        // Created before a test can make tasks, so the log sees their first resume.
        log_ = std::make_unique<TaskNotificationLog>();
    }
    void TearDown() override {
        // The order matters. Held replies are released first so the server is not left waiting,
        // then the session is cancelled, and settling lets the remaining callbacks run while the
        // log and the manager still exist. The base class, which supplies the clock, is torn down
        // last.
        server_.releaseHeldReplies();
        manager_->session()->invalidateAndCancel();
        clock_.settle();
        log_.reset();
        manager_.reset();
        VirtualTimeTest::TearDown();
    }

    NSURLRequest request(const std::string& path) const {
        return NSURLRequest(NSURL::URLWithString(server_.url(path)));
    }
    // The handler holds the outcome by shared pointer, so one that runs after its test has moved
    // on still writes to live memory.
    HNURLSessionManager::CompletionHandler record(const std::shared_ptr<SessionOutcome>& outcome) {
        return [outcome](const std::shared_ptr<const NSURLResponse>& response,
                         const HNResponseObject& object, const std::optional<NSError>& error) {
            outcome->response = response;
            outcome->object = object;
            outcome->error = error;
            outcome->onMainThread = NSThread::isMainThread();
            // Storing to the atomic after the plain fields makes them visible to the thread that
            // reads true. Moving this line up would let a test read half-written results.
            outcome->done = true;
        };
    }
    // Runs until the handler ran and the complete notification for the task was posted.
    void finish(const std::shared_ptr<NSURLSessionTask>& task,
                const std::shared_ptr<SessionOutcome>& outcome) {
        // The handler and the notification arrive separately, so both are awaited before a test
        // reads either. A failed ASSERT returns from this helper but not from the test that called
        // it.
        ASSERT_TRUE(clock_.runUntil([&] {
            return outcome->done && log_->completionOf(task.get()).has_value();
        })) << "handler ran: "
            << outcome->done << ", task state " << task->state();
    }

    TestHTTPServer server_;
    std::shared_ptr<HNURLSessionManager> manager_;
    std::unique_ptr<TaskNotificationLog> log_;
};

}  // namespace

TEST_F(HNURLSessionManagerTest, DataTaskOutcomesAndTheirDictionaries) {
    server_.setReply("/ok", Reply::json(R"({"a":1})"));
    Reply html = Reply::text("<p>");
    html.contentType = "text/html";
    server_.setReply("/html", html);
    // Starting a server and stopping it again gives a well-formed local address at which nothing
    // listens any more, so the request fails to connect.
    TestHTTPServer closed;
    const std::string closedURL = closed.url("/gone");
    closed.stop();

    struct Case {
        const char* name;
        NSURLRequest request;
        // Tells whether a decoded object is expected, both in the handler and in the notification.
        bool object;
        int64_t errorCode;  // 0: none
        // The raw bytes the notification must carry. They are present even when the type is
        // refused, and empty when no reply arrived.
        std::string body;
    };
    const Case cases[] = {
        {.name = "decoded",
         .request = request("/ok"),
         .object = true,
         .errorCode = 0,
         .body = R"({"a":1})"},
        {.name = "refused type",
         .request = request("/html"),
         .object = false,
         .errorCode = NSURLErrorCannotDecodeContentData,
         .body = "<p>"},
        {.name = "transport error",
         .request = NSURLRequest(NSURL::URLWithString(closedURL)),
         .object = false,
         .errorCode = NSURLErrorCannotConnectToHost,
         .body = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<SessionOutcome>();
        auto task = manager_->dataTaskWithRequest(c.request, record(outcome));
        ASSERT_TRUE(task);
        // Tasks start suspended, so the handler cannot run before the test calls resume().
        EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
        task->resume();
        finish(task, outcome);
        // No completion queue has been set on this manager, and the handler then runs on the main
        // thread.
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_EQ(outcome->object.isNone(), !c.object);
        EXPECT_EQ(outcome->error ? outcome->error->code : 0, c.errorCode);

        const NSNotification n = *log_->completionOf(task.get());
        // The serializer is in the dictionary in all three cases, even when the transport failed
        // and there was nothing to decode.
        EXPECT_TRUE(n.userInfoObject<std::shared_ptr<HNURLResponseSerialization>>(
            HNNetworkingTaskDidCompleteResponseSerializerKey));
        const Data* data = n.userInfoObject<Data>(HNNetworkingTaskDidCompleteResponseDataKey);
        // The data key is present after a failed connection too, with an empty Data, so presence
        // alone does not mean that a body arrived.
        ASSERT_TRUE(data);
        EXPECT_EQ(data->toString(), c.body);
        // The object and error keys are left out when there is nothing to report, instead of being
        // stored empty. In this table exactly one of the two is present per row.
        EXPECT_EQ(n.hasUserInfo(HNNetworkingTaskDidCompleteSerializedResponseKey), c.object);
        EXPECT_EQ(n.hasUserInfo(HNNetworkingTaskDidCompleteErrorKey), c.errorCode != 0);
        EXPECT_FALSE(n.hasUserInfo(HNNetworkingTaskDidCompleteAssetPathKey));
        // The handler ran before the notification: the order of the log says so.
        EXPECT_EQ(log_->eventsFor(task.get()).back(), "task.complete");
    }
}

TEST_F(HNURLSessionManagerTest, HandlersRunOnTheCompletionQueueInTheGroup) {
    server_.setReply("/ok", Reply::json("[1]"));
    auto queue = DispatchQueue::create("test.completion");
    auto group = DispatchGroup::create();
    manager_->setCompletionQueue(queue);
    manager_->setCompletionGroup(group);
    // Atomic because it is written on the completion queue and read by the test.
    std::atomic<bool> onQueue{false};
    auto outcome = std::make_shared<SessionOutcome>();
    // A handler of its own instead of record(), because being on the queue can be checked only
    // from inside it. The locals it captures by reference outlive it, since finish() waits for
    // done.
    auto task = manager_->dataTaskWithRequest(
        request("/ok"), [&, outcome](const auto&, const HNResponseObject& object, const auto&) {
            onQueue = queue->isCurrent();
            outcome->object = object;
            outcome->done = true;
        });
    task->resume();
    finish(task, outcome);
    EXPECT_TRUE(onQueue);
    // The group is left once the handler has returned, on the completion queue's thread.
    EXPECT_TRUE(clock_.runUntil([&] { return group->wait(0); }));
    ASSERT_TRUE(outcome->object.value());
    EXPECT_EQ(*outcome->object.value(), Value::array({Value(1)}));
}

TEST_F(HNURLSessionManagerTest, NotificationsOnlyForTheManagersOwnTasks) {
    // Holding the reply keeps both tasks unfinished through the suspend and resume steps below.
    server_.setReply("/slow", heldJSON());
    auto own = manager_->dataTaskWithRequest(request("/slow"), nullptr);
    // Made on the session directly, past the manager, so it lacks the manager's task description
    // although both tasks share one session.
    auto foreign = manager_->session()->dataTaskWithRequest(request("/slow"));
    EXPECT_EQ(own->taskDescription(), manager_->taskDescriptionForSessionTasks());
    EXPECT_NE(foreign->taskDescription(), manager_->taskDescriptionForSessionTasks());
    auto other = HNURLSessionManager::initWithSessionConfiguration();
    // The description differs between managers, so it tells one manager's tasks from another's.
    EXPECT_NE(other->taskDescriptionForSessionTasks(), manager_->taskDescriptionForSessionTasks());

    own->resume();
    own->resume();  // already running: nothing
    foreign->resume();
    clock_.settle();
    // There are two layers of notifications. The "nsurlsessiontask" ones are posted for either
    // task, while the "task" ones follow them for the manager's own task alone; the foreign task
    // gets just the first kind. The second resume() adds nothing because the state did not change.
    EXPECT_EQ(log_->eventsFor(own.get()),
              (std::vector<std::string>{"nsurlsessiontask.resume", "task.resume"}));
    EXPECT_EQ(log_->eventsFor(foreign.get()),
              (std::vector<std::string>{"nsurlsessiontask.resume"}));

    own->suspend();
    clock_.settle();
    own->resume();
    clock_.settle();
    EXPECT_EQ(log_->eventsFor(own.get()),
              (std::vector<std::string>{"nsurlsessiontask.resume", "task.resume",
                                        "nsurlsessiontask.suspend", "task.suspend",
                                        "nsurlsessiontask.resume", "task.resume"}));
    // Waits until both requests are at the server, so that the release below finds both replies
    // held.
    ASSERT_TRUE(server_.waitForRequestCount(2))
        << server_.requestCount() << " own " << own->state() << " foreign " << foreign->state();
    server_.releaseHeldReplies();
    ASSERT_TRUE(clock_.runUntil([&] { return log_->completionOf(own.get()).has_value(); }));
    EXPECT_FALSE(log_->completionOf(foreign.get()));
}

TEST_F(HNURLSessionManagerTest, UploadProgressTotalFallsBackToContentLength) {
    server_.setReply("/up", Reply::json("{}"));
    NSMutableURLRequest upload(request("/up"));
    upload.setHTTPMethod("POST");
    // A stream does not tell its length, so the header is the one place the total can come from.
    // It matches the 1000 bytes put into the stream below.
    upload.setValue("1000", "Content-Length");
    upload.setHTTPBodyStream(
        NSInputStream::inputStreamWithData(Data(std::string(1000, 'u').data(), 1000)));

    // Guards blockTotals, since the manager may call the block on a different thread from the
    // test's.
    std::mutex mutex;
    std::vector<int64_t> blockTotals;
    manager_->setTaskDidSendBodyDataBlock(
        [&](const auto&, const auto&, int64_t, int64_t, int64_t expected) {
            std::lock_guard lock(mutex);
            blockTotals.push_back(expected);
        });
    std::shared_ptr<NSProgress> progress;
    auto outcome = std::make_shared<SessionOutcome>();
    auto task = manager_->uploadTaskWithStreamedRequest(upload, &progress, record(outcome));
    ASSERT_TRUE(task && progress);
    // Checked before resume(), so the total comes from the request header and not from a later
    // progress report.
    EXPECT_EQ(progress->totalUnitCount(), 1000);
    // Both lookups return the same object the caller got, so for an upload the download progress
    // is no separate counter.
    EXPECT_EQ(manager_->uploadProgressForTask(*task), progress);
    EXPECT_EQ(manager_->downloadProgressForTask(*task), progress);
    task->resume();
    finish(task, outcome);
    EXPECT_FALSE(outcome->error);
    // Shows that the stream was sent in full and that the progress below did not reach 1000 by way
    // of the header alone.
    EXPECT_EQ(server_.requests().back().body.size(), 1000u);
    EXPECT_EQ(progress->totalUnitCount(), 1000);
    EXPECT_EQ(progress->completedUnitCount(), 1000);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(blockTotals.empty());
    for (int64_t total : blockTotals) EXPECT_EQ(total, 1000);
    // The delegate goes with the completed task, on the session's delegate queue once the
    // handler has been handed to the main queue.
    EXPECT_TRUE(clock_.runUntil([&] { return !manager_->uploadProgressForTask(*task); }));
}

TEST_F(HNURLSessionManagerTest, UploadProgressPausesAndCancelsTheTask) {
    // With the reply held, the task cannot finish by itself, so the pause and the cancel both meet
    // a live task.
    server_.setReply("/up", heldJSON());
    NSMutableURLRequest upload(request("/up"));
    upload.setHTTPMethod("POST");
    std::shared_ptr<NSProgress> progress;
    auto outcome = std::make_shared<SessionOutcome>();
    auto task = manager_->uploadTaskWithRequest(upload, Data::fromString("body"), &progress,
                                                record(outcome));
    task->resume();
    progress->pause();
    // Read straight after pause() without running the clock, so the suspension has to take effect
    // within the call.
    EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
    task->resume();
    // Cancelling the progress cancels the task, and the handler still runs, with
    // NSURLErrorCancelled.
    progress->cancel();
    finish(task, outcome);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, NSURLErrorCancelled);
}

TEST_F(HNURLSessionManagerTest, DownloadsGoToTheirDestinations) {
    server_.setReply("/file", Reply::text("file body"));
    TemporaryDirectory folder;

    // The caller's destination: the handler's object is the destination URL.
    const NSURL destination = NSURL::fileURLWithPath(folder.file("kept.txt"));
    auto outcome = std::make_shared<SessionOutcome>();
    auto task = manager_->downloadTaskWithRequest(
        request("/file"), nullptr,
        [&](const NSURL&, const std::shared_ptr<const NSURLResponse>& response) {
            // By the time a destination is asked for, the response is known, so a caller can
            // choose the file name from it.
            EXPECT_TRUE(response);
            return std::optional<NSURL>(destination);
        },
        record(outcome));
    task->resume();
    finish(task, outcome);
    EXPECT_FALSE(outcome->error);
    ASSERT_TRUE(outcome->object.object<NSURL>());
    EXPECT_EQ(*outcome->object.object<NSURL>(), destination);
    EXPECT_EQ(readWholeFile(destination.path()), "file body");
    NSNotification n = *log_->completionOf(task.get());
    // A download's dictionary names the file in place of the bytes: the asset path is present and
    // the response data key is absent.
    EXPECT_TRUE(n.userInfoObject<NSURL>(HNNetworkingTaskDidCompleteAssetPathKey));
    EXPECT_FALSE(n.hasUserInfo(HNNetworkingTaskDidCompleteResponseDataKey));

    // No destination: no move; the serializer's result for an empty body.
    manager_->setResponseSerializer(HNHTTPResponseSerializer::serializer());
    outcome = std::make_shared<SessionOutcome>();
    task = manager_->downloadTaskWithRequest(
        request("/file"), nullptr, [](const NSURL&, const auto&) { return std::optional<NSURL>(); },
        record(outcome));
    task->resume();
    finish(task, outcome);
    // The plain serializer was set above because it returns an empty body as Data. The JSON
    // serializer gives no object for an empty body, which would look the same as no result.
    ASSERT_TRUE(outcome->object.data());
    EXPECT_TRUE(outcome->object.data()->empty());

    // A manager-level destination wins; the caller's is never asked.
    const NSURL managerDestination = NSURL::fileURLWithPath(folder.file("manager.txt"));
    // This block stays on the manager and applies to later downloads, so it is set after the two
    // cases that depend on its absence.
    manager_->setDownloadTaskDidFinishDownloadingBlock([&](const auto&, const auto&, const NSURL&) {
        return std::optional<NSURL>(managerDestination);
    });
    bool callerAsked = false;
    outcome = std::make_shared<SessionOutcome>();
    task = manager_->downloadTaskWithRequest(
        request("/file"), nullptr,
        [&](const NSURL&, const auto&) {
            callerAsked = true;
            return std::optional<NSURL>(destination);
        },
        record(outcome));
    task->resume();
    finish(task, outcome);
    // The manager's destination replaces the caller's before the caller is consulted, so side
    // effects in the caller's block do not happen either.
    EXPECT_FALSE(callerAsked);
    EXPECT_EQ(readWholeFile(managerDestination.path()), "file body");
    ASSERT_TRUE(outcome->object.object<NSURL>());
    EXPECT_EQ(*outcome->object.object<NSURL>(), managerDestination);
}

TEST_F(HNURLSessionManagerTest, FailedMoveIsToldByNotificationAndTheTaskStillCompletes) {
    server_.setReply("/file", Reply::text("file body"));
    std::atomic<int> moveErrors{0};
    // The handler captures a local counter by reference, so the observer has to be removed before
    // the test returns. Using this as the observer allows removing it with one call.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [&](const NSNotification&) { ++moveErrors; },
        HNURLSessionDownloadTaskDidFailToMoveFileNotification);
    // The parent folder does not exist, so the download itself succeeds and the move fails.
    const NSURL nowhere = NSURL::fileURLWithPath("/nonexistent-folder-for-test/x.txt");
    auto outcome = std::make_shared<SessionOutcome>();
    auto task = manager_->downloadTaskWithRequest(
        request("/file"), nullptr,
        [&](const NSURL&, const auto&) { return std::optional(nowhere); }, record(outcome));
    task->resume();
    finish(task, outcome);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    EXPECT_EQ(moveErrors, 1);
    // A failed move is no error for the handler: it still gets the destination URL, although no
    // file is there. Code that needs the file has to listen for the notification or check the
    // disk.
    EXPECT_FALSE(outcome->error);
    ASSERT_TRUE(outcome->object.object<NSURL>());
    EXPECT_EQ(*outcome->object.object<NSURL>(), nowhere);
    EXPECT_FALSE(exists(nowhere.path()));
}

TEST_F(HNURLSessionManagerTest, DownloadGoesOnFromResumeData) {
    std::string body(200000, 'r');
    // Filling the body by position makes a wrong offset visible. The byte at 70000 is 'i', as
    // 70000 % 26 is 8; a download that began again at 0 would put an 'a' there.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    server_.setHandler("/big", [body](const TestHTTPServer::Request& request) {
        Reply reply = Reply::text(body);
        reply.contentType = "application/octet-stream";
        // NSURLSession can resume a download only if the first reply carried an ETag or a
        // Last-Modified header.
        reply.headers = {{"ETag", "\"v1\""}};
        // The first request has no Range and stalls after 70000 bytes, which gives the test a
        // fixed point to cancel at. The resumed request has one and is answered with 206 without a
        // hold.
        if (request.header("Range"))
            reply.status = 206;
        else
            reply.holdAfterBytes = 70000;
        return reply;
    });
    std::shared_ptr<NSProgress> progress;
    auto first = std::make_shared<SessionOutcome>();
    auto task =
        manager_->downloadTaskWithRequest(request("/big"), &progress, nullptr, record(first));
    task->resume();
    // Waits for the bytes sent before the hold, so the later Range must start at exactly 70000.
    ASSERT_TRUE(clock_.runUntil([&] { return progress->completedUnitCount() >= 70000; }));
    // The total is the full length although 70000 bytes have arrived, so the size was known from
    // the reply's head.
    EXPECT_EQ(progress->totalUnitCount(), 200000);
    std::optional<Data> resumeData;
    bool produced = false;
    // The data is stored before produced is set, because the wait below looks at the flag and then
    // uses the data.
    task->cancelByProducingResumeData([&](std::optional<Data> data) {
        resumeData = std::move(data);
        produced = true;
    });
    // A cancelled download still completes through its handler. The resume data comes through a
    // callback of its own, so it gets a separate wait.
    finish(task, first);
    server_.releaseHeldReplies();
    ASSERT_TRUE(clock_.runUntil([&] { return produced; }));
    ASSERT_TRUE(resumeData);
    EXPECT_EQ(first->error->code, NSURLErrorCancelled);

    TemporaryDirectory folder;
    const NSURL destination = NSURL::fileURLWithPath(folder.file("big.bin"));
    auto second = std::make_shared<SessionOutcome>();
    std::shared_ptr<NSProgress> resumedProgress;
    auto resumed = manager_->downloadTaskWithResumeData(
        *resumeData, &resumedProgress,
        [&](const NSURL&, const auto&) { return std::optional(destination); }, record(second));
    ASSERT_TRUE(resumed);
    resumed->resume();
    finish(resumed, second);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(readWholeFile(destination.path()), body);
    EXPECT_EQ(server_.requests().back().header("Range"), "bytes=70000-");
    // Progress counts the whole file: the 70000 bytes from the first attempt plus the 130000
    // fetched now.
    EXPECT_EQ(resumedProgress->completedUnitCount(), 200000);
}

TEST_F(HNURLSessionManagerTest, TaskListsComeDataUploadDownload) {
    // The tasks are made in the order download, upload, data, so the expected order cannot simply
    // be that of creation. None is resumed, so suspended tasks are listed too, and null handlers
    // are accepted.
    auto download = manager_->downloadTaskWithRequest(request("/d"), nullptr, nullptr, nullptr);
    auto upload =
        manager_->uploadTaskWithRequest(request("/u"), Data::fromString("x"), nullptr, nullptr);
    auto data = manager_->dataTaskWithRequest(request("/a"), nullptr);
    const std::vector<std::shared_ptr<NSURLSessionTask>> all{data, upload, download};
    EXPECT_EQ(manager_->tasks(), all);
    EXPECT_EQ(manager_->dataTasks(), (std::vector<std::shared_ptr<NSURLSessionTask>>{data}));
    EXPECT_EQ(manager_->uploadTasks(), (std::vector<std::shared_ptr<NSURLSessionTask>>{upload}));
    EXPECT_EQ(manager_->downloadTasks(),
              (std::vector<std::shared_ptr<NSURLSessionTask>>{download}));
    // An unknown key path gives no list at all, which differs from an empty list of a known kind.
    EXPECT_FALSE(manager_->tasksForKeyPath("otherTasks"));
}

TEST_F(HNURLSessionManagerTest, ChallengesOtherThanServerTrustGetDefaultHandling) {
    // HTTP Basic stands for a method other than server trust. The challenge is handed straight to
    // the delegate method, so no connection is involved.
    auto space =
        std::make_shared<NSURLProtectionSpace>("127.0.0.1", 80, NSURLProtectionSpaceHTTP,
                                               std::nullopt, NSURLAuthenticationMethodHTTPBasic);
    auto challenge = std::make_shared<NSURLAuthenticationChallenge>(space, nullptr, 0, nullptr,
                                                                    std::nullopt, nullptr);
    // Starts empty, so a challenge left unanswered would fail the comparison. It is read right
    // after the call, which means the manager has to answer before returning.
    std::optional<NSURLSessionAuthChallengeDisposition> disposition;
    std::shared_ptr<const NSURLCredential> credential;
    auto answer = [&](NSURLSessionAuthChallengeDisposition d,
                      std::shared_ptr<const NSURLCredential> c) {
        disposition = d;
        credential = std::move(c);
    };
    manager_->URLSessionDidReceiveChallenge(manager_->session(), challenge, answer);
    EXPECT_EQ(disposition, NSURLSessionAuthChallengePerformDefaultHandling);
    EXPECT_FALSE(credential);

    // The block gives its answer in two parts: the disposition as the return value and the
    // credential through the pointer. Once it is set, the same challenge no longer gets default
    // handling.
    manager_->setSessionDidReceiveAuthenticationChallengeBlock(
        [](const auto&, const auto&, std::shared_ptr<const NSURLCredential>* c) {
            *c = NSURLCredential::credentialWithUser("u", "p", NSURLCredentialPersistenceNone);
            return NSURLSessionAuthChallengeUseCredential;
        });
    manager_->URLSessionDidReceiveChallenge(manager_->session(), challenge, answer);
    EXPECT_EQ(disposition, NSURLSessionAuthChallengeUseCredential);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->user(), "u");
}

TEST_F(HNURLSessionManagerTest, ArchivesAndCopiesKeepTheConfigurationOnly) {
    auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
    // This timeout and the header below make the configuration recognisable, so a manager rebuilt
    // with the default one would not compare equal.
    configuration->timeoutIntervalForRequest = 17;
    configuration->HTTPAdditionalHeaders.setValue("1", "X-Test");
    auto manager = HNURLSessionManager::initWithSessionConfiguration(configuration);
    // The serializer and the completion block are set so that their loss can be seen: the archived
    // manager and the copy must both come back with the default JSON serializer.
    manager->setResponseSerializer(HNHTTPResponseSerializer::serializer());
    manager->setTaskDidCompleteBlock([](const auto&, const auto&, const auto&) {});

    auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(manager));
    ASSERT_TRUE(archive);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<HNURLSessionManager>(*archive);
    ASSERT_TRUE(back);
    // Dereferenced to compare the settings by value, since the rebuilt manager has a configuration
    // object of its own.
    EXPECT_EQ(*back->session()->configuration(), *manager->session()->configuration());
    EXPECT_TRUE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(back->responseSerializer()));

    auto copy = manager->copy();
    EXPECT_EQ(*copy->session()->configuration(), *manager->session()->configuration());
    EXPECT_TRUE(std::dynamic_pointer_cast<HNJSONResponseSerializer>(copy->responseSerializer()));
    // A copy is a manager in its own right with its own task description, so tasks of the original
    // do not count as tasks of the copy.
    EXPECT_NE(copy->taskDescriptionForSessionTasks(), manager->taskDescriptionForSessionTasks());
}

// The manager adopts the tasks its session has when it is made, and only those: a task
// made right after keeps its own handler (its delegate is not replaced by an adoption
// arriving late).
TEST_F(HNURLSessionManagerTest, TaskMadeBeforeAdoptionKeepsItsHandler) {
    server_.setReply("/ok", Reply::json("{}"));
    // Whether a late adoption overtakes the new task depends on timing, so one pass could succeed
    // by luck. Each round makes a new manager because adoption happens when a manager is made.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto manager = HNURLSessionManager::initWithSessionConfiguration();
        auto outcome = std::make_shared<SessionOutcome>();
        auto task = manager->dataTaskWithRequest(request("/ok"), record(outcome));
        task->resume();
        ASSERT_TRUE(clock_.runUntil([&] { return outcome->done.load(); }));
        EXPECT_FALSE(outcome->error);
        // TearDown ends the fixture's session but knows nothing of this local one. Settling
        // afterwards lets its last callbacks run before the manager goes out of scope.
        manager->session()->invalidateAndCancel();
        clock_.settle();
    }
}

// Server trust goes through the manager's security policy: a trusted chain for the host
// loads; an unknown root is refused unless the policy allows invalid certificates.
TEST_F(HNURLSessionManagerTest, ServerTrustIsJudgedByTheSecurityPolicy) {
    struct Case {
        const char* name;
        const TestCertificateChain* served;
        bool allowInvalid;
        bool loads;
    };
    const Case cases[] = {
        {.name = "trusted", .served = &systemTrustedChain(), .allowInvalid = false, .loads = true},
        {.name = "unknown root",
         .served = &untrustedChain(),
         .allowInvalid = false,
         .loads = false},
        {.name = "unknown root, allowed by the policy",
         .served = &untrustedChain(),
         .allowInvalid = true,
         .loads = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per row presents that row's chain on a new connection, so trust is judged
        // again under the policy set below.
        TestHTTPServer https(*c.served);
        https.setReply("/secure", Reply::json(R"({"ok":1})"));
        auto policy = HNSecurityPolicy::defaultPolicy();
        if (c.allowInvalid) {
            // The permissive row switches off the host name check as well, so neither the unknown
            // root nor the name can cause a refusal.
            policy = HNSecurityPolicy::policyWithPinningMode(HNSSLPinningModeNone);
            policy->setAllowInvalidCertificates(true);
            policy->setValidatesDomainName(false);
        }
        // Set before the task is made, since the fixture's manager serves all three rows and still
        // holds the previous row's policy.
        manager_->setSecurityPolicy(policy);
        auto outcome = std::make_shared<SessionOutcome>();
        auto task = manager_->dataTaskWithRequest(
            NSURLRequest(NSURL::URLWithString(https.url("/secure"))), record(outcome));
        task->resume();
        finish(task, outcome);
        EXPECT_EQ(!outcome->error.has_value(), c.loads)
            << (outcome->error ? outcome->error->localizedDescription() : "");
        // A refused chain must give an error and no object, a accepted one the reverse, so a body
        // cannot slip through along with a trust failure.
        EXPECT_EQ(outcome->object.value() != nullptr, c.loads);
    }
}
