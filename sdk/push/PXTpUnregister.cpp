/*
 * Unregisters the device by sending command 5 after an accepted reconnect. The base delegate runs
 * the exchange and calls secondPacket for the request, which is built from the stored token and
 * the configuration as they are at that time.
 */
#include "sdk/push/PXTpUnregister.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXStore.h"
#include "sdk/push/PXTpRecords.h"

std::optional<Data> PXTpUnregisterDelegate::secondPacket() {
    constexpr int32_t kUnregisterCommand = 5;
    auto config = PXConfig::getInstance();
    const std::optional<std::string> token = PXStore::getInstance()->getLocalToken();
    const std::optional<std::string> appkey = config->appkey();
    std::optional<std::string> accessKey;
    // This must join token and access key in the same order as PXTpRegister::send, so that the
    // same pair yields the same digest. If either is missing, accessKey stays empty and the check
    // below ends the exchange.
    if (token && appkey) accessKey = PXHelper::getInstance()->md5(*token + *appkey);
    if (!accessKey || accessKey->empty()) {
        PXDebugLog("[pxpuh error]md5 value is nil");
        return std::nullopt;
    }
    auto request = PXTpUnregisterReq::object();
    auto appInfo = PXAppInfo::object();
    appInfo->tlv_accessId = config->appId();
    appInfo->tlv_accessKey = *accessKey;
    appInfo->tlv_appCert = "";
    appInfo->tlv_keyEncrypted = 1;
    // tlv_unregInfo is created along with the request, so it can be written through directly; its
    // default application record is replaced by the one filled in here.
    request->tlv_unregInfo->tlv_appInfo = appInfo;
    request->tlv_unregInfo->tlv_isUninstall = 1;
    // Whole seconds since 1970, truncated, as the 32-bit field holds them.
    request->tlv_unregInfo->tlv_timestamp =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(Clock::wallTime())));
    request->tlv_deviceType = 1;
    return PXTpFramedPacket(*request, kUnregisterCommand);
}

const std::shared_ptr<DispatchQueue>& PXTpUnregister::queue() {
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::create("PXTpUnregisterQueue"));
    return *queue;
}

std::shared_ptr<PXTpUnregister> PXTpUnregister::initWithSuccessCallback(PXCallback success,
                                                                        PXCallback error) {
    auto operation = std::make_shared<PXTpUnregister>();
    // Copied before the moves below, which would otherwise leave nothing to store.
    operation->success_ = success;
    operation->error_ = error;
    operation->start(std::make_shared<PXTpUnregisterDelegate>(std::move(success), std::move(error)),
                     queue());
    return operation;
}

// Queues the reconnect; the unregister packet follows from the reply handler.
void PXTpUnregister::send(const std::optional<std::string>&) { delegate_->sendFirst(); }
