/*
 * Sends one registration request and records the account once the service accepts it.
 * initWithSuccessCallback builds an operation with a delegate on a shared queue; send fills in the
 * request record, frames it under command 4 and hands it to the delegate to write. The account is
 * the state the two sides share: send stores it in the delegate before the packet is queued, and
 * didReadReply reads it back for the database row.
 */
#include "sdk/push/PXTpRegister.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXSetting.h"
#include "sdk/push/PXSqlite.h"
#include "sdk/push/PXTpRecords.h"

namespace {

constexpr int32_t kRegisterCommand = 4;

// The "reserved" text: the channel and game server, each only when set.
std::string reservedText() {
    // A key is added when its setting has a value, so with channel "a" and no game server the
    // dictionary holds just ch = "a". With neither set, an empty dictionary is still turned into
    // text and sent.
    auto setting = PXSetting::getInstance();
    Value reserved = Value::dictionary({});
    if (auto channel = setting->Channel()) reserved.set("ch", *channel);
    if (auto gameServer = setting->GameServer()) reserved.set("gs", *gameServer);
    return PXHelper::getInstance()->getJson(reserved);
}

}  // namespace

std::optional<std::string> PXTpRegisterDelegate::account() const {
    // The lock is needed because send may run on the application's thread while the reply is
    // handled on the socket's queue. The caller gets a copy, so nothing refers to account_ once
    // the lock is released.
    std::lock_guard guard(accountLock_);
    return account_;
}

void PXTpRegisterDelegate::setAccount(std::optional<std::string> account) {
    std::lock_guard guard(accountLock_);
    account_ = std::move(account);
}

void PXTpRegisterDelegate::didReadReply(const std::shared_ptr<PXAsyncSocket>&, uint8_t code,
                                        const std::optional<Data>& body, int64_t) {
    if (code != 0 || !body) {
        finish(false);
        return;
    }
    // The body's content is not decoded; its presence with result 0 is enough. The row is handed
    // to the store before finish(true), so the success callback comes after that call.
    PXRegisterModel model;
    model.Account = account().value_or("");
    model.IsRegistered = 1;
    PXSqlite::getInstance()->storeRegisterModel(std::move(model));
    finish(true);
}

const std::shared_ptr<DispatchQueue>& PXTpRegister::queue() {
    // The queue is held through a pointer that is not deleted, so no static destructor releases it
    // at process exit while socket work may still use it.
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::create("PXTpRegisterQueue"));
    return *queue;
}

std::shared_ptr<PXTpRegister> PXTpRegister::initWithSuccessCallback(PXCallback success,
                                                                    PXCallback error) {
    auto operation = std::make_shared<PXTpRegister>();
    // The callbacks are copied here first because the next statement moves them into the delegate;
    // swapping the order would leave these members with moved-from values.
    operation->success_ = success;
    operation->error_ = error;
    operation->start(std::make_shared<PXTpRegisterDelegate>(std::move(success), std::move(error)),
                     queue());
    return operation;
}

void PXTpRegister::send(const std::optional<std::string>& token, uint32_t appID,
                        const std::optional<std::string>& appkey,
                        const std::optional<std::string>& account) {
    if (!appkey) PXDebugLog("[pxpuh error]appkey is nil");
    if (!token) PXDebugLog("[pxpuh error]deviceTokenStr is nil");
    delegate_->setAccount(account);

    auto helper = PXHelper::getInstance();
    auto request = PXTpRegisterReq::object();
    request->tlv_accessId = appID;
    if (account) request->tlv_account = *account;
    if (token) request->tlv_token = *token;

    if (!token || !appkey) {  // no text to digest, or no key to digest with
        PXDebugLog("[pxpuh error]md5 value is nil");
        delegate_->finish(false);
        return;
    }
    // The key is the digest of the token followed directly by the access key: token "ab" and key
    // "cd" digest "abcd". PXTpUnregisterDelegate joins them in the same order, so the two must
    // change together.
    const std::optional<std::string> accessKey = helper->md5(*token + *appkey);
    if (!accessKey || accessKey->empty()) {
        PXDebugLog("[pxpuh error]md5 value is nil");
        delegate_->finish(false);
        return;
    }
    request->tlv_accessKey = *accessKey;
    request->tlv_deviceType = 1;
    request->tlv_deviceId = "";
    request->tlv_appCert = "";
    request->tlv_keyEncrypted = 1;
    request->tlv_appVersion = helper->getAppVersion();
    const Value ssid = helper->fetchSSIDInfo();
    auto mutableInfo = PXMutableInfo::object();
    // Network names go out in lower case, so "HomeNet" is sent as "homenet".
    mutableInfo->tlv_ssid = NSString::lowercaseString(ssid["SSID"].stringValue());
    mutableInfo->tlv_bssid = NSString::lowercaseString(ssid["BSSID"].stringValue());
    mutableInfo->tlv_mac = PXHelper::getMacAddress();
    request->tlv_mutableInfo = mutableInfo;
    request->tlv_updateAutoTag = 2;
    auto deviceInfo = PXDeviceInfo::object();
    deviceInfo->tlv_language = helper->getLanguage();
    request->tlv_deviceInfo = deviceInfo;
    request->tlv_reserved = reservedText();

    const std::optional<Data> packet = PXTpFramedPacket(*request, kRegisterCommand);
    if (!packet) {
        delegate_->finish(false);
        return;
    }
    delegate_->writePacket(*packet, 0);
}
