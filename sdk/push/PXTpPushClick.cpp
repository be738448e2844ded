/*
 * Reports a click on a pushed message as the second packet of a two-packet exchange. The operation
 * object creates the delegate and its socket on a shared queue, send() stores the type and starts
 * the exchange, and secondPacket() later builds the report from the stored values.
 */
#include "sdk/push/PXTpPushClick.h"

#include "platform/foundation/DispatchQueue.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXTpRecords.h"

PXTpPushClickDelegate::PXTpPushClickDelegate(PXCallback success, PXCallback error, uint32_t bid,
                                             uint32_t ts)
    : PXTpTwoPacketDelegate(std::move(success), std::move(error)), bid_(bid), ts_(ts) {}

std::optional<Data> PXTpPushClickDelegate::secondPacket() {
    constexpr int32_t kClickCommand = 16;
    auto report = PXTpClickClientReport::object();
    report->tlv_msgId = 0;
    report->tlv_accessId = PXConfig::getInstance()->appId();
    report->tlv_broadcastId = bid_;
    report->tlv_timestamp = ts_;
    report->tlv_type = type_;
    auto request = PXTpPushClickReq::object();
    // The request takes a list, so the single report is wrapped in a vector of one before framing
    // with command 16.
    request->tlv_msgClickList = std::vector<std::shared_ptr<PXTpClickClientReport>>{report};
    return PXTpFramedPacket(*request, kClickCommand);
}

const std::shared_ptr<DispatchQueue>& PXTpPushClick::queue() {
    // Created on the first call and never freed, so the reference stays valid even during static
    // destruction.
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::create("PXTpPushClickQueue"));
    return *queue;
}

std::shared_ptr<PXTpPushClick> PXTpPushClick::initWithSuccessCallback(PXCallback success,
                                                                      PXCallback error,
                                                                      uint32_t bid, uint32_t ts) {
    auto operation = std::make_shared<PXTpPushClick>();
    // Copied here first, because the arguments are moved into the delegate below.
    operation->success_ = success;
    operation->error_ = error;
    operation->start(
        std::make_shared<PXTpPushClickDelegate>(std::move(success), std::move(error), bid, ts),
        queue());
    return operation;
}

void PXTpPushClick::send(uint32_t type) {
    // The type must be stored before the exchange starts; otherwise secondPacket() could still
    // read the initial 0.
    delegate_->setType(type);
    delegate_->sendFirst();
}

void PXTpPushClick::setClicksuccessCallback(PXCallback callback) {
    success_ = callback;
    delegate_->setSuccessCallback(std::move(callback));
}

void PXTpPushClick::setClickErrorCallback(PXCallback callback) {
    error_ = callback;
    delegate_->setErrorCallback(std::move(callback));
}
