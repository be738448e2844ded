// The raw test server that the loading tests share counts requests, not connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "tests/support/RawHTTPServer.h"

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
    constexpr std::string_view kRequest = "GET /first HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(client, kRequest.data(), kRequest.size(), MSG_NOSIGNAL),
              ssize_t(kRequest.size()));
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, size_t(n));
    ::close(client);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;

    ASSERT_TRUE(server.waitForRequestCount(1));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].head.starts_with("GET /first HTTP/1.1")) << requests[0].head;
}
