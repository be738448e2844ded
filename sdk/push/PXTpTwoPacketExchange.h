#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "sdk/push/PXTpExchange.h"

// The socket side of the exchanges that first re-identify the device (unregister, tag,
// click report): a reconnect packet (command 6, tag 0) with the stored device token;
// when the service accepts it (result 0), the operation's own packet (tag 1) on the same
// connection; the operation succeeds when that reply has result 0 and a body.
class PXTpTwoPacketDelegate : public PXTpExchangeDelegate {
public:
    using PXTpExchangeDelegate::PXTpExchangeDelegate;

    // Queues the reconnect packet (tag 0); the reply is read once connected. A packet
    // that cannot be built ends the exchange with the error callback.
    void sendFirst();
    // Queues the operation's own packet (tag 1) and the read of its reply.
    void sendSecond(const std::shared_ptr<PXAsyncSocket>& sock);

protected:
    // The operation's own framed packet, built when the reconnect has been accepted;
    // nullopt (after any log line) to end the exchange with the error callback.
    virtual std::optional<Data> secondPacket() = 0;
    void didReadReply(const std::shared_ptr<PXAsyncSocket>& sock, uint8_t code,
                      const std::optional<Data>& body, int64_t tag) override;
};
