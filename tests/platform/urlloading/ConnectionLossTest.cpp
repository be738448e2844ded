// Requests on kept connections that the server closes after reading them, before any reply
// byte: a POST went out once and fails with "connection lost", whatever other kept
// connections the loader holds; a GET goes out once more, and only once. Each runs on both
// loaders (the process's loader thread and the main thread's).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/foundation/NSRunLoop.h"
#include "platform/urlloading/NSURLError.h"
#include "platform/urlloading/URLLoader.h"
#include "tests/support/RawHTTPServer.h"

namespace {

// What a client heard of its exchange, from whatever thread.
class OutcomeClient final : public URLLoaderClient {
public:
    std::atomic<bool> accepting{true};  // false: the exchange pauses at its body

    void loaderDidSendBodyData(int64_t, int64_t, int64_t) override {}
    void loaderDidReceiveHead(int64_t status, std::string, HTTPHeaderFields,
                              std::vector<std::string>) override {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    bool loaderCanAcceptData() override { return accepting.load(); }
    void loaderDidReceiveData(const uint8_t* bytes, size_t length) override {
        std::lock_guard lock(mutex_);
        body_.append(reinterpret_cast<const char*>(bytes), length);
    }
    void loaderDidComplete(URLLoaderResult result) override {
        {
            std::lock_guard lock(mutex_);
            error_ = std::move(result.error);
        }
        done_ = true;
    }

    bool done() const { return done_.load(); }
    std::optional<NSError> error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    int64_t status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::string body() const {
        std::lock_guard lock(mutex_);
        return body_;
    }

private:
    mutable std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::optional<NSError> error_;
    int64_t status_ = 0;
    std::string body_;
};

constexpr std::string_view kKeptReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";

bool isRequestFor(const RawHTTPServer::Request& request, std::string_view line) {
    return request.head.starts_with(line);
}

class ConnectionLossTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { NSRunLoop::resetMainRunLoop(); }

    // A new server that keeps connections, at a new port: the loader holds no connection to
    // it yet.
    void fresh() {
        server_ = std::make_unique<RawHTTPServer>();
        server_->setKeepAlive(true);
    }

    // The flavour: the main thread's loader, or the process's loader thread.
    URLLoader& loader() const { return GetParam() ? URLLoader::mainThread() : URLLoader::shared(); }

    std::shared_ptr<OutcomeClient> load(URLLoaderRequest request) {
        auto client = std::make_shared<OutcomeClient>();
        loader().start(std::move(request), client);
        EXPECT_TRUE(NSRunLoop::mainRunLoop()->runUntil([&] { return client->done(); }));
        return client;
    }
    // Leaves the loader holding `count` kept connections to the server: as many GETs at once,
    // each answered and its connection kept. Their clients take no body until the server has
    // seen them all, so none can finish and lend its connection to the next.
    void keepConnections(size_t count) {
        std::vector<std::shared_ptr<OutcomeClient>> clients;
        std::vector<URLLoader::TransferId> ids;
        for (size_t i = 0; i < count; ++i) {
            URLLoaderRequest warm;
            warm.url = server_->url("/warm");
            clients.push_back(std::make_shared<OutcomeClient>());
            clients.back()->accepting = false;
            ids.push_back(loader().start(std::move(warm), clients.back()));
        }
        auto main = NSRunLoop::mainRunLoop();
        ASSERT_TRUE(main->runUntil([&] { return server_->requests().size() == count; }));
        for (size_t i = 0; i < count; ++i) {
            clients[i]->accepting = true;
            loader().resume(ids[i]);
        }
        ASSERT_TRUE(main->runUntil([&] {
            return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->done(); });
        }));
        for (const auto& client : clients) ASSERT_FALSE(client->error());
        const auto requests = server_->requests();
        std::set<size_t> connections;
        for (const auto& request : requests) connections.insert(request.connection);
        ASSERT_EQ(connections.size(), count) << "one connection each";
    }
    std::vector<RawHTTPServer::Request> requestsFor(std::string_view line) const {
        std::vector<RawHTTPServer::Request> found;
        for (auto& request : server_->requests())
            if (isRequestFor(request, line)) found.push_back(request);
        return found;
    }

    std::unique_ptr<RawHTTPServer> server_;
};

std::string flavourName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "MainThreadLoader" : "LoaderThread";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Loaders, ConnectionLossTest, ::testing::Bool(), flavourName);

// The server took the card and closed before it answered: the request is not sent again on
// the other kept connections (or a new one), and the caller hears the connection was lost.
TEST_P(ConnectionLossTest, APostWhoseConnectionClosesBeforeTheReplyGoesOutOnce) {
    server_->setResponder([](const RawHTTPServer::Request& request) {
        return isRequestFor(request, "POST /publish ") ? std::string() : std::string(kKeptReply);
    });
    ASSERT_NO_FATAL_FAILURE(keepConnections(3));
    URLLoaderRequest post;
    post.method = "POST";
    post.url = server_->url("/publish");
    post.body = std::make_shared<const Data>(Data::fromString("text=one%20card"));
    auto client = load(std::move(post));

    const auto posts = requestsFor("POST /publish ");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "text=one%20card");
    ASSERT_TRUE(client->error());
    EXPECT_EQ(client->error()->domain, NSURLErrorDomain);
    EXPECT_EQ(client->error()->code, NSURLErrorNetworkConnectionLost);
    EXPECT_EQ(client->status(), 0);
}

// A GET the server may take twice goes out once more when its kept connection closed under
// it, and no more than once.
TEST_P(ConnectionLossTest, AGetWhoseKeptConnectionClosesIsSentOnceMore) {
    struct Row {
        const char* name;
        int drops;  // how many GETs of /feed the server closes on before answering
        bool succeeds;
    };
    const Row rows[] = {
        {.name = "closed once, answered on the second try", .drops = 1, .succeeds = true},
        {.name = "closed every time", .drops = 100, .succeeds = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        const std::string path = std::string("/feed-") + std::to_string(row.drops);
        const std::string line = "GET " + path + " ";
        auto dropped = std::make_shared<std::atomic<int>>(0);
        server_->setResponder([line, drops = row.drops, dropped](const RawHTTPServer::Request& r) {
            if (isRequestFor(r, line) && dropped->fetch_add(1) < drops) return std::string();
            return std::string(kKeptReply);
        });
        ASSERT_NO_FATAL_FAILURE(keepConnections(3));
        URLLoaderRequest get;
        get.url = server_->url(path);
        auto client = load(std::move(get));

        const auto gets = requestsFor(line);
        ASSERT_EQ(gets.size(), 2u);
        EXPECT_NE(gets[0].connection, gets[1].connection);
        if (row.succeeds) {
            EXPECT_FALSE(client->error());
            EXPECT_EQ(client->status(), 200);
            EXPECT_EQ(client->body(), "{}");
        } else {
            ASSERT_TRUE(client->error());
            EXPECT_EQ(client->error()->code, NSURLErrorNetworkConnectionLost);
        }
    }
}
