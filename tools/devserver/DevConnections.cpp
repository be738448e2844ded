#include "tools/devserver/DevConnections.h"

#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

// How a connection is served. The library reads a request head a line at a time, a byte at
// a time, through a Stream, and waits its read time-out for each byte: a client that sends
// a byte every second is never dropped, and holds its worker for as long as it likes. So
// the server's process_and_close_socket is ours; it runs the library's own request parser
// (process_request) over a stream of ours:
//  (1) A client address holds at most Rules::maxPerAddress connections. One more is refused
//      before anything is read: a short 503 over plain HTTP, nothing over HTTPS (it has no
//      TLS session to answer in), and the end of the connection. A refusal holds a worker
//      for no longer than that, so one address, however slowly it sends, never takes more
//      than maxPerAddress of the pool's workers.
//  (2) From the first byte of a request until its head ends, every wait for more bytes ends
//      at Rules::requestHeadTimeout after that first byte, as well as at the read time-out;
//      a stream whose head has not ended by then fails its read, the library ends the
//      request, and the connection ends with it. A TLS handshake has the same bound, from
//      when a worker takes the connection up.
//  (3) The stream sees the head end in the bytes it hands the parser: "\r\n\r\n", the
//      empty line the parser stops at (it skips lines that do not end in CRLF, so a head of
//      bare line feeds never ends for either of them).
//  (4) Between requests the keep-alive time-out holds, in a body and a reply the read and
//      write time-outs for each pause, and a connection serves at most the keep-alive count
//      of requests: the library's own settings, read from the server.
//  (5) Time is the sockets' real time (steady_clock), as the library's own time-outs, and
//      not the kit's clock, which a test may hold still while the server serves it.

namespace {

using ConnectionClock = std::chrono::steady_clock;  // (5)

// Waits until the socket is ready for events (or has hung up) or until the moment passes;
// false when the moment came first.
bool waitForConnection(int fd, short events, ConnectionClock::time_point until) {
    for (;;) {
        const int64_t left =
            std::chrono::ceil<std::chrono::milliseconds>(until - ConnectionClock::now()).count();
        if (left <= 0) return false;
        pollfd ready{fd, events, 0};
        const int found = ::poll(&ready, 1, int(std::min<int64_t>(left, INT_MAX)));
        if (found > 0) return true;  // ready, or an error the next transfer reports
        if (found < 0 && errno != EINTR) return false;
    }
}

// The numeric address (and port) of the socket's own end or its peer's.
bool connectionAddress(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    sockaddr* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0)
        return false;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    ip = host;
    port = std::atoi(service);
    return true;
}

// A connection as the library's parser reads and writes it: plain, or through a TLS
// session; the socket non-blocking, every wait a poll with its own bound (2, 4).
class ConnectionStream final : public httplib::Stream {
public:
    struct Timeouts {
        ConnectionClock::duration keepAlive, read, write;
    };

    ConnectionStream(int fd, SSL* ssl, Timeouts timeouts)
        : fd_(fd), ssl_(ssl), timeouts_(timeouts) {}

    // Waits up to the keep-alive time-out for the next request's first byte; false when
    // none came. True as well when the peer ended the connection: the read says so.
    bool waitForRequest() const {
        if (begin_ < end_ || (ssl_ && SSL_has_pending(ssl_))) return true;
        return waitForConnection(fd_, POLLIN, ConnectionClock::now() + timeouts_.keepAlive);
    }
    // Whether a read failed or ran out of time: the library answers such a request 400
    // (when it read its request line) and would wait for the next one, but what comes
    // after the failure is no request, so the connection ends.
    bool failed() const { return failed_; }
    // A request starts: its head must have ended by the deadline (2).
    void startRequest(ConnectionClock::time_point headDeadline) {
        headDeadline_ = headDeadline;
        inHead_ = true;
        endMatched_ = 0;
    }

    bool is_readable() const override {
        if (begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
        return waitForConnection(fd_, POLLIN, ConnectionClock::now() + timeouts_.read);
    }
    bool is_writable() const override {
        return waitForConnection(fd_, POLLOUT, ConnectionClock::now() + timeouts_.write);
    }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            // A body's large reads skip the buffer.
            if (!inHead_ && size >= sizeof buffer_) return receiveWaiting(ptr, size);
            const ssize_t got = receiveWaiting(buffer_, sizeof buffer_);
            if (got <= 0) return got;
            begin_ = 0;
            end_ = size_t(got);
        }
        const size_t count = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, count);
        begin_ += count;
        if (inHead_) noteHeadBytes(ptr, count);
        return ssize_t(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            short wants = 0;
            const ssize_t sent = transmit(ptr, size, &wants);
            if (sent >= 0 || wants == 0) return sent;
            if (!waitForConnection(fd_, wants, ConnectionClock::now() + timeouts_.write)) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        connectionAddress(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        connectionAddress(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    // Reads what the peer sent, waiting for it as (2) and (4) say: the bytes read, 0 at the
    // end of the connection, -1 for an error or a wait that ran out.
    ssize_t receiveWaiting(char* into, size_t size) {
        for (;;) {
            short wants = 0;
            const ssize_t got = receive(into, size, &wants);
            if (got >= 0) return got;
            ConnectionClock::time_point until = ConnectionClock::now() + timeouts_.read;
            if (inHead_) until = std::min(until, headDeadline_);
            if (wants == 0 || !waitForConnection(fd_, wants, until)) {
                failed_ = true;
                return -1;
            }
        }
    }

    // One read of the transport without waiting: bytes, 0 at the end, -1 for an error; -1
    // with wants set to the poll events to wait for when it would have to wait.
    ssize_t receive(char* into, size_t size, short* wants) {
        if (!ssl_) {
            ssize_t got;
            do {
                got = ::recv(fd_, into, size, 0);
            } while (got < 0 && errno == EINTR);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) *wants = POLLIN;
            return got;
        }
        size_t got = 0;
        ERR_clear_error();
        const int result = SSL_read_ex(ssl_, into, size, &got);
        if (result == 1) return ssize_t(got);
        return tlsFailure(result, wants);
    }

    // One write of the transport without waiting, as receive().
    ssize_t transmit(const char* from, size_t size, short* wants) {
        if (!ssl_) {
            ssize_t sent;
            do {
                sent = ::send(fd_, from, size, MSG_NOSIGNAL);
            } while (sent < 0 && errno == EINTR);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) *wants = POLLOUT;
            return sent;
        }
        // A write that must wait is repeated with the same bytes, as TLS requires.
        size_t sent = 0;
        ERR_clear_error();
        const int result = SSL_write_ex(ssl_, from, size, &sent);
        if (result == 1) return ssize_t(sent);
        return tlsFailure(result, wants);
    }

    ssize_t tlsFailure(int result, short* wants) const {
        switch (SSL_get_error(ssl_, result)) {
            case SSL_ERROR_WANT_READ:
                *wants = POLLIN;
                return -1;
            case SSL_ERROR_WANT_WRITE:
                *wants = POLLOUT;
                return -1;
            case SSL_ERROR_ZERO_RETURN:
                return 0;
            default:
                return -1;
        }
    }

    // (3)
    void noteHeadBytes(const char* bytes, size_t count) {
        static constexpr char kEnd[] = "\r\n\r\n";
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == kEnd[endMatched_])
                ++endMatched_;
            else
                endMatched_ = bytes[i] == '\r' ? 1 : 0;
            if (endMatched_ == 4) {
                inHead_ = false;
                return;
            }
        }
    }

    const int fd_;
    SSL* const ssl_;  // null for plain HTTP
    const Timeouts timeouts_;
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0;  // the bytes of buffer_ not yet read
    bool inHead_ = false;
    bool failed_ = false;
    size_t endMatched_ = 0;  // how much of "\r\n\r\n" the last bytes of the head match
    ConnectionClock::time_point headDeadline_;
};

// The connections each client address holds (1).
class AddressCounts {
public:
    bool admit(const std::string& address, size_t limit) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(address);
        const size_t held = it == counts_.end() ? 0 : it->second;
        if (held >= limit) return false;
        counts_[address] = held + 1;
        return true;
    }
    void release(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(address);
        if (it != counts_.end() && --it->second == 0) counts_.erase(it);
    }

private:
    std::mutex mutex_;
    std::map<std::string, size_t> counts_;
};

struct ConnectionTLSFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Completes a TLS server handshake on the non-blocking socket by the moment (2).
bool acceptConnectionTLS(SSL* ssl, int fd, ConnectionClock::time_point until) {
    for (;;) {
        ERR_clear_error();
        const int result = SSL_accept(ssl);
        if (result == 1) return true;
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ) {
            if (!waitForConnection(fd, POLLIN, until)) return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!waitForConnection(fd, POLLOUT, until)) return false;
        } else {
            return false;
        }
    }
}

// Answers a connection over the limit (1): the reply, then the end of it. What the client
// sent already is read away first, so that the end reaches it as an end, not as a reset
// that could cost it the reply.
void refuseConnection(int fd, const std::string& body) {
    const std::string reply =
        "HTTP/1.1 503 Service Unavailable\r\n"
        "Content-Type: application/json; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
}

template <class Base>
class GuardedServer final : public Base {
public:
    template <class... Arguments>
    explicit GuardedServer(DevConnections::Rules rules, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...), rules_(std::move(rules)) {}

private:
    static constexpr bool kTLS = std::is_base_of_v<httplib::SSLServer, Base>;

    bool process_and_close_socket(socket_t sock) override {
        std::string address;
        int port = 0;
        connectionAddress(sock, true, address, port);
        bool served = false;
        if (counts_.admit(address, rules_.maxPerAddress)) {
            served = serve(sock);
            counts_.release(address);
        } else if constexpr (!kTLS) {
            refuseConnection(sock, rules_.refusalBody);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    bool serve(int sock) {
        const int flags = ::fcntl(sock, F_GETFL);
        if (flags < 0 || ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) return false;
        std::unique_ptr<SSL, ConnectionTLSFree> ssl;
        if constexpr (kTLS) {
            ssl.reset(SSL_new(this->ssl_context()));
            if (!ssl || SSL_set_fd(ssl.get(), sock) != 1 ||
                !acceptConnectionTLS(ssl.get(), sock,
                                     ConnectionClock::now() + rules_.requestHeadTimeout))
                return false;
        }
        auto duration = [](time_t seconds, time_t microseconds = 0) {
            return std::chrono::duration_cast<ConnectionClock::duration>(
                std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds));
        };
        ConnectionStream stream(
            sock, ssl.get(),
            {.keepAlive = duration(this->keep_alive_timeout_sec_),
             .read = duration(this->read_timeout_sec_, this->read_timeout_usec_),
             .write = duration(this->write_timeout_sec_, this->write_timeout_usec_)});
        std::function<void(httplib::Request&)> setUp;
        if (ssl)
            setUp = [session = ssl.get()](httplib::Request& request) { request.ssl = session; };
        bool served = false;
        for (size_t left = this->keep_alive_max_count_; left > 0; --left) {  // (4)
            if (this->svr_sock_ == INVALID_SOCKET || !stream.waitForRequest()) break;
            stream.startRequest(ConnectionClock::now() + rules_.requestHeadTimeout);
            bool closed = false;
            served = this->process_request(stream, left == 1, closed, setUp);
            if (!served || closed || stream.failed()) break;
        }
        if (ssl && served) SSL_shutdown(ssl.get());  // tells the client, once, waiting for nothing
        return served;
    }

    const DevConnections::Rules rules_;
    AddressCounts counts_;
};

}  // namespace

std::unique_ptr<httplib::Server> DevConnections::makeServer(Rules rules,
                                                            const std::string& certificateFile,
                                                            const std::string& privateKeyFile) {
    if (certificateFile.empty() || privateKeyFile.empty())
        return std::make_unique<GuardedServer<httplib::Server>>(std::move(rules));
    return std::make_unique<GuardedServer<httplib::SSLServer>>(
        std::move(rules), certificateFile.c_str(), privateKeyFile.c_str());
}
