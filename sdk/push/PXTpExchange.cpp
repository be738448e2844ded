/*
 * Drives one request exchange over an asynchronous socket, from connecting to letting the socket
 * go. makeSocket() has to come before connect(), which otherwise answers false without running a
 * callback. From then on socket events lead: the connection queues a read under tag 0, arriving
 * bytes go to reader_ until a reply is whole, and didReadReply() passes it to the subclass. The
 * callbacks, socket_, self_ and finished_ are shared between threads under lock_.
 */
#include "sdk/push/PXTpExchange.h"

#include "platform/foundation/DispatchQueue.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXServiceSettings.h"
#include "sdk/push/PXTlv.h"

PXTpExchangeDelegate::PXTpExchangeDelegate(PXCallback success, PXCallback error)
    : success_(std::move(success)), error_(std::move(error)) {}

std::shared_ptr<PXAsyncSocket> PXTpExchangeDelegate::makeSocket(
    const std::shared_ptr<DispatchQueue>& queue) {
    auto socket = PXAsyncSocket::initWithDelegate(shared_from_this(), queue, queue);
    std::lock_guard guard(lock_);
    socket_ = socket;
    // From here the delegate owns itself, so dropping the outside references cannot destroy it in
    // mid-exchange; release() breaks this cycle.
    self_ = shared_from_this();
    return socket;
}

bool PXTpExchangeDelegate::connect() {
    std::shared_ptr<PXAsyncSocket> socket;
    {
        std::lock_guard guard(lock_);
        socket = socket_;
    }
    if (!socket) return false;
    NSError error;
    if (socket->connectToHost(PXServiceSettings::host(), PXServiceSettings::port(), kTimeout,
                              &error))
        return true;
    PXDebugLog("socket get error: %s", error.localizedDescription().c_str());
    refuse();
    return false;
}

void PXTpExchangeDelegate::writePacket(const Data& packet, int64_t tag) {
    std::shared_ptr<PXAsyncSocket> socket;
    {
        std::lock_guard guard(lock_);
        if (finished_) return;
        socket = socket_;
    }
    if (socket) socket->writeData(packet, kTimeout, tag);
}

void PXTpExchangeDelegate::finish(bool success) {
    PXCallback callback;
    std::shared_ptr<PXAsyncSocket> socket;
    {
        // The flag is tested and set under one lock, so when two endings race, one picks its
        // callback and the other returns. Posting and disconnecting wait until the lock is free,
        // because lock_ is not recursive and a delegate method entered from disconnect() would
        // block on it.
        std::lock_guard guard(lock_);
        if (finished_) return;
        finished_ = true;
        callback = success ? success_ : error_;
        socket = socket_;
    }
    if (callback) DispatchQueue::main()->async(std::move(callback));
    if (socket) socket->disconnect();
}

void PXTpExchangeDelegate::refuse() {
    finish(false);
    release();
}

bool PXTpExchangeDelegate::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

PXCallback PXTpExchangeDelegate::successCallback() const {
    std::lock_guard guard(lock_);
    return success_;
}

void PXTpExchangeDelegate::setSuccessCallback(PXCallback callback) {
    std::lock_guard guard(lock_);
    success_ = std::move(callback);
}

PXCallback PXTpExchangeDelegate::errorCallback() const {
    std::lock_guard guard(lock_);
    return error_;
}

void PXTpExchangeDelegate::setErrorCallback(PXCallback callback) {
    std::lock_guard guard(lock_);
    error_ = std::move(callback);
}

void PXTpExchangeDelegate::socketDidConnectToHost(const std::shared_ptr<PXAsyncSocket>& sock,
                                                  const std::string&, uint16_t) {
    readReply(sock, 0);
}

void PXTpExchangeDelegate::readReply(const std::shared_ptr<PXAsyncSocket>& sock, int64_t tag) {
    // A fresh reader drops the previous reply's bytes and state before the next length is asked
    // for.
    reader_ = PXTpReplyReader();
    sock->readDataToLength(reader_.bytesWanted(), kTimeout, tag);
}

void PXTpExchangeDelegate::socketDidReadData(const std::shared_ptr<PXAsyncSocket>& sock,
                                             const Data& data, int64_t tag) {
    switch (reader_.append(data)) {
        case PXTpReplyReader::State::NeedMore:
            sock->readDataToLength(reader_.bytesWanted(), kTimeout, tag);
            return;
        case PXTpReplyReader::State::Failed:
            PXDebugLog("[pxpush error]reply length is out of range");
            finish(false);
            return;
        case PXTpReplyReader::State::Complete: {
            uint8_t code = 255;
            const std::optional<Data> body = PXTlv::fromFullTlvData(reader_.reply(), &code);
            didReadReply(sock, code, body, tag);
            return;
        }
    }
}

void PXTpExchangeDelegate::socketDidDisconnect(const std::shared_ptr<PXAsyncSocket>&,
                                               const NSError*) {
    PXDebugLog("[pxpush]Finished.");
    // Does nothing when the exchange was already finished, so a success is not followed by the
    // error callback once its own disconnect arrives here.
    finish(false);
    release();
}

void PXTpExchangeDelegate::release() {
    auto keep = shared_from_this();  // the last reference may be self_
    // The references move into locals and are dropped after the guard has unlocked. Locals die in
    // reverse order, so keep goes last and lock_ outlives its guard.
    std::shared_ptr<PXAsyncSocket> socket;
    std::shared_ptr<PXTpExchangeDelegate> self;
    {
        std::lock_guard guard(lock_);
        socket = std::move(socket_);
        self = std::move(self_);
    }
}
