#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "sdk/push/PXAsyncSocket.h"
#include "sdk/push/PXTlv.h"
#include "sdk/push/PXTpReplyReader.h"

class DispatchQueue;

// An optional callback of the push library: no arguments, no result.
using PXCallback = std::function<void()>;

// The socket side of one exchange with the push service (register, unregister, tag,
// click report): the socket's delegate, which connects, writes the request packets,
// reads each reply whole (PXTpReplyReader) and ends the exchange.
//
// Lifecycle:
//   Created --connect()--> Connecting --connected--> reply read queued (tag 0) --reply-->
//   didReadReply() ... --finish()--> disconnect requested --disconnected--> Released
// An immediate refusal of connect() ends the exchange at once (no disconnection follows).
//
// Callbacks: every exchange ends with exactly one of its two callbacks, where one was
// given: the success callback when a subclass finishes it with success, the error
// callback on every other end (a refused or failed connection, a time-out, the peer
// closing, a malformed reply, a refusal by the service). Each is posted to the main queue.
// Success without a success callback runs nothing.
//
// Lifetime: the delegate keeps itself and its socket alive from makeSocket() until the
// socket reports its disconnection (or the connect call is refused), and no longer; the
// operation object that made it may go at once.
// Thread: connect(), writePacket() and finish() may be called from any thread; the
// socket callbacks and didReadReply() run on the exchange kind's queue.
class PXTpExchangeDelegate : public PXAsyncSocketDelegate,
                             public std::enable_shared_from_this<PXTpExchangeDelegate> {
public:
    // Every connect, read and write of an exchange gives up after this many seconds.
    static constexpr NSTimeInterval kTimeout = 20;

    PXTpExchangeDelegate(PXCallback success, PXCallback error);

    // Makes the exchange's socket, with queue as both its socket queue and its delegate
    // queue, and holds it (and this delegate) until the disconnection.
    std::shared_ptr<PXAsyncSocket> makeSocket(const std::shared_ptr<DispatchQueue>& queue);
    // Starts connecting to the push service (PXServiceSettings) with the 20-second
    // time-out. An immediate refusal logs "socket get error: ...", ends the exchange
    // with the error callback and answers false.
    bool connect();
    // Queues the packet with the 20-second time-out; nothing once the exchange ended.
    void writePacket(const Data& packet, int64_t tag);
    // Ends the exchange once: posts the success or the error callback, then asks the
    // socket to disconnect. Later calls do nothing.
    void finish(bool success);
    // Ends the exchange before its socket started connecting: the error callback, and
    // the socket and this delegate are let go at once, since no disconnection will come.
    void refuse();
    bool isFinished() const;

    PXCallback successCallback() const;
    void setSuccessCallback(PXCallback callback);
    PXCallback errorCallback() const;
    void setErrorCallback(PXCallback callback);

    void socketDidConnectToHost(const std::shared_ptr<PXAsyncSocket>& sock, const std::string& host,
                                uint16_t port) override;
    void socketDidReadData(const std::shared_ptr<PXAsyncSocket>& sock, const Data& data,
                           int64_t tag) override;
    void socketDidDisconnect(const std::shared_ptr<PXAsyncSocket>& sock,
                             const NSError* error) override;

protected:
    // Queues the read of one whole reply under tag (the reply to the packet written
    // with that tag).
    void readReply(const std::shared_ptr<PXAsyncSocket>& sock, int64_t tag);
    // A whole reply arrived for the read of tag: its result code (255 when it has none)
    // and body, as PXTlv::fromFullTlvData gives them. The subclass finishes the exchange
    // or goes on with it.
    virtual void didReadReply(const std::shared_ptr<PXAsyncSocket>& sock, uint8_t code,
                              const std::optional<Data>& body, int64_t tag) = 0;

private:
    // Lets go of the socket and of this delegate.
    void release();

    mutable std::mutex lock_;
    PXCallback success_, error_;
    std::shared_ptr<PXAsyncSocket> socket_;
    std::shared_ptr<PXTpExchangeDelegate> self_;
    bool finished_ = false;
    PXTpReplyReader reader_;  // on the socket queue only
};

// What every operation object has: the delegate and socket of its exchange, made
// together on the kind's queue, and the call that starts connecting. The object may be
// let go once its exchange has started.
template <class Delegate>
class PXTpOperation {
public:
    // Starts connecting; false (with the error callback) when refused at once.
    bool connect() { return delegate_->connect(); }
    const std::shared_ptr<PXAsyncSocket>& socket() const { return socket_; }
    const std::shared_ptr<Delegate>& delegate() const { return delegate_; }

protected:
    void start(std::shared_ptr<Delegate> delegate, const std::shared_ptr<DispatchQueue>& queue) {
        delegate_ = std::move(delegate);
        socket_ = delegate_->makeSocket(queue);
    }

    std::shared_ptr<Delegate> delegate_;
    std::shared_ptr<PXAsyncSocket> socket_;
};

// The record's encoding framed with the command; nullopt when either step fails (each
// logs its own failure).
template <class Record>
std::optional<Data> PXTpFramedPacket(const Record& record, int32_t command) {
    const std::optional<Data> body = record.toData();
    return body ? PXTlv::toFullTlvData(*body, command) : std::nullopt;
}
