/*
 * Drives a reconnect followed by one operation packet on the same connection, using the packet's
 * tag to tell which reply has come in.
 */
#include "sdk/push/PXTpTwoPacketExchange.h"

#include "sdk/push/PXStore.h"
#include "sdk/push/PXTpRecords.h"

namespace {

constexpr int32_t kReconnectCommand = 6;
constexpr int64_t kReconnectTag = 0;
constexpr int64_t kOperationTag = 1;

}  // namespace

void PXTpTwoPacketDelegate::sendFirst() {
    auto request = PXTpReconnectReq::object();
    // Without a stored token the field keeps its default "" and the reconnect is still sent.
    if (auto token = PXStore::getInstance()->getLocalToken()) request->tlv_token = *token;
    request->tlv_mutableInfo = PXMutableInfo::object();
    request->tlv_deviceType = 1;
    const std::optional<Data> packet = PXTpFramedPacket(*request, kReconnectCommand);
    if (!packet) {
        finish(false);
        return;
    }
    writePacket(*packet, kReconnectTag);
}

void PXTpTwoPacketDelegate::sendSecond(const std::shared_ptr<PXAsyncSocket>& sock) {
    const std::optional<Data> packet = secondPacket();
    if (!packet) {
        finish(false);
        return;
    }
    writePacket(*packet, kOperationTag);
    readReply(sock, kOperationTag);
}

// A nonzero result ends the exchange at either step. A reconnect reply needs no body to move on,
// while the operation's reply succeeds only with one.
void PXTpTwoPacketDelegate::didReadReply(const std::shared_ptr<PXAsyncSocket>& sock, uint8_t code,
                                         const std::optional<Data>& body, int64_t tag) {
    if (code != 0) {
        finish(false);
    } else if (tag == kReconnectTag) {
        sendSecond(sock);  // the connection stays open for the second reply
    } else {
        finish(body.has_value());
    }
}
