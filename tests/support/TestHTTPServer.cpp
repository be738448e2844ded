/*
 * Answers HTTP or TLS requests with replies scripted by a test, on top of cpp-httplib. A
 * constructor creates the library's server, and start() registers the catch-all routes, binds a
 * port and runs the accept loop on a thread. Each connection's thread enters State::serve(), which
 * logs the request, picks a handler by path and passes its reply to send(). The test's calls and
 * the server's threads meet in State, whose mutex guards the script and the log, and whose
 * condition variable wakes held replies and waiting tests. stop() has to wake held replies and
 * shut down open connections before it joins, or the join would wait for them.
 */
#include "tests/support/TestHTTPServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/TestCertificates.h"

namespace {

// Each connection on a thread of its own: a connection waiting for its request holds its
// thread, and with a fixed pool a few such connections (a browser engine's spare ones, a
// client's kept ones) would leave later requests queued. Joined when the server stops.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    // A thread whose connection has ended stays in the list, finished but joinable, until
    // shutdown() joins it.
    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(fn));
    }
    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            // The threads are taken out under the lock and joined without it, so the lock is not
            // held for as long as a connection lasts.
            threads.swap(threads_);
        }
        for (auto& thread : threads) thread.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Shuts down every connection this process accepted on `port` (the listening socket is
// closed by then), so that a thread waiting for a request on one ends at once. Each
// descriptor is duplicated first and the duplicate checked: should the thread close the
// descriptor meanwhile and its number be reused, the check sees another socket.
void shutDownConnectionsTo(int port) {
    DIR* folder = opendir("/proc/self/fd");
    // Without the listing nothing is shut down, and a waiting thread ends only when its client
    // closes or the keep-alive timeout passes.
    if (!folder) return;
    std::vector<int> fds;
    // The numbers are collected before any is duplicated, so the duplicates made below do not turn
    // up in the listing being read.
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') fds.push_back(std::atoi(entry->d_name));
    closedir(folder);
    for (int fd : fds) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // getsockname() fails for files and pipes, which drops them. A client's socket in this
        // same process has the server's port as its peer port, not its local one, so only the
        // server's end matches. The shutdown acts on the connection itself, which both descriptors
        // share; closing the copy afterwards leaves the original descriptor to its owner.
        if (getsockname(copy, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            local.ss_family == AF_INET &&
            ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == port &&
            getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
            ::shutdown(copy, SHUT_RDWR);
        ::close(copy);
    }
}

bool namesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is undefined for negative values, which a plain char above 127 may
               // have, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Shared with the server's threads, which may outlive a handler call in progress.
struct TestHTTPServer::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Guards the members below it; the server and its accept thread above are used without it.
    mutable std::mutex mutex;
    // Signalled when a request is logged, when held replies are released and when the server
    // stops. Waits of different kinds share it, so notify_all() is needed.
    mutable std::condition_variable changed;
    std::map<std::string, Handler> handlers;
    Handler defaultHandler;
    std::vector<Request> log;
    // Address and port of each client end that sent a request. Further requests on a kept
    // connection add the same pair again, which the set ignores.
    std::set<std::pair<std::string, int>> peers;
    // A counter and not a flag, so that a release reaches only requests that came before it. A
    // request logged at 0 goes on once the counter is 1; one logged after that notes 1 and waits
    // for 2.
    uint64_t releaseGeneration = 0;
    bool stopping = false;

    // Waits until releaseHeldReplies() moves past the generation or the server stops.
    // false when the server is stopping (the reply is to be dropped).
    bool waitForRelease(uint64_t generation) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || releaseGeneration != generation; });
        return !stopping;
    }

    // Runs on the connection's thread. The body comes separately because for methods with a body
    // start() reads it through the library's content reader.
    void serve(const httplib::Request& req, httplib::Response& res, std::string body) {
        Request request;
        request.method = req.method;
        // "/feed?page=2" gives the path "/feed" and the query "page=2". Without a "?" the position
        // is npos, and substr() takes the whole target as the path.
        const size_t q = req.target.find('?');
        request.path = req.target.substr(0, q);
        if (q != std::string::npos) request.query = req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers) {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT")
                continue;  // added by the server library, not sent by the client
            request.headers.emplace_back(name, value);
        }
        request.body = std::move(body);

        Handler handler;
        uint64_t generation;
        {
            std::lock_guard lock(mutex);
            // The log entry and the generation are taken under one lock. A test that has seen the
            // request in the log and then calls releaseHeldReplies() therefore moves past this
            // generation, even if the reply has not begun to wait yet.
            log.push_back(request);
            peers.emplace(req.remote_addr, req.remote_port);
            auto it = handlers.find(request.path);
            // The handler is copied so that it can run without the lock; it may be slow or call
            // the server's own methods.
            handler = it != handlers.end() ? it->second : defaultHandler;
            generation = releaseGeneration;
        }
        // Waiting tests wake before the handler runs, so a counted request may not have been
        // answered yet.
        changed.notify_all();
        Reply reply = handler ? handler(request) : Reply::text("not found", 404);
        // The server library cuts a body to the requested range; the status must say so.
        if (!req.ranges.empty() && reply.status == 200) reply.status = 206;
        // send() gets the same generation, so a reply held both at its head and after some bytes
        // needs just one release.
        if (reply.holdHead && !waitForRelease(generation)) {
            res.status = 500;
            res.set_header("Connection", "close");
            return;
        }
        send(res, std::move(reply), generation);
    }

    void send(httplib::Response& res, Reply reply, uint64_t generation) {
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.headers.emplace(name, value);
        auto body = std::make_shared<std::string>(std::move(reply.body));
        // A reply with no special sending goes out with a Content-Length in the library's usual
        // way. A pause alone does not change that, as one write has nothing to pause between.
        if (!reply.chunked && !reply.stopAfterBytes && !reply.holdAfterBytes &&
            reply.writeSize == 0) {
            res.set_content(*body, reply.contentType.c_str());
            return;
        }
        const size_t writeSize =
            reply.writeSize ? reply.writeSize : std::max<size_t>(body->size(), 1);
        // Shared by every copy of the provider, so the wait at the hold point happens once however
        // often the callable is copied.
        auto held = std::make_shared<bool>(false);
        // The library calls this with the offset reached so far until the body is complete or it
        // returns false. With 10 bytes, a write size of 4 and a hold after 6, it writes 4 bytes at
        // offset 0 and 2 at offset 4, waits at 6 and then writes the last 4. It runs after serve()
        // has returned and uses the State through a plain pointer, so the State must last until
        // stop() has joined the threads.
        auto provide = [this, body, writeSize, reply, held, generation](size_t offset,
                                                                        httplib::DataSink& sink) {
            // Returning false makes the library give up the reply and close the connection, short
            // of the announced length.
            if (reply.stopAfterBytes && offset >= *reply.stopAfterBytes) return false;
            if (reply.holdAfterBytes && offset >= *reply.holdAfterBytes && !*held) {
                *held = true;
                if (!waitForRelease(generation)) return false;
            }
            if (offset > 0 && reply.pauseBetweenWrites.count() > 0)
                std::this_thread::sleep_for(reply.pauseBetweenWrites);
            size_t n = std::min(writeSize, body->size() - offset);
            if (reply.stopAfterBytes) n = std::min(n, *reply.stopAfterBytes - offset);
            if (reply.holdAfterBytes && offset < *reply.holdAfterBytes)
                n = std::min(n, *reply.holdAfterBytes - offset);
            // An empty chunked body has nothing to write and goes straight to done().
            if (n > 0 && !sink.write(body->data() + offset, n)) return false;
            // A chunked body has no announced length, so the end must be told. When a stop point
            // lies inside the body this is not reached, and the client sees no final chunk.
            if (reply.chunked && offset + n == body->size()) sink.done();
            return true;
        };
        if (reply.chunked)
            res.set_chunked_content_provider(
                reply.contentType.c_str(),
                [provide](size_t offset, httplib::DataSink& sink) mutable {
                    return provide(offset, sink);
                });
        else
            res.set_content_provider(
                body->size(), reply.contentType.c_str(),
                [provide](size_t offset, size_t, httplib::DataSink& sink) mutable {
                    return provide(offset, sink);
                });
    }
};

std::optional<std::string> TestHTTPServer::Request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (namesEqual(n, name)) return v;
    return std::nullopt;
}

TestHTTPServer::Reply TestHTTPServer::Reply::text(std::string body, int status) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TestHTTPServer::Reply TestHTTPServer::Reply::json(std::string body, int status) {
    Reply r = text(std::move(body), status);
    r.contentType = "application/json";
    return r;
}

TestHTTPServer::Reply TestHTTPServer::Reply::redirect(std::string location, int status) {
    Reply r = text("", status);
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

TestHTTPServer::TestHTTPServer() : state_(std::make_shared<State>()) {
    state_->server = std::make_unique<httplib::Server>();
    start();
}

TestHTTPServer::TestHTTPServer(const TestCertificateChain& chain, bool sendIntermediate)
    : state_(std::make_shared<State>()), https_(true) {
    X509* leaf = chain.leaf();
    X509* intermediate = sendIntermediate ? chain.intermediate() : nullptr;
    EVP_PKEY* key = chain.leafKey();
    // The library runs this callback while constructing the server. Returning false leaves the
    // server invalid, which start() turns into an exception.
    state_->server = std::make_unique<httplib::SSLServer>([leaf, intermediate, key](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        // The certificate goes first: OpenSSL then checks that the key belongs to it.
        if (SSL_CTX_use_certificate(&ctx, leaf) != 1 || SSL_CTX_use_PrivateKey(&ctx, key) != 1)
            return false;
        if (intermediate) {
            // SSL_CTX_add_extra_chain_cert() takes over the caller's reference. The extra one is
            // for the context; without it the context and the chain would both free the same
            // certificate.
            X509_up_ref(intermediate);
            if (SSL_CTX_add_extra_chain_cert(&ctx, intermediate) != 1) return false;
        }
        return true;
    });
    start();
}

void TestHTTPServer::start() {
    httplib::Server& server = *state_->server;
    if (!server.is_valid()) throw std::runtime_error("test server: TLS set-up failed");
    // The State owns the server and the server owns these handlers, so a shared pointer in them
    // would form a cycle and the State would never be freed.
    std::weak_ptr<State> weak = state_;
    auto plain = [weak](const httplib::Request& req, httplib::Response& res) {
        if (auto state = weak.lock()) state->serve(req, res, req.body);
    };
    auto withBody = [weak](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
        std::string body;
        // The reader hands over the body in pieces; returning true asks for the next one.
        reader([&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
        if (auto state = weak.lock()) state->serve(req, res, std::move(body));
    };
    const std::string any = ".*";
    server.Get(any, plain);
    server.Options(any, plain);
    // The explicit type selects the overload whose handler reads the body itself.
    server.Post(any, httplib::Server::HandlerWithContentReader(withBody));
    server.Put(any, httplib::Server::HandlerWithContentReader(withBody));
    server.Patch(any, httplib::Server::HandlerWithContentReader(withBody));
    server.Delete(any, httplib::Server::HandlerWithContentReader(withBody));
    // The library takes ownership of the queue and calls its shutdown() when the accept loop ends.
    server.new_task_queue = [] { return new ThreadPerConnection; };
    server.set_keep_alive_max_count(1);
    // How long a connection may wait for its request (or, kept alive, for its next one). A
    // client on a busy machine may send its request well after the connection (or the TLS
    // handshake) is made; the connection is not to be dropped unanswered meanwhile. Stopping
    // does not wait for it (stop()).
    server.set_keep_alive_timeout(30);
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(64 * 1024 * 1024);
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
    state_->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it to start.
    while (!server.is_running()) std::this_thread::yield();
}

TestHTTPServer::~TestHTTPServer() { stop(); }

void TestHTTPServer::stop() {
    {
        std::lock_guard lock(state_->mutex);
        // A later call, such as the destructor's after an explicit stop(), returns at once.
        if (state_->stopping) return;
        state_->stopping = true;
    }
    // Held replies see stopping and give up; otherwise their threads would wait for a release and
    // the join below would not return.
    state_->changed.notify_all();
    state_->server->stop();
    // Comes after the server's own stop, so that no connection is accepted once the descriptors
    // have been listed.
    shutDownConnectionsTo(port_);
    if (state_->thread.joinable()) state_->thread.join();
}

std::string TestHTTPServer::baseURL() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string TestHTTPServer::url(std::string_view pathAndQuery) const {
    return baseURL() + std::string(pathAndQuery);
}

void TestHTTPServer::setReply(const std::string& path, Reply reply) {
    setHandler(path, [reply = std::move(reply)](const Request&) { return reply; });
}

// The key is compared with the path alone, so "/feed" also answers "/feed?page=2". A request
// already under way keeps the handler it copied.
void TestHTTPServer::setHandler(const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handlers[path] = std::move(handler);
}

void TestHTTPServer::setDefaultHandler(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->defaultHandler = std::move(handler);
}

std::vector<TestHTTPServer::Request> TestHTTPServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

size_t TestHTTPServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->log.size();
}

// Counts from construction, not from this call: after two requests, waiting for the next one means
// passing 3.
bool TestHTTPServer::waitForRequestCount(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->log.size() >= count; });
}

size_t TestHTTPServer::connectionCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->peers.size();
}

void TestHTTPServer::setKeepAlive(bool on) {
    state_->server->set_keep_alive_max_count(on ? 100000 : 1);
}

void TestHTTPServer::releaseHeldReplies() {
    {
        std::lock_guard lock(state_->mutex);
        // Changed under the lock so that a reply between checking its condition and going to sleep
        // cannot miss the wake-up.
        ++state_->releaseGeneration;
    }
    state_->changed.notify_all();
}
