#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sdk/push/PXTpTwoPacketExchange.h"

class DispatchQueue;

// The socket side of a click report: after the reconnect, command 16 with one report of
// the broadcast id, time stamp and type (1 opened by the user, 2 received while active).
class PXTpPushClickDelegate : public PXTpTwoPacketDelegate {
public:
    PXTpPushClickDelegate(PXCallback success, PXCallback error, uint32_t bid, uint32_t ts);
    PXCallback clicksuccessCallback() const { return successCallback(); }
    PXCallback clickErrorCallback() const { return errorCallback(); }
    uint32_t bid() const { return bid_; }
    uint32_t ts() const { return ts_; }
    uint32_t type() const { return type_; }
    void setType(uint32_t type) { type_ = type; }

protected:
    std::optional<Data> secondPacket() override;

private:
    const uint32_t bid_, ts_;
    std::atomic<uint32_t> type_{0};
};

// Reports that a pushed message was opened or received (two packets on one connection;
// see PXTpTwoPacketExchange.h). The exchanges run on the serial queue
// "PXTpPushClickQueue".
class PXTpPushClick : public PXTpOperation<PXTpPushClickDelegate> {
public:
    static constexpr uint32_t kTypeOpened = 1;
    static constexpr uint32_t kTypeReceivedWhileActive = 2;

    static std::shared_ptr<PXTpPushClick> initWithSuccessCallback(PXCallback success,
                                                                  PXCallback error, uint32_t bid,
                                                                  uint32_t ts);
    void send(uint32_t type);

    const PXCallback& clicksuccessCallback() const { return success_; }
    const PXCallback& clickErrorCallback() const { return error_; }
    // Each also hands the callback to the exchange.
    void setClicksuccessCallback(PXCallback callback);
    void setClickErrorCallback(PXCallback callback);
    static const std::shared_ptr<DispatchQueue>& queue();

private:
    PXCallback success_, error_;
};
