/*
 * Sets or deletes a device tag through the two-packet exchange. The operation checks the tag in
 * connect, send starts the reconnect, and the delegate supplies the tag packet once that reconnect
 * is accepted.
 */
#include "sdk/push/PXTpTokenTag.h"

#include "platform/foundation/DispatchQueue.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXTpRecords.h"

PXTpTokenTagDelegate::PXTpTokenTagDelegate(PXCallback success, PXCallback error,
                                           std::optional<std::string> tag, uint8_t flag)
    : PXTpTwoPacketDelegate(std::move(success), std::move(error)),
      tag_(std::move(tag)),
      flag_(flag) {}

// Runs on the second step of the exchange, so the access id is read from the configuration at that
// moment and not when the operation was made. The tag and flag are fixed at construction.
std::optional<Data> PXTpTokenTagDelegate::secondPacket() {
    constexpr int32_t kTagCommand = 15;
    auto request = PXTpTokenTagReq::object();
    request->tlv_accessId = PXConfig::getInstance()->appId();
    request->tlv_tag = tag_;
    request->tlv_flag = flag_;
    return PXTpFramedPacket(*request, kTagCommand);
}

const std::shared_ptr<DispatchQueue>& PXTpTokenTag::queue() {
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::create("PXTpTokenTagQueue"));
    return *queue;
}

std::shared_ptr<PXTpTokenTag> PXTpTokenTag::initWithSuccessCallback(PXCallback success,
                                                                    PXCallback error,
                                                                    std::optional<std::string> tag,
                                                                    uint8_t flag) {
    // Callbacks are copied into the operation before the originals are moved into the delegate.
    auto operation = std::make_shared<PXTpTokenTag>();
    operation->success_ = success;
    operation->error_ = error;
    operation->start(std::make_shared<PXTpTokenTagDelegate>(std::move(success), std::move(error),
                                                            std::move(tag), flag),
                     queue());
    return operation;
}

// Hides the base connect, so the tag check applies to calls made through PXTpTokenTag.
bool PXTpTokenTag::connect() {
    if (!delegate_->tag()) {  // reported before any connection is opened
        PXDebugLog("[pxwarn]tag's value is nil");
        delegate_->refuse();
        return false;
    }
    return PXTpOperation::connect();
}

void PXTpTokenTag::send() {
    // After a refused connect the exchange has already ended, so a caller that goes on to send
    // queues nothing.
    if (delegate_->isFinished()) return;
    delegate_->sendFirst();
}
