#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/push/PXTpTwoPacketExchange.h"

class DispatchQueue;

// The socket side of an unregistration: after the reconnect, command 5 with the access id
// and the key made from the stored token, marked as an uninstall at the current time.
class PXTpUnregisterDelegate : public PXTpTwoPacketDelegate {
public:
    using PXTpTwoPacketDelegate::PXTpTwoPacketDelegate;
    PXCallback unRegisterSuccessCallback() const { return successCallback(); }
    PXCallback unRegisterErrorCallback() const { return errorCallback(); }

protected:
    std::optional<Data> secondPacket() override;
};

// Unregisters the device from the push service (two packets on one connection; see
// PXTpTwoPacketExchange.h). Make it, connect(), send(), let it go. The exchanges run on
// the serial queue "PXTpUnregisterQueue".
class PXTpUnregister : public PXTpOperation<PXTpUnregisterDelegate> {
public:
    static std::shared_ptr<PXTpUnregister> initWithSuccessCallback(PXCallback success,
                                                                   PXCallback error);
    // The token argument is not used: both packets carry the stored token.
    void send(const std::optional<std::string>& token);

    const PXCallback& unRegistersuccessCallback() const { return success_; }
    const PXCallback& unRegisterErrorCallback() const { return error_; }
    static const std::shared_ptr<DispatchQueue>& queue();

private:
    PXCallback success_, error_;
};
