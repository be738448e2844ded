/*
 * Implements both ends of a loopback socket test: a delegate that stores what the socket under
 * test reports, and blocking raw sockets that act as the remote side. The fixture joins them by
 * connecting to its listener, taking the accepted end as a peer, then running the clock until the
 * delegate has counted the matching event. One mutex guards the delegate's stored state, so
 * callbacks and test code may be on different threads. The hooks are outside that lock and have to
 * be set before callbacks can arrive.
 */
#include "tests/sdk/push/PXAsyncSocketTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Real milliseconds a peer waits for the socket before giving up.
constexpr int kPeerPatienceMs = 5000;

// False means a timeout or a poll error. True also covers a hang-up or socket error, which poll
// reports whatever was asked for, so callers still check the send or recv that follows.
bool waitUntilReady(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, kPeerPatienceMs) == 1;
}

}  // namespace

// ---- RecordingSocketDelegate ----

std::vector<SocketEvent> RecordingSocketDelegate::events() const {
    std::lock_guard lk(m_);
    return events_;
}

// Works on the copy that events() returns, so moving entries out leaves the record intact. Taking
// m_ here as well would deadlock, since events() locks it.
std::vector<SocketEvent> RecordingSocketDelegate::eventsOf(const std::string& kind) const {
    std::vector<SocketEvent> result;
    for (SocketEvent& e : events()) {
        if (e.kind == kind) result.push_back(std::move(e));
    }
    return result;
}

void RecordingSocketDelegate::setTimeoutAnswers(std::vector<NSTimeInterval> answers) {
    std::lock_guard lk(m_);
    answers_ = std::move(answers);
}

// The time is set here, whatever the caller put in the event. Callers must not hold m_, because
// the mutex is not recursive.
void RecordingSocketDelegate::record(SocketEvent event) {
    event.time = Clock::now();
    std::lock_guard lk(m_);
    events_.push_back(std::move(event));
}

NSTimeInterval RecordingSocketDelegate::nextAnswer() {
    std::lock_guard lk(m_);
    if (answers_.empty()) return 0;
    const NSTimeInterval answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

void RecordingSocketDelegate::socketDidConnectToHost(const std::shared_ptr<PXAsyncSocket>& sock,
                                                     const std::string& host, uint16_t port) {
    record({.kind = "connect", .bytes = host, .length = port});
    if (onConnect) onConnect(sock);
}

void RecordingSocketDelegate::socketDidDisconnect(const std::shared_ptr<PXAsyncSocket>& sock,
                                                  const NSError* error) {
    SocketEvent event{.kind = "disconnect", .nullSocket = sock == nullptr};
    if (error) event.error = std::make_shared<const NSError>(*error);
    record(std::move(event));
}

void RecordingSocketDelegate::socketDidReadData(const std::shared_ptr<PXAsyncSocket>& sock,
                                                const Data& data, int64_t tag) {
    record({.kind = "read", .tag = tag, .bytes = data.toString()});
    if (onRead) onRead(sock, data, tag);
}

void RecordingSocketDelegate::socketDidReadPartialDataOfLength(
    const std::shared_ptr<PXAsyncSocket>&, size_t partialLength, int64_t tag) {
    record({.kind = "partialRead", .tag = tag, .length = partialLength});
}

void RecordingSocketDelegate::socketDidWriteDataWithTag(const std::shared_ptr<PXAsyncSocket>&,
                                                        int64_t tag) {
    record({.kind = "write", .tag = tag});
}

void RecordingSocketDelegate::socketDidWritePartialDataOfLength(
    const std::shared_ptr<PXAsyncSocket>&, size_t partialLength, int64_t tag) {
    record({.kind = "partialWrite", .tag = tag, .length = partialLength});
}

NSTimeInterval RecordingSocketDelegate::socketShouldTimeoutReadWithTag(
    const std::shared_ptr<PXAsyncSocket>&, int64_t tag, NSTimeInterval elapsed, size_t bytesDone) {
    record({.kind = "readTimeout", .tag = tag, .length = bytesDone, .elapsed = elapsed});
    return nextAnswer();
}

NSTimeInterval RecordingSocketDelegate::socketShouldTimeoutWriteWithTag(
    const std::shared_ptr<PXAsyncSocket>&, int64_t tag, NSTimeInterval elapsed, size_t bytesDone) {
    record({.kind = "writeTimeout", .tag = tag, .length = bytesDone, .elapsed = elapsed});
    return nextAnswer();
}

void RecordingSocketDelegate::socketDidCloseReadStream(const std::shared_ptr<PXAsyncSocket>&) {
    record({.kind = "closeReadStream"});
}

void RecordingSocketDelegate::socketDidSecure(const std::shared_ptr<PXAsyncSocket>&) {
    record({.kind = "secure"});
}

bool RecordingSocketDelegate::socketDidReceiveTrust(const std::shared_ptr<PXAsyncSocket>&,
                                                    const std::shared_ptr<SecTrust>& trust,
                                                    std::function<void(bool)> completionHandler) {
    // Without a hook nothing is recorded and the completion handler is dropped uncalled. With one,
    // the hook takes over the handler and the duty to call it.
    if (!onTrust) return false;
    record({.kind = "trust"});
    onTrust(trust, std::move(completionHandler));
    return true;
}

void RecordingSocketDelegate::setAcceptQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lk(m_);
    acceptQueue_ = std::move(queue);
}

std::vector<std::shared_ptr<PXAsyncSocket>> RecordingSocketDelegate::acceptedSockets() const {
    std::lock_guard lk(m_);
    return accepted_;
}

std::shared_ptr<DispatchQueue> RecordingSocketDelegate::newSocketQueueForConnectionFromAddress(
    const Data& address, const std::shared_ptr<PXAsyncSocket>&) {
    record(
        {.kind = "newSocketQueue", .bytes = PXAsyncSocket::hostFromAddress(address).value_or("")});
    std::lock_guard lk(m_);
    return acceptQueue_;
}

void RecordingSocketDelegate::socketDidAcceptNewSocket(
    const std::shared_ptr<PXAsyncSocket>&, const std::shared_ptr<PXAsyncSocket>& newSocket) {
    {
        // Stored before the event is recorded, so a test that has waited for "accept" finds the
        // socket in acceptedSockets(). The inner scope frees m_ in time for record().
        std::lock_guard lk(m_);
        accepted_.push_back(newSocket);
    }
    record({.kind = "accept"});
}

// ---- LoopbackPeer ----

LoopbackPeer::~LoopbackPeer() { close(); }

// Setting fd_ to -1 makes a second call, or the destructor after an explicit close, do nothing;
// otherwise a descriptor number reused meanwhile could be closed.
void LoopbackPeer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void LoopbackPeer::send(const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ASSERT_TRUE(waitUntilReady(fd_, POLLOUT));
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, where SIGPIPE
        // would end the whole test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += size_t(n);
    }
}

std::string LoopbackPeer::receive(size_t count) const {
    std::string bytes;
    while (bytes.size() < count && waitUntilReady(fd_, POLLIN)) {
        char chunk[65536];
        // The cap leaves bytes beyond count in the kernel for the next call. For count 70000, a
        // full first chunk of 65536 leaves at most 4464 to ask for.
        const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

std::string LoopbackPeer::receiveUntilClosed() const {
    std::string bytes;
    // The wait starts afresh for each chunk, so a steady stream may last longer than the patience.
    // Silence and errors end the loop just as a close does.
    while (waitUntilReady(fd_, POLLIN)) {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

bool LoopbackPeer::sawEndOfStream() const {
    if (!waitUntilReady(fd_, POLLIN)) return false;
    char byte;
    // Peeking leaves a waiting byte for a later receive. Unread data gives 1 and a reset gives -1,
    // so only an orderly end with nothing left to read is true.
    return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

void LoopbackPeer::shutdownWrite() const { ::shutdown(fd_, SHUT_WR); }

// ---- LoopbackListener ----

LoopbackListener::LoopbackListener(const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length;
    if (address.find(':') != std::string::npos) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&storage);
        a6->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.c_str(), &a6->sin6_addr);
        length = sizeof *a6;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&storage);
        a4->sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &a4->sin_addr);
        length = sizeof *a4;
    }
    fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Has to be set before bind. Turning V6ONLY off lets a listener on "::" take IPv4 connections
    // too, whatever the system default.
    const int off = 0;
    if (storage.ss_family == AF_INET6)
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length), 0)
        << std::strerror(errno);
    EXPECT_EQ(::listen(fd_, 16), 0);
    // getsockname reads length as the buffer's size and overwrites it, so it is reset first. The
    // port was left zero for bind, and this call yields the one the system chose.
    length = sizeof storage;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length);
    port_ =
        ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<LoopbackPeer> LoopbackListener::accept() const {
    if (!waitUntilReady(fd_, POLLIN)) return nullptr;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<LoopbackPeer>(fd);
}

// Steps of 7 run through all 26 letters before repeating, and i / 251 shifts the sequence by one
// more letter every 251 bytes. The text starts "ahov"; index 251 gives (1757 + 1) % 26 = 16, 'q',
// where the unshifted pattern would have 'p'.
std::string patternBytes(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::unique_ptr<LoopbackPeer> dialLoopback(const std::string& host, uint16_t port) {
    sockaddr_storage storage{};
    socklen_t length;
    if (host.find(':') != std::string::npos) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&storage);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr);
        length = sizeof *a6;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&storage);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        ::inet_pton(AF_INET, host.c_str(), &a4->sin_addr);
        length = sizeof *a4;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LoopbackPeer>(fd);
}

uint16_t closedLoopbackPort() {
    LoopbackListener gone;
    return gone.port();  // closed again when gone goes away
}

// ---- PXAsyncSocketTestBase ----

void PXAsyncSocketTestBase::TearDown() {
    socket_.reset();
    VirtualTimeTest::TearDown();
}

std::shared_ptr<PXAsyncSocket> PXAsyncSocketTestBase::makeSocket() {
    return PXAsyncSocket::initWithDelegate(delegate_, DispatchQueue::main());
}

std::unique_ptr<LoopbackPeer> PXAsyncSocketTestBase::connect() {
    if (!socket_) socket_ = makeSocket();
    // Counts are cumulative, so a reconnect has to wait for one more than before: after one
    // earlier connection it waits for 2, where waiting for 1 would succeed at once.
    const size_t before = delegate_->count("connect");
    NSError error;
    EXPECT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), &error))
        << error.localizedDescription();
    // Blocks without running the main queue, so the "connect" callback is handled in waitFor()
    // below. After a failed expectation the peer may be null.
    auto peer = listener_.accept();
    EXPECT_TRUE(peer);
    EXPECT_TRUE(waitFor("connect", before + 1));
    return peer;
}

bool PXAsyncSocketTestBase::waitFor(const std::string& kind, size_t count) {
    return clock_.runUntil([&] { return delegate_->count(kind) >= count; });
}
