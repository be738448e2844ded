// Groups: data tasks (delegate calls in order, completion handlers, identifiers and
// states, the resume/suspend hook, suspension); uploads (data, file, stream);
// redirects; cancel and invalidation; downloads (file hand-over, resume data,
// becoming a download); server trust (session-level challenge); configurations
// (ephemeral cookies, archiving).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/NSURLSession.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestHTTPServer.h"

namespace {

using Reply = TestHTTPServer::Reply;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes down the calls (from the delegate queue) and answers as told.
class SessionDelegate : public NSURLSessionDelegate {
public:
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    Data body;
    std::map<uint64_t, std::optional<NSError>> completed;
    std::string downloaded;  // the file's bytes during the hand-over
    std::string downloadLocation;
    int64_t lastSent = 0, lastExpectedToSend = 0, totalWritten = 0;
    bool invalid = false;

    NSURLSessionResponseDisposition disposition = NSURLSessionResponseAllow;
    bool refuseRedirects = false;
    std::function<void(const std::shared_ptr<NSURLAuthenticationChallenge>&, ChallengeCompletion)>
        onChallenge;

    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> snapshot() const {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool isDone(uint64_t task) const {
        std::lock_guard lock(mutex);
        return completed.count(task) > 0;
    }
    std::optional<NSError> errorOf(uint64_t task) const {
        std::lock_guard lock(mutex);
        return completed.at(task);
    }

    void URLSessionDidBecomeInvalidWithError(const std::shared_ptr<NSURLSession>&,
                                             const std::optional<NSError>&) override {
        add("invalid");
        std::lock_guard lock(mutex);
        invalid = true;
    }
    void URLSessionDidReceiveChallenge(
        const std::shared_ptr<NSURLSession>& session,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
        ChallengeCompletion completion) override {
        add("challenge");
        if (onChallenge)
            onChallenge(challenge, completion);
        else
            NSURLSessionDelegate::URLSessionDidReceiveChallenge(session, challenge, completion);
    }
    void URLSessionTaskWillPerformHTTPRedirection(
        const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionTask>&,
        const std::shared_ptr<const NSHTTPURLResponse>& response, const NSURLRequest& request,
        std::function<void(std::optional<NSURLRequest>)> completion) override {
        add("redirect " + std::to_string(response->statusCode()) + " " + request.URL()->path());
        if (refuseRedirects)
            completion(std::nullopt);
        else
            completion(request);
    }
    void URLSessionTaskDidSendBodyData(const std::shared_ptr<NSURLSession>&,
                                       const std::shared_ptr<NSURLSessionTask>&, int64_t,
                                       int64_t total, int64_t expected) override {
        std::lock_guard lock(mutex);
        if (calls.empty() || calls.back() != "sent") calls.push_back("sent");
        lastSent = total;
        lastExpectedToSend = expected;
    }
    void URLSessionTaskDidCompleteWithError(const std::shared_ptr<NSURLSession>&,
                                            const std::shared_ptr<NSURLSessionTask>& task,
                                            const std::optional<NSError>& error) override {
        add(error ? "complete " + std::to_string(error->code) : "complete");
        std::lock_guard lock(mutex);
        completed[task->taskIdentifier()] = error;
    }
    void URLSessionDataTaskDidReceiveResponse(
        const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDataTask>&,
        const std::shared_ptr<const NSURLResponse>& response,
        std::function<void(NSURLSessionResponseDisposition)> completion) override {
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
        add("response " + std::to_string(http ? http->statusCode() : 0));
        completion(disposition);
    }
    void URLSessionDataTaskDidBecomeDownloadTask(
        const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDataTask>&,
        const std::shared_ptr<NSURLSessionDownloadTask>&) override {
        add("became download");
    }
    void URLSessionDataTaskDidReceiveData(const std::shared_ptr<NSURLSession>&,
                                          const std::shared_ptr<NSURLSessionDataTask>&,
                                          const Data& data) override {
        std::lock_guard lock(mutex);
        if (calls.empty() || calls.back() != "data") calls.push_back("data");
        body.appendData(data);
    }
    void URLSessionDownloadTaskDidFinishDownloadingToURL(
        const std::shared_ptr<NSURLSession>&, const std::shared_ptr<NSURLSessionDownloadTask>&,
        const NSURL& location) override {
        add("finished download");
        std::lock_guard lock(mutex);
        downloadLocation = location.path();
        downloaded = readFile(location.path());
    }
    void URLSessionDownloadTaskDidWriteData(const std::shared_ptr<NSURLSession>&,
                                            const std::shared_ptr<NSURLSessionDownloadTask>&,
                                            int64_t, int64_t total, int64_t) override {
        std::lock_guard lock(mutex);
        if (calls.empty() || calls.back() != "wrote") calls.push_back("wrote");
        totalWritten = total;
    }
    void URLSessionDownloadTaskDidResumeAtOffset(const std::shared_ptr<NSURLSession>&,
                                                 const std::shared_ptr<NSURLSessionDownloadTask>&,
                                                 int64_t offset, int64_t expected) override {
        add("resumed at " + std::to_string(offset) + " of " + std::to_string(expected));
    }
};

class NSURLSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate_ = std::make_shared<SessionDelegate>();
        session_ = NSURLSession::sessionWithConfiguration(
            NSURLSessionConfiguration::ephemeralSessionConfiguration(), delegate_, nullptr);
    }
    void TearDown() override { NSRunLoop::resetMainRunLoop(); }

    static bool waitFor(const std::function<bool()>& predicate) {
        return NSRunLoop::mainRunLoop()->runUntil(predicate, 10.0);
    }
    bool runToEnd(const std::shared_ptr<NSURLSessionTask>& task) {
        task->resume();
        const uint64_t id = task->taskIdentifier();
        return waitFor([&] { return delegate_->isDone(id); });
    }
    NSMutableURLRequest request(const std::string& path) const {
        return NSMutableURLRequest(NSURL::URLWithString(server_.url(path)));
    }

    TestHTTPServer server_;
    std::shared_ptr<SessionDelegate> delegate_;
    std::shared_ptr<NSURLSession> session_;
};

// A download with an ETag; "Range: bytes=N-" gets 206 and the rest of the body. The first (whole)
// reply can hold after some bytes.
TestHTTPServer::Handler rangeHandler(std::string body, std::optional<size_t> holdAfter) {
    return [body, holdAfter](const TestHTTPServer::Request& request) {
        Reply reply = Reply::text(body);
        reply.contentType = "application/octet-stream";
        reply.headers = {{"ETag", "\"v1\""}};
        if (request.header("Range"))
            reply.status = 206;  // the server library cuts the body to the range
        else
            reply.holdAfterBytes = holdAfter;
        return reply;
    };
}

}  // namespace

TEST_F(NSURLSessionTest, DataTaskCallsTheDelegateInOrder) {
    server_.setReply("/feed", Reply::json(R"({"ok":1})"));
    auto first = session_->dataTaskWithRequest(request("/feed"));
    auto second = session_->dataTaskWithRequest(request("/feed"));
    EXPECT_EQ(first->taskIdentifier(), 1u);
    EXPECT_EQ(second->taskIdentifier(), 2u);
    EXPECT_EQ(first->state(), NSURLSessionTaskStateSuspended);
    ASSERT_TRUE(runToEnd(first));
    EXPECT_EQ(delegate_->snapshot(),
              (std::vector<std::string>{"response 200", "data", "complete"}));
    EXPECT_EQ(delegate_->body.toString(), R"({"ok":1})");
    EXPECT_EQ(first->state(), NSURLSessionTaskStateCompleted);
    EXPECT_EQ(server_.requestCount(), 1u) << "the suspended second task sent nothing";
    second->cancel();
}

TEST_F(NSURLSessionTest, CompletionHandlerGetsTheResultInsteadOfTheDelegate) {
    server_.setReply("/a", Reply::text("handled", 404));
    std::mutex m;
    std::optional<Data> got;
    std::shared_ptr<const NSURLResponse> response;
    bool called = false;
    auto task = session_->dataTaskWithRequest(
        request("/a"), [&](std::optional<Data> data, std::shared_ptr<const NSURLResponse> r,
                           std::optional<NSError> error) {
            std::lock_guard lock(m);
            EXPECT_FALSE(error);
            got = std::move(data);
            response = r;
            called = true;
        });
    task->resume();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return called;
    }));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->toString(), "handled");
    EXPECT_EQ(std::dynamic_pointer_cast<const NSHTTPURLResponse>(response)->statusCode(), 404);
    EXPECT_TRUE(delegate_->snapshot().empty());
}

TEST_F(NSURLSessionTest, StateHookHearsEveryResumeAndSuspend) {
    std::vector<std::pair<NSURLSessionTask::StateCall, NSURLSessionTaskState>> heard;
    const uint64_t token = NSURLSessionTask::addStateObserver(
        [&](const std::shared_ptr<NSURLSessionTask>&, NSURLSessionTask::StateCall call,
            NSURLSessionTaskState before) { heard.emplace_back(call, before); });
    Reply held = Reply::text("x");
    held.holdHead = true;
    server_.setReply("/held", held);
    auto task = session_->dataTaskWithRequest(request("/held"));
    task->resume();
    task->resume();
    task->suspend();
    task->suspend();
    NSURLSessionTask::removeStateObserver(token);
    using C = NSURLSessionTask::StateCall;
    EXPECT_EQ(heard, (std::vector<std::pair<C, NSURLSessionTaskState>>{
                         {C::Resume, NSURLSessionTaskStateSuspended},
                         {C::Resume, NSURLSessionTaskStateRunning},
                         {C::Suspend, NSURLSessionTaskStateRunning},
                         {C::Suspend, NSURLSessionTaskStateSuspended}}));
    task->cancel();
    server_.releaseHeldReplies();
}

TEST_F(NSURLSessionTest, SuspendedTaskHoldsItsEventsUntilResumed) {
    // The reply is held until the task is suspended, so no event can reach the
    // delegate while the test is still on its way to suspend() on a busy machine.
    Reply held = Reply::text("later");
    held.holdHead = true;
    server_.setReply("/a", held);
    auto task = session_->dataTaskWithRequest(request("/a"));
    task->resume();
    ASSERT_TRUE(server_.waitForRequestCount(1));
    task->suspend();
    server_.releaseHeldReplies();
    EXPECT_FALSE(NSRunLoop::mainRunLoop()->runUntil([&] { return delegate_->isDone(1); }, 0.3));
    EXPECT_TRUE(delegate_->snapshot().empty());
    ASSERT_TRUE(runToEnd(task));
    EXPECT_EQ(delegate_->body.toString(), "later");
}

TEST_F(NSURLSessionTest, UploadsFromDataFileAndStream) {
    server_.setReply("/up", Reply::text("ok"));
    TemporaryDirectory dir;
    std::ofstream(dir.file("body.txt"), std::ios::binary) << "file body";
    auto post = request("/up");
    post.setHTTPMethod("POST");
    auto streamed = post;
    streamed.setHTTPBodyStream(NSInputStream::inputStreamWithData(Data::fromString("stream body")));
    streamed.setValue("11", "Content-Length");
    struct Case {
        const char* name;
        std::shared_ptr<NSURLSessionUploadTask> task;
        std::string body;
    };
    const Case cases[] = {
        {.name = "data",
         .task = session_->uploadTaskWithRequest(post, Data::fromString("data body")),
         .body = "data body"},
        {.name = "file",
         .task =
             session_->uploadTaskWithRequest(post, NSURL::fileURLWithPath(dir.file("body.txt"))),
         .body = "file body"},
        {.name = "stream",
         .task = session_->uploadTaskWithStreamedRequest(streamed),
         .body = "stream body"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runToEnd(c.task));
        EXPECT_FALSE(delegate_->errorOf(c.task->taskIdentifier()));
        ASSERT_EQ(server_.requestCount(), ++n);
        EXPECT_EQ(server_.requests().back().body, c.body);
        EXPECT_EQ(c.task->countOfBytesSent(), static_cast<int64_t>(c.body.size()));
        EXPECT_EQ(c.task->countOfBytesExpectedToSend(), static_cast<int64_t>(c.body.size()));
    }
    auto missing =
        session_->uploadTaskWithRequest(post, NSURL::fileURLWithPath(dir.file("missing")));
    ASSERT_TRUE(runToEnd(missing));
    EXPECT_EQ(delegate_->errorOf(missing->taskIdentifier())->code, NSURLErrorCannotOpenFile);
}

TEST_F(NSURLSessionTest, RedirectsAskTheDelegate) {
    server_.setReply("/a", Reply::redirect("/b", 307));
    server_.setReply("/b", Reply::text("b"));
    auto post = request("/a");
    post.setHTTPMethod("POST");
    auto task = session_->uploadTaskWithRequest(post, Data::fromString("again"));
    ASSERT_TRUE(runToEnd(task));
    EXPECT_EQ(delegate_->snapshot(),
              (std::vector<std::string>{"sent", "redirect 307 /b", "sent", "response 200", "data",
                                        "complete"}));
    ASSERT_EQ(server_.requestCount(), 2u);
    EXPECT_EQ(server_.requests()[1].body, "again") << "a 307 sends the body again";

    delegate_->refuseRedirects = true;
    delegate_->calls.clear();
    auto refused = session_->dataTaskWithRequest(request("/a"));
    ASSERT_TRUE(runToEnd(refused));
    EXPECT_EQ(delegate_->snapshot(),
              (std::vector<std::string>{"redirect 307 /b", "response 307", "complete"}));
}

TEST_F(NSURLSessionTest, CancelCompletesWithCancelledOnce) {
    Reply held = Reply::text(std::string(10000, 'x'));
    held.holdAfterBytes = 100;
    server_.setReply("/held", held);
    auto task = session_->dataTaskWithRequest(request("/held"));
    task->resume();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(delegate_->mutex);
        return !delegate_->body.empty();
    }));
    task->cancel();
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return delegate_->isDone(task->taskIdentifier()); }));
    server_.releaseHeldReplies();
    EXPECT_EQ(delegate_->errorOf(task->taskIdentifier())->code, NSURLErrorCancelled);
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
    auto calls = delegate_->snapshot();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "complete -999"), 1);

    auto never = session_->dataTaskWithRequest(request("/held"));
    never->cancel();
    ASSERT_TRUE(waitFor([&] { return delegate_->isDone(never->taskIdentifier()); }));
    EXPECT_EQ(delegate_->errorOf(never->taskIdentifier())->code, NSURLErrorCancelled);
}

TEST_F(NSURLSessionTest, InvalidationWaitsForTasksThenLetsGo) {
    server_.setReply("/a", Reply::text("a"));
    auto task = session_->dataTaskWithRequest(request("/a"));
    task->resume();
    session_->finishTasksAndInvalidate();
    EXPECT_EQ(session_->dataTaskWithRequest(request("/a")), nullptr);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(delegate_->mutex);
        return delegate_->invalid;
    }));
    auto calls = delegate_->snapshot();
    EXPECT_EQ(calls.back(), "invalid");
    EXPECT_EQ(calls[calls.size() - 2], "complete");
    EXPECT_EQ(session_->delegate(), nullptr);
}

TEST_F(NSURLSessionTest, InvalidateAndCancelStopsRunningTasks) {
    Reply held = Reply::text("x");
    held.holdHead = true;
    server_.setReply("/held", held);
    auto task = session_->dataTaskWithRequest(request("/held"));
    task->resume();
    ASSERT_TRUE(server_.waitForRequestCount(1));
    session_->invalidateAndCancel();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(delegate_->mutex);
        return delegate_->invalid;
    }));
    server_.releaseHeldReplies();
    EXPECT_EQ(delegate_->snapshot(), (std::vector<std::string>{"complete -999", "invalid"}));
}

TEST_F(NSURLSessionTest, GetTasksListsPendingTasksByKind) {
    auto data = session_->dataTaskWithRequest(request("/a"));
    auto upload = session_->uploadTaskWithRequest(request("/a"), Data::fromString("x"));
    auto download = session_->downloadTaskWithRequest(request("/a"));
    std::mutex m;
    std::optional<std::tuple<size_t, size_t, size_t>> counts;
    session_->getTasksWithCompletionHandler([&](auto d, auto u, auto l) {
        std::lock_guard lock(m);
        counts = std::make_tuple(d.size(), u.size(), l.size());
    });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return counts.has_value();
    }));
    EXPECT_EQ(*counts, std::make_tuple(size_t{1}, size_t{1}, size_t{1}));
    session_->invalidateAndCancel();
}

TEST_F(NSURLSessionTest, DownloadHandsOverAFileAndRemovesIt) {
    const std::string body(300000, 'd');
    server_.setReply("/file", Reply::text(body));
    auto task = session_->downloadTaskWithRequest(request("/file"));
    ASSERT_TRUE(runToEnd(task));
    EXPECT_FALSE(delegate_->errorOf(task->taskIdentifier()));
    EXPECT_TRUE(delegate_->downloaded == body);
    struct stat info;
    EXPECT_NE(::stat(delegate_->downloadLocation.c_str(), &info), 0)
        << "the file is gone after the hand-over";
    auto calls = delegate_->snapshot();
    EXPECT_EQ(calls.front(), "wrote");
    EXPECT_EQ(calls[calls.size() - 2], "finished download");
    EXPECT_EQ(calls.back(), "complete");
}

TEST_F(NSURLSessionTest, DownloadGoesOnFromResumeData) {
    std::string body(200000, 'r');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    server_.setHandler("/big", rangeHandler(body, 70000));
    auto task = session_->downloadTaskWithRequest(request("/big"));
    task->resume();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(delegate_->mutex);
        return delegate_->totalWritten >= 70000;
    }));
    std::mutex m;
    std::optional<std::optional<Data>> resumeData;
    task->cancelByProducingResumeData([&](std::optional<Data> data) {
        std::lock_guard lock(m);
        resumeData = std::move(data);
    });
    ASSERT_TRUE(waitFor([&] { return delegate_->isDone(task->taskIdentifier()); }));
    server_.releaseHeldReplies();
    ASSERT_TRUE(resumeData && *resumeData);

    auto resumed = session_->downloadTaskWithResumeData(**resumeData);
    ASSERT_TRUE(runToEnd(resumed));
    EXPECT_FALSE(delegate_->errorOf(resumed->taskIdentifier()));
    EXPECT_EQ(delegate_->downloaded.size(), body.size());
    EXPECT_TRUE(delegate_->downloaded == body);
    EXPECT_EQ(server_.requests().back().header("Range"), "bytes=70000-");
    auto calls = delegate_->snapshot();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "resumed at 70000 of 200000"), calls.end())
        << ::testing::PrintToString(calls);

    auto junk = session_->downloadTaskWithResumeData(Data::fromString("not resume data"));
    ASSERT_TRUE(runToEnd(junk));
    EXPECT_EQ(delegate_->errorOf(junk->taskIdentifier())->code, NSURLErrorCannotOpenFile);
}

TEST_F(NSURLSessionTest, DataTaskCanBecomeADownload) {
    server_.setReply("/file", Reply::text("as a file"));
    delegate_->disposition = NSURLSessionResponseBecomeDownload;
    auto task = session_->dataTaskWithRequest(request("/file"));
    task->resume();
    ASSERT_TRUE(waitFor([&] {
        auto calls = delegate_->snapshot();
        return !calls.empty() && calls.back() == "complete";
    }));
    EXPECT_EQ(delegate_->snapshot(),
              (std::vector<std::string>{"response 200", "became download", "wrote",
                                        "finished download", "complete"}));
    EXPECT_EQ(delegate_->downloaded, "as a file");
    EXPECT_FALSE(delegate_->isDone(task->taskIdentifier())) << "the data task itself ends silently";
}

TEST_F(NSURLSessionTest, EphemeralSessionKeepsItsCookiesToItself) {
    Reply login = Reply::text("in");
    login.headers = {{"Set-Cookie", "sid=1; Path=/"}};
    server_.setReply("/login", login);
    server_.setReply("/me", Reply::text("me"));
    NSHTTPCookieStorage::sharedHTTPCookieStorage().removeCookiesSinceDate(NSDate::distantPast());
    ASSERT_TRUE(runToEnd(session_->dataTaskWithRequest(request("/login"))));
    ASSERT_TRUE(runToEnd(session_->dataTaskWithRequest(request("/me"))));
    EXPECT_EQ(server_.requests().back().header("Cookie"), "sid=1");
    EXPECT_TRUE(NSHTTPCookieStorage::sharedHTTPCookieStorage().cookies().empty());
}

TEST_F(NSURLSessionTest, ServerTrustGoesToTheSessionDelegate) {
    TestCertificateChain chain;
    TestHTTPServer https(chain);
    https.setReply("/s", Reply::text("secure"));
    auto at = [&](const char* path) { return NSURLRequest(NSURL::URLWithString(https.url(path))); };

    auto byDefault = session_->dataTaskWithRequest(at("/s"));
    ASSERT_TRUE(runToEnd(byDefault));
    EXPECT_EQ(delegate_->errorOf(byDefault->taskIdentifier())->code,
              NSURLErrorServerCertificateUntrusted);

    const Data root = chain.rootDER();
    delegate_->onChallenge = [root](const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                    NSURLSessionDelegate::ChallengeCompletion completion) {
        auto trust = challenge->protectionSpace()->serverTrust();
        trust->setAnchorCertificates({SecCertificate::createWithData(root)});
        NSError error;
        if (trust->evaluateWithError(&error))
            completion(NSURLSessionAuthChallengeUseCredential,
                       NSURLCredential::credentialForTrust(trust));
        else
            completion(NSURLSessionAuthChallengeCancelAuthenticationChallenge, nullptr);
    };
    auto anchored = session_->dataTaskWithRequest(at("/s"));
    ASSERT_TRUE(runToEnd(anchored));
    EXPECT_FALSE(delegate_->errorOf(anchored->taskIdentifier()));
    EXPECT_EQ(delegate_->body.toString(), "secure");

    TestCertificateChain other;
    TestHTTPServer stranger(other);
    auto refused =
        session_->dataTaskWithRequest(NSURLRequest(NSURL::URLWithString(stranger.url("/s"))));
    ASSERT_TRUE(runToEnd(refused));
    EXPECT_EQ(delegate_->errorOf(refused->taskIdentifier())->code, NSURLErrorCancelled);
    EXPECT_EQ(stranger.requestCount(), 0u);
}

TEST(NSURLSessionConfigurationTest, ArchivesItsSettings) {
    auto configuration = NSURLSessionConfiguration::ephemeralSessionConfiguration();
    configuration->timeoutIntervalForRequest = 15;
    configuration->HTTPAdditionalHeaders.setValue("vesk", "X-Client");
    configuration->allowsCellularAccess = false;
    auto data =
        NSKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const NSCoding>(
            std::shared_ptr<const NSURLSessionConfiguration>(configuration)));
    ASSERT_TRUE(data);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<NSURLSessionConfiguration>(*data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *configuration);
    ASSERT_TRUE(back->HTTPCookieStorage);
    EXPECT_NE(back->HTTPCookieStorage.get(), &NSHTTPCookieStorage::sharedHTTPCookieStorage());
}

TEST_F(NSURLSessionTest, CancellingASuspendedTaskCompletesIt) {
    server_.setReply("/a", Reply::text("later"));
    auto task = session_->dataTaskWithRequest(request("/a"));
    task->resume();
    task->suspend();
    ASSERT_TRUE(server_.waitForRequestCount(1));
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return delegate_->isDone(task->taskIdentifier()); }));
    EXPECT_EQ(delegate_->errorOf(task->taskIdentifier())->code, NSURLErrorCancelled);
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
}
