// The loopback servers the loading tests share. The raw one counts requests, not
// connections. The scripted one answers a request that comes long after its connection (a
// client on a busy machine), and stopping it does not wait for connections left idle.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestHTTPServer.h"

namespace {

// A loopback connection to the port; -1 when it cannot be made. Reads give up after 10 s.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

int portOf(const RawHTTPServer& server) {
    const std::string url = server.url("");
    return std::stoi(url.substr(url.rfind(':') + 1));
}

// Sends a GET for path on fd and reads the reply until the server closes.
std::string exchange(int fd, std::string_view path) {
    const std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return {};
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, size_t(n));
    return reply;
}

}  // namespace

// A browser engine opens spare connections ahead of its loads and may close them unused: a
// connection that ends without a byte is no request, and the request after it is the first.
TEST(RawHTTPServerTest, AConnectionClosedWithoutAByteIsNoRequest) {
    RawHTTPServer server;
    const int spare = connectTo(portOf(server));
    ASSERT_GE(spare, 0);
    ::close(spare);

    const int client = connectTo(portOf(server));
    ASSERT_GE(client, 0);
    const std::string reply = exchange(client, "/first");
    ::close(client);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;

    ASSERT_TRUE(server.waitForRequestCount(1));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].head.starts_with("GET /first HTTP/1.1")) << requests[0].head;
}

// The request comes two seconds after the connection, as from a client a busy machine held
// back: it is answered, not dropped unread. Stopping then closes the connections still
// waiting for a request rather than waiting for them.
TEST(TestHTTPServerTest, ALateRequestIsAnsweredAndStoppingLeavesIdleConnections) {
    TestHTTPServer server;
    server.setReply("/late", TestHTTPServer::Reply::text("in time"));
    const int client = connectTo(server.port());
    ASSERT_GE(client, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string reply = exchange(client, "/late");
    ::close(client);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with("in time")) << reply;

    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) idle.push_back(connectTo(server.port()));
    const auto started = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    for (int fd : idle) {
        ASSERT_GE(fd, 0);
        // Closed, or reset when it was never taken from the queue (not the read's time-out).
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << errno;
        ::close(fd);
    }
}
