// Under a virtual clock the loader counts an exchange over only after waking whoever reads
// its reply, and every way a reply takes to the app (a dispatch worker, an operation queue,
// a run loop's source on the main thread or on a thread of its own) counts busy from that
// wake-up on. So once the loader's count is down, settling runs the app's last callback
// before time could move: a window shell's script stands its clock on exactly that.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLSession.h"
#include "platform/urlloading/URLLoader.h"
#include "tests/support/TestHTTPServer.h"

namespace {

using Answered = std::shared_ptr<std::atomic<bool>>;

class HandOverConnectionDelegate : public NSURLConnectionDelegate {
public:
    explicit HandOverConnectionDelegate(Answered answered) : answered_(std::move(answered)) {}
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override {
        *answered_ = true;
    }

private:
    Answered answered_;
};

class HandOverSessionDelegate : public NSURLSessionDelegate {
public:
    explicit HandOverSessionDelegate(Answered answered) : answered_(std::move(answered)) {}
    void URLSessionTaskDidCompleteWithError(const std::shared_ptr<NSURLSession>&,
                                            const std::shared_ptr<NSURLSessionTask>&,
                                            const std::optional<NSError>& error) override {
        *answered_ = !error;
    }

private:
    Answered answered_;
};

// A thread that serves its run loop until stopped, as a networking library keeps one.
std::shared_ptr<NSThread> startNetworkThread() {
    auto thread = NSThread::create([] {
        auto loop = NSRunLoop::currentRunLoop();
        loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        loop->run();
    });
    thread->start();
    return thread;
}

struct HandOverCase {
    const char* name;
    // Starts one load of url whose last callback sets answered. Answers what must live
    // until the load is over.
    std::function<std::shared_ptr<void>(const std::string& url, const Answered& answered,
                                        const std::shared_ptr<NSThread>& networkThread)>
        start;
};

NSMutableURLRequest handOverRequest(const std::string& url) {
    return NSMutableURLRequest(NSURL::URLWithString(url));
}

// Starts the task makeTask makes in an ephemeral session of its own, without a delegate.
// Answers the session: the load lives as long as it does.
std::shared_ptr<void> startInOwnSession(
    const std::function<std::shared_ptr<NSURLSessionTask>(NSURLSession&)>& makeTask) {
    auto session = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::ephemeralSessionConfiguration());
    makeTask(*session)->resume();
    return session;
}

// A completion handler that counts a reply with a body as the answer.
NSURLSession::DataHandler answeredWithData(const Answered& answered) {
    return [answered](std::optional<Data> data, auto, auto) { *answered = data.has_value(); };
}

std::vector<HandOverCase> handOverCases() {
    return {
        {"asynchronous request to the main queue",
         [](const std::string& url, const Answered& answered, const auto&) {
             NSURLConnection::sendAsynchronousRequest(
                 handOverRequest(url), nullptr, [answered](auto, std::optional<Data> data, auto) {
                     *answered = data.has_value();
                 });
             return std::shared_ptr<void>();
         }},
        {"asynchronous request to an operation queue",
         [](const std::string& url, const Answered& answered, const auto&) {
             NSURLConnection::sendAsynchronousRequest(
                 handOverRequest(url), NSOperationQueue::create(),
                 [answered](auto, std::optional<Data> data, auto) {
                     *answered = data.has_value();
                 });
             return std::shared_ptr<void>();
         }},
        {"connection delegate on the main run loop",
         [](const std::string& url, const Answered& answered, const auto&) {
             auto delegate = std::make_shared<HandOverConnectionDelegate>(answered);
             return std::shared_ptr<void>(
                 NSURLConnection::connectionWithRequest(handOverRequest(url), delegate));
         }},
        {"connection delegate on a network thread's run loop",
         [](const std::string& url, const Answered& answered,
            const std::shared_ptr<NSThread>& networkThread) {
             auto delegate = std::make_shared<HandOverConnectionDelegate>(answered);
             auto connection =
                 NSURLConnection::initWithRequest(handOverRequest(url), delegate, false);
             connection->scheduleInRunLoop(networkThread->runLoop(), NSDefaultRunLoopMode);
             connection->start();
             return std::shared_ptr<void>(connection);
         }},
        {"session data task with a completion handler",
         [](const std::string& url, const Answered& answered, const auto&) {
             return startInOwnSession([&](NSURLSession& session) {
                 return session.dataTaskWithRequest(handOverRequest(url),
                                                    answeredWithData(answered));
             });
         }},
        {"session delegate on the main queue",
         [](const std::string& url, const Answered& answered, const auto&) {
             auto delegate = std::make_shared<HandOverSessionDelegate>(answered);
             auto session = NSURLSession::sessionWithConfiguration(
                 NSURLSessionConfiguration::ephemeralSessionConfiguration(), delegate,
                 NSOperationQueue::mainQueue());
             session->dataTaskWithRequest(handOverRequest(url))->resume();
             return std::shared_ptr<void>(delegate);  // the session holds it weakly
         }},
        {"session upload with a completion handler",
         [](const std::string& url, const Answered& answered, const auto&) {
             return startInOwnSession([&](NSURLSession& session) {
                 NSMutableURLRequest post = handOverRequest(url);
                 post.setHTTPMethod("POST");
                 return session.uploadTaskWithRequest(post, Data::fromString("card=1"),
                                                      answeredWithData(answered));
             });
         }},
        {"session download with a completion handler",
         [](const std::string& url, const Answered& answered, const auto&) {
             return startInOwnSession([&](NSURLSession& session) {
                 return session.downloadTaskWithRequest(
                     handOverRequest(url), [answered](std::optional<NSURL> location, auto, auto) {
                         *answered = location.has_value();
                     });
             });
         }},
    };
}

}  // namespace

// Several loads per way, since a gap shows only when the reader's thread is slow to be
// scheduled.
TEST(ReplyHandOverTest, LastCallbackRunsBeforeTheClockSettlesAfterTheLoader) {
    VirtualClock clock;
    TestHTTPServer server;
    server.setReply("/a", TestHTTPServer::Reply::json("{}"));
    URLLoader& loader = URLLoader::shared();
    auto networkThread = startNetworkThread();
    for (const HandOverCase& c : handOverCases()) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            // A late answer outlives the test.
            auto answered = std::make_shared<std::atomic<bool>>(false);
            std::shared_ptr<void> keep = c.start(server.url("/a"), answered, networkThread);
            clock.settle();  // the load is handed to the loader
            ASSERT_TRUE(clock.runUntil([&] { return loader.transfersUnderWay() == 0; }));
            clock.settle();
            ASSERT_TRUE(*answered);
        }
    }
    networkThread->runLoop()->stop();
    EXPECT_TRUE(clock.runUntil([&] { return networkThread->isFinished(); }));
    NSRunLoop::resetMainRunLoop();
}
