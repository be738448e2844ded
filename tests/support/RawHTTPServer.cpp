#include "tests/support/RawHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

bool rawNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

struct RawHTTPServer::State {
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Request> requests;
    Responder responder;

    void serve() {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            Request request = readRequest(client);
            static constexpr std::string_view kReply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Connection: close\r\n\r\n{}";
            Responder respond;
            {
                std::lock_guard lock(mutex);
                respond = responder;
            }
            const std::string reply = respond && request.complete ? respond(request)
                                                                  : std::string(kReply);
            const bool complete = request.complete;
            // Kept before the reply goes, so that a client holding its reply finds its
            // request among requests().
            {
                std::lock_guard lock(mutex);
                requests.push_back(std::move(request));
                changed.notify_all();
            }
            if (complete) (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    Request readRequest(int client) {
        Request request;
        std::string bytes;
        size_t headEnd = std::string::npos;
        size_t length = 0;
        char buffer[65536];
        for (;;) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos) {
                headEnd = bytes.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                request.head = bytes.substr(0, headEnd);
                const std::string announced = request.header("Content-Length");
                std::from_chars(announced.data(), announced.data() + announced.size(), length);
            }
            if (bytes.size() - (headEnd + 4) >= length) break;
        }
        if (headEnd == std::string::npos) return request;
        request.body = bytes.substr(headEnd + 4);
        request.complete = request.body.size() == length;
        return request;
    }
};

std::string RawHTTPServer::Request::header(std::string_view name) const {
    size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const size_t end = head.find("\r\n", start);
        const std::string_view line = std::string_view(head).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && rawNamesEqual(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
        start = end;
    }
    return {};
}

RawHTTPServer::RawHTTPServer() : state_(std::make_shared<State>()) {
    state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (state_->listener < 0 ||
        ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state_->listener, 16) != 0 ||
        ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("raw test server: cannot listen on 127.0.0.1");
    state_->port = ntohs(address.sin_port);
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

RawHTTPServer::~RawHTTPServer() {
    state_->stopping = true;
    state_->thread.join();
    ::close(state_->listener);
}

std::string RawHTTPServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<RawHTTPServer::Request> RawHTTPServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void RawHTTPServer::setResponder(Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->responder = std::move(responder);
}

bool RawHTTPServer::waitForRequestCount(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}
