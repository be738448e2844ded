#pragma once

// What the socket suites share: a delegate that records every callback, plain loopback
// peers (a listener and the accepted end), and a fixture on virtual time whose socket
// reports to the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "sdk/push/PXAsyncSocket.h"
#include "tests/support/VirtualTimeTest.h"

// One delegate callback as it arrived.
struct SocketEvent {
    std::string kind = {};  // "connect", "disconnect", "read", "partialRead", "write",
                            // "partialWrite", "readTimeout", "writeTimeout", "closeReadStream",
                            // "newSocketQueue" (bytes: the peer's host), "accept", "secure",
                            // "trust"
    int64_t tag = 0;
    std::string bytes = {};  // read data, or the host of "connect"
    size_t length = 0;       // partial lengths, bytes done of time-out questions, port
    double elapsed = 0;      // time-out questions
    std::shared_ptr<const NSError> error = {};  // null for none
    bool nullSocket = false;
    NSTimeInterval time = 0;  // on the kit's clock
};

// Records every callback (any queue). Hooks run after recording, on the delegate queue.
class RecordingSocketDelegate : public PXAsyncSocketDelegate {
public:
    std::vector<SocketEvent> events() const;
    std::vector<SocketEvent> eventsOf(const std::string& kind) const;
    size_t count(const std::string& kind) const { return eventsOf(kind).size(); }

    // Answers to time-out questions, in order; 0 once used up.
    void setTimeoutAnswers(std::vector<NSTimeInterval> answers);
    std::function<void(const std::shared_ptr<PXAsyncSocket>&)> onConnect;
    std::function<void(const std::shared_ptr<PXAsyncSocket>&, const Data&, int64_t)> onRead;
    // TLS: judges the server's trust when set; unset, the delegate does not judge.
    std::function<void(const std::shared_ptr<SecTrust>&, std::function<void(bool)>)> onTrust;
    // Listening: the queue handed out for accepted sockets (null: the socket makes one),
    // and the accepted sockets, kept alive here.
    void setAcceptQueue(std::shared_ptr<DispatchQueue> queue);
    std::vector<std::shared_ptr<PXAsyncSocket>> acceptedSockets() const;

    void socketDidConnectToHost(const std::shared_ptr<PXAsyncSocket>& sock, const std::string& host,
                                uint16_t port) override;
    void socketDidDisconnect(const std::shared_ptr<PXAsyncSocket>& sock,
                             const NSError* error) override;
    void socketDidReadData(const std::shared_ptr<PXAsyncSocket>& sock, const Data& data,
                           int64_t tag) override;
    void socketDidReadPartialDataOfLength(const std::shared_ptr<PXAsyncSocket>& sock,
                                          size_t partialLength, int64_t tag) override;
    void socketDidWriteDataWithTag(const std::shared_ptr<PXAsyncSocket>& sock,
                                   int64_t tag) override;
    void socketDidWritePartialDataOfLength(const std::shared_ptr<PXAsyncSocket>& sock,
                                           size_t partialLength, int64_t tag) override;
    NSTimeInterval socketShouldTimeoutReadWithTag(const std::shared_ptr<PXAsyncSocket>& sock,
                                                  int64_t tag, NSTimeInterval elapsed,
                                                  size_t bytesDone) override;
    NSTimeInterval socketShouldTimeoutWriteWithTag(const std::shared_ptr<PXAsyncSocket>& sock,
                                                   int64_t tag, NSTimeInterval elapsed,
                                                   size_t bytesDone) override;
    void socketDidCloseReadStream(const std::shared_ptr<PXAsyncSocket>& sock) override;
    void socketDidSecure(const std::shared_ptr<PXAsyncSocket>& sock) override;
    bool socketDidReceiveTrust(const std::shared_ptr<PXAsyncSocket>& sock,
                               const std::shared_ptr<SecTrust>& trust,
                               std::function<void(bool)> completionHandler) override;
    std::shared_ptr<DispatchQueue> newSocketQueueForConnectionFromAddress(
        const Data& address, const std::shared_ptr<PXAsyncSocket>& sock) override;
    void socketDidAcceptNewSocket(const std::shared_ptr<PXAsyncSocket>& sock,
                                  const std::shared_ptr<PXAsyncSocket>& newSocket) override;

private:
    void record(SocketEvent event);
    NSTimeInterval nextAnswer();

    mutable std::mutex m_;
    std::vector<SocketEvent> events_;
    std::vector<NSTimeInterval> answers_;
    std::shared_ptr<DispatchQueue> acceptQueue_;
    std::vector<std::shared_ptr<PXAsyncSocket>> accepted_;
};

// The accepted end of a loopback connection: plain blocking calls, each bounded by a
// few real seconds so that a fault fails the test instead of hanging it.
class LoopbackPeer {
public:
    explicit LoopbackPeer(int fd) : fd_(fd) {}
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    void send(const std::string& bytes) const;
    // Exactly count bytes, or fewer when the stream ends or nothing comes for a while.
    std::string receive(size_t count) const;
    // Everything until the socket closes its end.
    std::string receiveUntilClosed() const;
    bool sawEndOfStream() const;
    void shutdownWrite() const;
    void close();
    int fd() const { return fd_; }

private:
    int fd_;
};

// A listening TCP socket on a loopback address with a port of the system's choice.
class LoopbackListener {
public:
    // "127.0.0.1", "::1", or "::" (both families, IPv4 as mapped addresses).
    explicit LoopbackListener(const std::string& address = "127.0.0.1");
    ~LoopbackListener();
    uint16_t port() const { return port_; }
    // The next connection, or nullptr when none comes within a few real seconds.
    std::unique_ptr<LoopbackPeer> accept() const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A plain blocking connection to host and port, or nullptr when it is refused.
std::unique_ptr<LoopbackPeer> dialLoopback(const std::string& host, uint16_t port);

// A port on which nothing listens.
uint16_t closedLoopbackPort();

// length bytes of a pattern in which a piece lost, doubled or moved shows.
std::string patternBytes(size_t length);

class PXAsyncSocketTestBase : public VirtualTimeTest {
protected:
    void TearDown() override;

    // A socket whose delegate is delegate_, reporting to the main queue.
    std::shared_ptr<PXAsyncSocket> makeSocket();
    // Connects socket_ (made first when missing) to listener_ and answers the accepted
    // peer once the socket has reported the connection.
    std::unique_ptr<LoopbackPeer> connect();
    // Runs the main loop until count callbacks of kind have come (real time, bounded).
    bool waitFor(const std::string& kind, size_t count = 1);

    std::shared_ptr<RecordingSocketDelegate> delegate_ =
        std::make_shared<RecordingSocketDelegate>();
    std::shared_ptr<PXAsyncSocket> socket_;
    LoopbackListener listener_;
};
