#include "tests/support/RawHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

#include "tests/support/TestCertificates.h"

namespace {

bool rawNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

struct RawHTTPServer::State {
    // With TLS: the server side of every connection (leaf, intermediate and key).
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls{nullptr, &SSL_CTX_free};
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Request> requests;
    Responder responder;

    // One accepted connection, plain or TLS; closed when it goes.
    struct Connection {
        int fd;
        size_t number;          // 1 for the first connection accepted
        bool sawBytes = false;  // of the request being read
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl{nullptr, &SSL_free};
        Connection(int descriptor, size_t index) : fd(descriptor), number(index) {}
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() {
            if (ssl) SSL_shutdown(ssl.get());
            ssl.reset();
            ::close(fd);
        }
        ssize_t receive(char* buffer, size_t size) {
            if (!ssl) return ::recv(fd, buffer, size, 0);
            const int n =
                SSL_read(ssl.get(), buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            return n > 0 ? n : -1;
        }
        // Whether bytes are waiting (in the TLS layer, or on the socket within 5 s).
        bool readable() {
            if (ssl && SSL_pending(ssl.get()) > 0) return true;
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 5000) > 0;
        }
        void send(const std::string& bytes) {
            if (ssl)
                (void)SSL_write(ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
            else
                (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    };

    bool keepAlive = false;   // guarded by mutex
    bool concurrent = false;  // guarded by mutex
    // The threads that answer apart (concurrent), joined when the server stops.
    std::vector<std::thread> answering;  // guarded by mutex

    void serve() {
        // A TLS client that gave up first (a time-out) has closed its end: writing to it
        // must fail on this thread, not end the test binary with SIGPIPE. (The plain path
        // passes MSG_NOSIGNAL; OpenSSL writes through the socket without it.)
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
        std::vector<std::unique_ptr<Connection>> open;  // kept alive, waiting for a request
        size_t accepted = 0;
        while (!stopping) {
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            bool buffered = false;  // a TLS connection holds bytes the socket no longer shows
            for (const auto& connection : open) {
                fds.push_back(pollfd{connection->fd, POLLIN, 0});
                buffered |= connection->ssl && SSL_pending(connection->ssl.get()) > 0;
            }
            if (::poll(fds.data(), fds.size(), buffered ? 0 : 50) < 0) continue;
            // Backwards, so that dropping one keeps the places of those still to look at.
            for (size_t i = open.size(); i-- > 0;) {
                Connection& connection = *open[i];
                const bool ready = fds[i + 1].revents != 0 ||
                                   (connection.ssl && SSL_pending(connection.ssl.get()) > 0);
                if (!ready) continue;
                bool apart = false;
                {
                    std::lock_guard lock(mutex);
                    apart = concurrent;
                }
                if (apart) {
                    answerApart(std::move(open[i]));
                    open.erase(open.begin() + i);
                } else if (!answer(connection)) {
                    open.erase(open.begin() + i);
                }
            }
            if (!(fds[0].revents & POLLIN)) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            auto connection = std::make_unique<Connection>(client, ++accepted);
            if (tls) {
                connection->ssl.reset(SSL_new(tls.get()));
                timeval limit{5, 0};
                ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                if (!connection->ssl || SSL_set_fd(connection->ssl.get(), client) != 1 ||
                    SSL_accept(connection->ssl.get()) != 1) {
                    connection->ssl.reset();
                    continue;
                }
            }
            // Read once it brings bytes, like any kept connection: a spare connection a
            // browser engine opened ahead of its loads may stay silent, or close, unused.
            open.push_back(std::move(connection));
        }
    }

    // Reads one request from the connection and answers it. Answers whether the connection
    // stays open for another. A connection that brings no byte has been closed by the
    // client: no request.
    bool answer(Connection& connection) {
        Request request = readRequest(connection);
        if (!connection.sawBytes) return false;
        request.connection = connection.number;
        static constexpr std::string_view kReply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\n{}";
        static constexpr std::string_view kKeptReply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        Responder respond;
        bool keep = false;
        {
            std::lock_guard lock(mutex);
            respond = responder;
            keep = keepAlive;
        }
        const std::string reply = respond && request.complete
                                      ? respond(request)
                                      : std::string(keep ? kKeptReply : kReply);
        const bool complete = request.complete;
        // Kept before the reply goes, so that a client holding its reply finds its
        // request among requests().
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
            changed.notify_all();
        }
        if (complete && !reply.empty()) connection.send(reply);
        return keep && complete && !reply.empty();
    }

    // Reads one request from the connection here, and answers it on a thread of its own,
    // which closes the connection after the reply: a responder that holds its reply back
    // holds up no other request.
    void answerApart(std::unique_ptr<Connection> connection) {
        auto request = std::make_shared<Request>(readRequest(*connection));
        if (!connection->sawBytes) return;
        request->connection = connection->number;
        std::shared_ptr<Connection> client(std::move(connection));
        std::lock_guard threads(mutex);
        answering.emplace_back([this, client, request] {
            Responder respond;
            {
                std::lock_guard lock(mutex);
                respond = responder;
            }
            static constexpr std::string_view kReply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Connection: close\r\n\r\n{}";
            const bool complete = request->complete;
            const std::string reply = respond && complete ? respond(*request) : std::string(kReply);
            {
                std::lock_guard lock(mutex);
                requests.push_back(*request);
                changed.notify_all();
            }
            if (complete && !reply.empty()) client->send(reply);
        });
    }

    Request readRequest(Connection& client) {
        Request request;
        client.sawBytes = false;
        std::string bytes;
        size_t headEnd = std::string::npos;
        size_t length = 0;
        char buffer[65536];
        for (;;) {
            if (!client.readable()) break;
            const ssize_t n = client.receive(buffer, sizeof buffer);
            if (n <= 0) break;
            client.sawBytes = true;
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

RawHTTPServer::RawHTTPServer() : RawHTTPServer(nullptr) {}

RawHTTPServer::RawHTTPServer(const TestCertificateChain& chain) : RawHTTPServer(&chain) {}

RawHTTPServer::RawHTTPServer(const TestCertificateChain* chain)
    : state_(std::make_shared<State>()), https_(chain != nullptr) {
    if (chain) {
        state_->tls.reset(SSL_CTX_new(TLS_server_method()));
        SSL_CTX* ctx = state_->tls.get();
        if (!ctx || SSL_CTX_use_certificate(ctx, chain->leaf()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx, chain->leafKey()) != 1)
            throw std::runtime_error("raw test server: TLS set-up failed");
        X509_up_ref(chain->intermediate());
        if (SSL_CTX_add_extra_chain_cert(ctx, chain->intermediate()) != 1)
            throw std::runtime_error("raw test server: TLS set-up failed");
    }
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
    // No thread is added once serving has stopped.
    for (std::thread& answering : state_->answering) answering.join();
    ::close(state_->listener);
}

std::string RawHTTPServer::url(std::string_view path) const {
    return (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(state_->port) +
           std::string(path);
}

std::vector<RawHTTPServer::Request> RawHTTPServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void RawHTTPServer::setKeepAlive(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->keepAlive = on;
}

void RawHTTPServer::setConcurrent(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->concurrent = on;
}

void RawHTTPServer::setResponder(Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->responder = std::move(responder);
}

bool RawHTTPServer::waitForRequestCount(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}
