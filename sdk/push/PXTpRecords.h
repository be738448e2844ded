#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/push/PXTlvObject.h"

// The records of the push protocol: requests the library sends, the server's
// replies, and the records nested in them. Each is created with its defaults (strings
// "", numbers 0, nested records and lists as each says) and encoded and decoded by
// its declarations (PXTlvObject.h); tlvType() is "TP_CLIENT_PROTOCOL." and the name
// without "PX". The field tables are listed in PXTpRecords.cpp.

// The application's identity inside an unregister record.
class PXAppInfo : public PXTlvRecord<PXAppInfo> {
public:
    static constexpr const char* kClassName = "PXAppInfo";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.AppInfo";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_accessId = 0;
    PXTlvString tlv_accessKey{std::in_place};
    PXTlvString tlv_appCert{std::in_place};
    int8_t tlv_keyEncrypted = 0;
};

// One application to unregister.
class PXUnregInfo : public PXTlvRecord<PXUnregInfo> {
public:
    static constexpr const char* kClassName = "PXUnregInfo";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.UnregInfo";
    static PXTlvFieldList tlvFields();

    std::shared_ptr<PXAppInfo> tlv_appInfo = std::make_shared<PXAppInfo>();
    int8_t tlv_isUninstall = 0;
    uint32_t tlv_timestamp = 0;
};

// Facts about the device, sent with a registration; every field optional.
class PXDeviceInfo : public PXTlvRecord<PXDeviceInfo> {
public:
    static constexpr const char* kClassName = "PXDeviceInfo";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.DeviceInfo";
    static PXTlvFieldList tlvFields();

    PXTlvString tlv_imei{std::in_place};
    PXTlvString tlv_model{std::in_place};
    PXTlvString tlv_os{std::in_place};
    PXTlvString tlv_network{std::in_place};
    PXTlvString tlv_sdCard{std::in_place};
    PXTlvString tlv_sdDouble{std::in_place};
    PXTlvString tlv_resolution{std::in_place};
    PXTlvString tlv_manu{std::in_place};
    PXTlvString tlv_apiLevel{std::in_place};
    PXTlvString tlv_sdkVersion{std::in_place};
    PXTlvString tlv_sdkVersionName{std::in_place};
    PXTlvString tlv_appList{std::in_place};
    PXTlvString tlv_cpuInfo{std::in_place};
    PXTlvString tlv_language{std::in_place};
    PXTlvString tlv_timezone{std::in_place};
    PXTlvString tlv_launcherName{std::in_place};
    PXTlvString tlv_pxAppList{std::in_place};
};

// The network the device is on; every field optional.
class PXMutableInfo : public PXTlvRecord<PXMutableInfo> {
public:
    static constexpr const char* kClassName = "PXMutableInfo";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.MutableInfo";
    static PXTlvFieldList tlvFields();

    PXTlvString tlv_ssid{std::in_place};
    PXTlvString tlv_bssid{std::in_place};
    PXTlvString tlv_mac{std::in_place};
    PXTlvString tlv_wflist{std::in_place};
};

// One pushed message.
class PXTpPushMsg : public PXTlvRecord<PXTpPushMsg> {
public:
    static constexpr const char* kClassName = "PXTpPushMsg";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushMsg";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_msgId = 0;
    uint32_t tlv_accessId = 0;
    uint32_t tlv_busiMsgId = 0;
    PXTlvString tlv_title{std::in_place};
    PXTlvString tlv_content{std::in_place};
    uint32_t tlv_type = 0;
    PXTlvString tlv_appPkgName{std::in_place};
    uint32_t tlv_timestamp = 0;
    uint32_t tlv_multiPkg = 0;
    PXTlvString tlv_date{std::in_place};
    uint32_t tlv_serverTime = 0;
    int32_t tlv_ttl = 0;
};

// A report that a pushed message arrived.
class PXTpPushClientReport : public PXTlvRecord<PXTpPushClientReport> {
public:
    static constexpr const char* kClassName = "PXTpPushClientReport";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushClientReport";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_msgId = 0;
    uint32_t tlv_accessId = 0;
    int8_t tlv_isp = 0;
    int8_t tlv_apn = 0;
    int8_t tlv_pack = 0;
    PXTlvString tlv_qua{std::in_place};
    uint32_t tlv_locip = 0;
    uint16_t tlv_locport = 0;
    PXTlvString tlv_serviceHost{std::in_place};
    int64_t tlv_timeUs = 0;
    uint32_t tlv_confirmMs = 0;
    uint32_t tlv_broadcastId = 0;
    uint32_t tlv_timestamp = 0;
    uint32_t tlv_type = 0;
    uint32_t tlv_receiveTime = 0;
};

// A report that the user opened a pushed message.
class PXTpClickClientReport : public PXTlvRecord<PXTpClickClientReport> {
public:
    static constexpr const char* kClassName = "PXTpClickClientReport";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpClickClientReport";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_msgId = 0;
    uint32_t tlv_accessId = 0;
    uint32_t tlv_broadcastId = 0;
    uint32_t tlv_timestamp = 0;
    uint32_t tlv_type = 0;
    uint32_t tlv_clickTime = 0;
    uint32_t tlv_action = 0;
};

// Registers the device token and account (command 4).
class PXTpRegisterReq : public PXTlvRecord<PXTpRegisterReq> {
public:
    static constexpr const char* kClassName = "PXTpRegisterReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpRegisterReq";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_accessId = 0;
    PXTlvString tlv_accessKey{std::in_place};
    PXTlvString tlv_deviceId{std::in_place};
    PXTlvString tlv_appCert{std::in_place};
    PXTlvString tlv_account{std::in_place};
    PXTlvString tlv_ticket{std::in_place};
    uint8_t tlv_ticketType = 0;
    uint8_t tlv_deviceType = 0;
    std::shared_ptr<PXDeviceInfo> tlv_deviceInfo;
    PXTlvString tlv_token{std::in_place};
    uint8_t tlv_version = 0;
    int8_t tlv_keyEncrypted = 0;
    std::shared_ptr<PXMutableInfo> tlv_mutableInfo;
    uint8_t tlv_updateAutoTag = 0;
    PXTlvString tlv_appVersion{std::in_place};
    PXTlvString tlv_reserved{std::in_place};
};

// The reply to a registration.
class PXTpRegisterRsp : public PXTlvRecord<PXTpRegisterRsp> {
public:
    static constexpr const char* kClassName = "PXTpRegisterRsp";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpRegisterRsp";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_confVersion = 0;
    PXTlvString tlv_token{std::in_place};
};

// Opens a connection's session before another request (command 6).
class PXTpReconnectReq : public PXTlvRecord<PXTpReconnectReq> {
public:
    static constexpr const char* kClassName = "PXTpReconnectReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpReconnectReq";
    static PXTlvFieldList tlvFields();

    PXTlvString tlv_token{std::in_place};
    PXTlvString tlv_deviceId{std::in_place};
    uint8_t tlv_networkType = 0;
    PXTlvRecordList<PXUnregInfo> tlv_unregInfoList;
    PXTlvRecordList<PXTpPushClientReport> tlv_recvMsgList;
    std::shared_ptr<PXMutableInfo> tlv_mutableInfo;
    uint8_t tlv_deviceType = 0;
    PXTlvRecordList<PXTpClickClientReport> tlv_msgClickList;
    PXTlvString tlv_sdkVersion{std::in_place};
    PXTlvString tlv_reserved{std::in_place};
};

// The reply to a reconnect, with the messages kept while offline.
class PXTpReconnectRsp : public PXTlvRecord<PXTpReconnectRsp> {
public:
    static constexpr const char* kClassName = "PXTpReconnectRsp";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpReconnectRsp";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_confVersion = 0;
    PXTlvRecordList<PXTpPushMsg> tlv_appOfflinePushMsgList;
    int64_t tlv_timeUs = 0;
};

// Unregisters the application (command 5).
class PXTpUnregisterReq : public PXTlvRecord<PXTpUnregisterReq> {
public:
    static constexpr const char* kClassName = "PXTpUnregisterReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpUnregisterReq";
    static PXTlvFieldList tlvFields();

    std::shared_ptr<PXUnregInfo> tlv_unregInfo = std::make_shared<PXUnregInfo>();
    uint8_t tlv_deviceType = 0;
};

// The reply to an unregistration.
class PXTpUnregisterRsp : public PXTlvRecord<PXTpUnregisterRsp> {
public:
    static constexpr const char* kClassName = "PXTpUnregisterRsp";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpUnregisterRsp";
    static PXTlvFieldList tlvFields();

    int8_t tlv_unregResult = 0;
};

// Sets or deletes a tag of the device (command 15).
class PXTpTokenTagReq : public PXTlvRecord<PXTpTokenTagReq> {
public:
    static constexpr const char* kClassName = "PXTpTokenTagReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpTokenTagReq";
    static PXTlvFieldList tlvFields();

    uint32_t tlv_accessId = 0;
    PXTlvString tlv_tag{std::in_place};
    int32_t tlv_flag = 0;
};

// The reply to a tag request.
class PXTpTokenTagRsp : public PXTlvRecord<PXTpTokenTagRsp> {
public:
    static constexpr const char* kClassName = "PXTpTokenTagRsp";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpTokenTagRsp";
    static PXTlvFieldList tlvFields();

    int8_t tlv_padding = 0;
};

// Reports opened messages (command 16).
class PXTpPushClickReq : public PXTlvRecord<PXTpPushClickReq> {
public:
    static constexpr const char* kClassName = "PXTpPushClickReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushClickReq";
    static PXTlvFieldList tlvFields();

    PXTlvRecordList<PXTpClickClientReport> tlv_msgClickList =
        std::vector<std::shared_ptr<PXTpClickClientReport>>();
};

// The reply to a click report.
class PXTpPushClickRsp : public PXTlvRecord<PXTpPushClickRsp> {
public:
    static constexpr const char* kClassName = "PXTpPushClickRsp";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushClickRsp";
    static PXTlvFieldList tlvFields();

    int8_t tlv_padding = 0;
};

// Reports arrived messages; part of the protocol, sent by nothing here.
class PXTpPushVerifyReq : public PXTlvRecord<PXTpPushVerifyReq> {
public:
    static constexpr const char* kClassName = "PXTpPushVerifyReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushVerifyReq";
    static PXTlvFieldList tlvFields();

    PXTlvRecordList<PXTpPushClientReport> tlv_msgReportList =
        std::vector<std::shared_ptr<PXTpPushClientReport>>();
};

// The reply to an arrival report.
class PXTpPushVerifyRsp : public PXTlvRecord<PXTpPushVerifyRsp> {
public:
    static constexpr const char* kClassName = "PXTpPushVerifyRsp";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushVerifyRsp";
    static PXTlvFieldList tlvFields();

    int8_t tlv_padding = 0;
};

// Messages pushed to the client; part of the protocol, sent by nothing here.
class PXTpPushClientReq : public PXTlvRecord<PXTpPushClientReq> {
public:
    static constexpr const char* kClassName = "PXTpPushClientReq";
    static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.TpPushClientReq";
    static PXTlvFieldList tlvFields();

    PXTlvRecordList<PXTpPushMsg> tlv_msgList = std::vector<std::shared_ptr<PXTpPushMsg>>();
    int64_t tlv_timeUs = 0;
};

// Every record class above, by name, for the class registry.
struct PXTpRecordClass {
    const char* name;
    PXTlvClass::Maker maker;
    PXTlvClass::SlabMaker slabMaker = nullptr;
};
const std::vector<PXTpRecordClass>& PXTpRecordClasses();
