// The main thread's loader runs its exchanges inside the main run loop's waits: its
// clients hear every event on the main thread, in order, also the end of an exchange that
// another thread cancelled while the loop slept; an exchange the main thread starts goes
// out at once.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/URLLoader.h"
#include "tests/support/TestHTTPServer.h"

namespace {

class RecordingClient final : public URLLoaderClient {
public:
    std::vector<std::string> events;
    std::string body;
    bool allOnMainThread = true;
    bool done = false;
    std::shared_ptr<DispatchSemaphore> completed = DispatchSemaphore::create(0);

    void loaderDidSendBodyData(int64_t, int64_t, int64_t) override {
        if (events.empty() || events.back() != "sent") note("sent");
    }
    void loaderDidReceiveHead(int64_t status, std::string, HTTPHeaderFields,
                              std::vector<std::string>) override {
        note("head " + std::to_string(status));
    }
    bool loaderCanAcceptData() override { return true; }
    void loaderDidReceiveData(const uint8_t* bytes, size_t length) override {
        if (events.empty() || events.back() != "data") note("data");
        body.append(reinterpret_cast<const char*>(bytes), length);
    }
    void loaderDidComplete(URLLoaderResult result) override {
        note(result.error ? "error " + std::to_string(result.error->code) : "complete");
        done = true;
        completed->signal();
    }

private:
    void note(std::string event) {
        std::lock_guard lock(mutex_);
        events.push_back(std::move(event));
        allOnMainThread = allOnMainThread && NSThread::isMainThread();
    }
    std::mutex mutex_;
};

URLLoaderRequest postTo(const std::string& url) {
    URLLoaderRequest request;
    request.method = "POST";
    request.url = url;
    request.body = std::make_shared<const Data>(Data::fromString("text=a%20line"));
    request.headers.setValue("identity", "Accept-Encoding");
    return request;
}

class MainThreadLoaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        server_.releaseHeldReplies();
        NSRunLoop::resetMainRunLoop();
    }
    TestHTTPServer server_;
};

}  // namespace

TEST_F(MainThreadLoaderTest, RunsTheExchangeOnTheMainThreadInOrder) {
    server_.setReply("/post", TestHTTPServer::Reply::text("saved"));
    auto client = std::make_shared<RecordingClient>();
    URLLoader::mainThread().start(postTo(server_.url("/post")), client);
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return client->done; }));
    EXPECT_EQ(client->events, (std::vector<std::string>{"sent", "head 200", "data", "complete"}));
    EXPECT_EQ(client->body, "saved");
    EXPECT_TRUE(client->allOnMainThread);
    ASSERT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(server_.requests()[0].body, "text=a%20line");
}

TEST_F(MainThreadLoaderTest, ARequestOverAKeptConnectionLeavesBeforeTheLoopRunsAgain) {
    server_.setKeepAlive(true);
    server_.setReply("/post", TestHTTPServer::Reply::text("saved"));
    auto main = NSRunLoop::mainRunLoop();
    auto first = std::make_shared<RecordingClient>();
    URLLoader::mainThread().start(postTo(server_.url("/post")), first);
    ASSERT_TRUE(main->runUntil([&] { return first->done; }));
    // The main thread starts the next one itself: the request goes out on the kept
    // connection at once, not in a pass after the run loop's next wait.
    auto second = std::make_shared<RecordingClient>();
    URLLoader::mainThread().start(postTo(server_.url("/post")), second);
    EXPECT_TRUE(server_.waitForRequestCount(2));
    ASSERT_TRUE(main->runUntil([&] { return second->done; }));
    EXPECT_EQ(second->events, (std::vector<std::string>{"sent", "head 200", "data", "complete"}));
    EXPECT_EQ(server_.connectionCount(), 1u);
}

TEST_F(MainThreadLoaderTest, ACancelFromAnotherThreadEndsTheExchangeOnTheMainThread) {
    TestHTTPServer::Reply held = TestHTTPServer::Reply::text("late");
    held.holdHead = true;
    server_.setReply("/held", held);
    auto client = std::make_shared<RecordingClient>();
    URLLoader& loader = URLLoader::mainThread();
    URLLoaderRequest request;
    request.url = server_.url("/held");
    request.timeout = 30;
    const URLLoader::TransferId id = loader.start(std::move(request), client);
    auto main = NSRunLoop::mainRunLoop();
    ASSERT_TRUE(main->runUntil([&] { return server_.requestCount() == 1; }));

    // From here the main loop sleeps in its wait until the cancel wakes it.
    bool stopped = false;
    auto stop = CFRunLoopSource::create(0, [&] { stopped = true; });
    main->addSource(stop, NSDefaultRunLoopMode);
    bool completedInTime = false;
    std::thread other([&] {
        loader.cancel(id);
        completedInTime = client->completed->wait(10);
        stop->signal();
    });
    while (!stopped) main->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    other.join();
    EXPECT_TRUE(completedInTime);
    EXPECT_EQ(client->events,
              (std::vector<std::string>{"error " + std::to_string(NSURLErrorCancelled)}));
    EXPECT_TRUE(client->allOnMainThread);
    main->removeSource(stop, NSDefaultRunLoopMode);
}

TEST_F(MainThreadLoaderTest, ReachesAServerByItsHostName) {
    // The name is resolved before the transfer connects; libcurl may resolve it on a thread of
    // its own, which tells the loader through a socket the main run loop then watches too.
    server_.setReply("/post", TestHTTPServer::Reply::text("saved"));
    std::string url = server_.url("/post");
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    auto client = std::make_shared<RecordingClient>();
    URLLoader::mainThread().start(postTo(url), client);
    ASSERT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return client->done; }));
    EXPECT_EQ(client->events, (std::vector<std::string>{"sent", "head 200", "data", "complete"}));
    EXPECT_EQ(client->body, "saved");
}
