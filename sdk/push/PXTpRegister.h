#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/push/PXTpExchange.h"

class DispatchQueue;

// The socket side of a registration: takes the one reply; result 0 with a body writes
// the register row (the account sent, "" without one, registered, now) and succeeds,
// anything else fails.
class PXTpRegisterDelegate : public PXTpExchangeDelegate {
public:
    using PXTpExchangeDelegate::PXTpExchangeDelegate;

    PXCallback registerSuccessCallback() const { return successCallback(); }
    PXCallback registerErrorCallback() const { return errorCallback(); }
    // The account sent with the request (set by PXTpRegister::send).
    std::optional<std::string> account() const;
    void setAccount(std::optional<std::string> account);

protected:
    void didReadReply(const std::shared_ptr<PXAsyncSocket>& sock, uint8_t code,
                      const std::optional<Data>& body, int64_t tag) override;

private:
    mutable std::mutex accountLock_;
    std::optional<std::string> account_;
};

// One registration of the device token (and the account) with the push service: one
// connection, one request packet with command 4, one reply, then disconnection. Make it,
// connect(), send(), and let it go: the exchange keeps itself alive (PXTpExchange.h) and
// ends with exactly one of the callbacks, on the main queue.
//
// Every registration's socket runs on the one serial queue "PXTpRegisterQueue".
// Thread: connect() and send() on any thread (the application's main thread).
class PXTpRegister : public PXTpOperation<PXTpRegisterDelegate> {
public:
    static std::shared_ptr<PXTpRegister> initWithSuccessCallback(PXCallback success,
                                                                 PXCallback error);

    // Builds the request from the token text, access id, access key and account and
    // queues it. A missing token or access key, or a request that cannot be encoded,
    // ends the exchange with the error callback and sends nothing.
    void send(const std::optional<std::string>& token, uint32_t appID,
              const std::optional<std::string>& appkey, const std::optional<std::string>& account);

    const PXCallback& registerSuccessCallback() const { return success_; }
    const PXCallback& registerErrorCallback() const { return error_; }

    static const std::shared_ptr<DispatchQueue>& queue();

private:
    PXCallback success_, error_;
};
