/*
 * Describes how the push service's records map to tagged fields, and lists the record classes in
 * one table. Each tlvFields() pairs a declaration string with the member that holds the value, in
 * ascending tag order, and the name in the string equals the member's name without its tlv_
 * prefix. PXTpRecordClasses() then ties each class name to functions that make its objects. A new
 * record needs both a field list and a row in that table.
 */
#include "sdk/push/PXTpRecords.h"

// Each record's fields, one declaration per member: "tlvv2_p_" tag, "r" (required) or
// "o" (optional), the name, and for lists "__b0x9i_V" and the element's class.

PXTlvFieldList PXAppInfo::tlvFields() {
    // The same four names appear in PXTpRegisterReq under partly different tags: appCert is 2 here
    // and 3 there, keyEncrypted 3 here and 11 there. A declaration therefore cannot be copied from
    // one record to the other without checking its tag.
    return {
        tlvField("tlvv2_p_0_r_accessId", &PXAppInfo::tlv_accessId),
        tlvField("tlvv2_p_1_r_accessKey", &PXAppInfo::tlv_accessKey),
        tlvField("tlvv2_p_2_r_appCert", &PXAppInfo::tlv_appCert),
        tlvField("tlvv2_p_3_o_keyEncrypted", &PXAppInfo::tlv_keyEncrypted),
    };
}

// This is also the element class of the unregInfoList field in PXTpReconnectReq, so a change to
// these tags alters the reconnect packet as well as the unregister data.
PXTlvFieldList PXUnregInfo::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_appInfo", &PXUnregInfo::tlv_appInfo),
        tlvField("tlvv2_p_1_r_isUninstall", &PXUnregInfo::tlv_isUninstall),
        tlvField("tlvv2_p_2_o_timestamp", &PXUnregInfo::tlv_timestamp),
    };
}

// All fields are optional, and tag 11 is not used. Position and tag therefore part ways after
// sdkVersionName: appList is the twelfth entry, at index 11, but carries tag 12. Tags have to be
// read from the strings, not counted from the list.
PXTlvFieldList PXDeviceInfo::tlvFields() {
    return {
        tlvField("tlvv2_p_0_o_imei", &PXDeviceInfo::tlv_imei),
        tlvField("tlvv2_p_1_o_model", &PXDeviceInfo::tlv_model),
        tlvField("tlvv2_p_2_o_os", &PXDeviceInfo::tlv_os),
        tlvField("tlvv2_p_3_o_network", &PXDeviceInfo::tlv_network),
        tlvField("tlvv2_p_4_o_sdCard", &PXDeviceInfo::tlv_sdCard),
        tlvField("tlvv2_p_5_o_sdDouble", &PXDeviceInfo::tlv_sdDouble),
        tlvField("tlvv2_p_6_o_resolution", &PXDeviceInfo::tlv_resolution),
        tlvField("tlvv2_p_7_o_manu", &PXDeviceInfo::tlv_manu),
        tlvField("tlvv2_p_8_o_apiLevel", &PXDeviceInfo::tlv_apiLevel),
        tlvField("tlvv2_p_9_o_sdkVersion", &PXDeviceInfo::tlv_sdkVersion),
        tlvField("tlvv2_p_10_o_sdkVersionName", &PXDeviceInfo::tlv_sdkVersionName),
        tlvField("tlvv2_p_12_o_appList", &PXDeviceInfo::tlv_appList),
        tlvField("tlvv2_p_13_o_cpuInfo", &PXDeviceInfo::tlv_cpuInfo),
        tlvField("tlvv2_p_14_o_language", &PXDeviceInfo::tlv_language),
        tlvField("tlvv2_p_15_o_timezone", &PXDeviceInfo::tlv_timezone),
        tlvField("tlvv2_p_16_o_launcherName", &PXDeviceInfo::tlv_launcherName),
        tlvField("tlvv2_p_17_o_pxAppList", &PXDeviceInfo::tlv_pxAppList),
    };
}

// All four fields are optional. wflist is declared like a plain field, without the list marker and
// element class that the lists of records carry.
PXTlvFieldList PXMutableInfo::tlvFields() {
    return {
        tlvField("tlvv2_p_0_o_ssid", &PXMutableInfo::tlv_ssid),
        tlvField("tlvv2_p_1_o_bssid", &PXMutableInfo::tlv_bssid),
        tlvField("tlvv2_p_2_o_mac", &PXMutableInfo::tlv_mac),
        tlvField("tlvv2_p_3_o_wflist", &PXMutableInfo::tlv_wflist),
    };
}

// Element class of two lists: the offline messages in PXTpReconnectRsp and msgList in
// PXTpPushClientReq. Tags 0 to 5 are required and 6 to 11 optional.
PXTlvFieldList PXTpPushMsg::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_msgId", &PXTpPushMsg::tlv_msgId),
        tlvField("tlvv2_p_1_r_accessId", &PXTpPushMsg::tlv_accessId),
        tlvField("tlvv2_p_2_r_busiMsgId", &PXTpPushMsg::tlv_busiMsgId),
        tlvField("tlvv2_p_3_r_title", &PXTpPushMsg::tlv_title),
        tlvField("tlvv2_p_4_r_content", &PXTpPushMsg::tlv_content),
        tlvField("tlvv2_p_5_r_type", &PXTpPushMsg::tlv_type),
        tlvField("tlvv2_p_6_o_appPkgName", &PXTpPushMsg::tlv_appPkgName),
        tlvField("tlvv2_p_7_o_timestamp", &PXTpPushMsg::tlv_timestamp),
        tlvField("tlvv2_p_8_o_multiPkg", &PXTpPushMsg::tlv_multiPkg),
        tlvField("tlvv2_p_9_o_date", &PXTpPushMsg::tlv_date),
        tlvField("tlvv2_p_10_o_serverTime", &PXTpPushMsg::tlv_serverTime),
        tlvField("tlvv2_p_11_o_ttl", &PXTpPushMsg::tlv_ttl),
    };
}

// Element class for recvMsgList in PXTpReconnectReq and msgReportList in PXTpPushVerifyReq. Just
// msgId and accessId are required.
PXTlvFieldList PXTpPushClientReport::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_msgId", &PXTpPushClientReport::tlv_msgId),
        tlvField("tlvv2_p_1_r_accessId", &PXTpPushClientReport::tlv_accessId),
        tlvField("tlvv2_p_2_o_isp", &PXTpPushClientReport::tlv_isp),
        tlvField("tlvv2_p_3_o_apn", &PXTpPushClientReport::tlv_apn),
        tlvField("tlvv2_p_4_o_pack", &PXTpPushClientReport::tlv_pack),
        tlvField("tlvv2_p_5_o_qua", &PXTpPushClientReport::tlv_qua),
        tlvField("tlvv2_p_6_o_locip", &PXTpPushClientReport::tlv_locip),
        tlvField("tlvv2_p_7_o_locport", &PXTpPushClientReport::tlv_locport),
        tlvField("tlvv2_p_8_o_serviceHost", &PXTpPushClientReport::tlv_serviceHost),
        tlvField("tlvv2_p_9_o_timeUs", &PXTpPushClientReport::tlv_timeUs),
        tlvField("tlvv2_p_10_o_confirmMs", &PXTpPushClientReport::tlv_confirmMs),
        tlvField("tlvv2_p_11_o_broadcastId", &PXTpPushClientReport::tlv_broadcastId),
        tlvField("tlvv2_p_12_o_timestamp", &PXTpPushClientReport::tlv_timestamp),
        tlvField("tlvv2_p_13_o_type", &PXTpPushClientReport::tlv_type),
        tlvField("tlvv2_p_14_o_receiveTime", &PXTpPushClientReport::tlv_receiveTime),
    };
}

// Starts like PXTpPushClientReport with msgId 0 and accessId 1, then diverges: broadcastId,
// timestamp and type are 2, 3 and 4 here but 11, 12 and 13 there.
// PXTpPushClickDelegate::secondPacket() fills tags 0 to 4 and does not set clickTime or action.
PXTlvFieldList PXTpClickClientReport::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_msgId", &PXTpClickClientReport::tlv_msgId),
        tlvField("tlvv2_p_1_r_accessId", &PXTpClickClientReport::tlv_accessId),
        tlvField("tlvv2_p_2_o_broadcastId", &PXTpClickClientReport::tlv_broadcastId),
        tlvField("tlvv2_p_3_o_timestamp", &PXTpClickClientReport::tlv_timestamp),
        tlvField("tlvv2_p_4_o_type", &PXTpClickClientReport::tlv_type),
        tlvField("tlvv2_p_5_o_clickTime", &PXTpClickClientReport::tlv_clickTime),
        tlvField("tlvv2_p_6_o_action", &PXTpClickClientReport::tlv_action),
    };
}

// The first four tags are required and the other twelve optional. Some names recur in other
// requests under other tags: deviceType is 7 here, 6 in PXTpReconnectReq and 1 in
// PXTpUnregisterReq.
PXTlvFieldList PXTpRegisterReq::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_accessId", &PXTpRegisterReq::tlv_accessId),
        tlvField("tlvv2_p_1_r_accessKey", &PXTpRegisterReq::tlv_accessKey),
        tlvField("tlvv2_p_2_r_deviceId", &PXTpRegisterReq::tlv_deviceId),
        tlvField("tlvv2_p_3_r_appCert", &PXTpRegisterReq::tlv_appCert),
        tlvField("tlvv2_p_4_o_account", &PXTpRegisterReq::tlv_account),
        tlvField("tlvv2_p_5_o_ticket", &PXTpRegisterReq::tlv_ticket),
        tlvField("tlvv2_p_6_o_ticketType", &PXTpRegisterReq::tlv_ticketType),
        tlvField("tlvv2_p_7_o_deviceType", &PXTpRegisterReq::tlv_deviceType),
        tlvField("tlvv2_p_8_o_deviceInfo", &PXTpRegisterReq::tlv_deviceInfo),
        tlvField("tlvv2_p_9_o_token", &PXTpRegisterReq::tlv_token),
        tlvField("tlvv2_p_10_o_version", &PXTpRegisterReq::tlv_version),
        tlvField("tlvv2_p_11_o_keyEncrypted", &PXTpRegisterReq::tlv_keyEncrypted),
        tlvField("tlvv2_p_12_o_mutableInfo", &PXTpRegisterReq::tlv_mutableInfo),
        tlvField("tlvv2_p_13_o_updateAutoTag", &PXTpRegisterReq::tlv_updateAutoTag),
        tlvField("tlvv2_p_14_o_appVersion", &PXTpRegisterReq::tlv_appVersion),
        tlvField("tlvv2_p_15_o_reserved", &PXTpRegisterReq::tlv_reserved),
    };
}

PXTlvFieldList PXTpRegisterRsp::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_confVersion", &PXTpRegisterRsp::tlv_confVersion),
        tlvField("tlvv2_p_1_r_token", &PXTpRegisterRsp::tlv_token),
    };
}

// Besides the required token, deviceId and networkType, a reconnect can carry three lists of
// records: unregistrations under tag 3, received-message reports under 4 and click reports under
// 7. Each list's string must name its element class after the marker.
PXTlvFieldList PXTpReconnectReq::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_token", &PXTpReconnectReq::tlv_token),
        tlvField("tlvv2_p_1_r_deviceId", &PXTpReconnectReq::tlv_deviceId),
        tlvField("tlvv2_p_2_r_networkType", &PXTpReconnectReq::tlv_networkType),
        tlvField("tlvv2_p_3_o_unregInfoList__b0x9i_VOPXUnregInfo",
                 &PXTpReconnectReq::tlv_unregInfoList),
        tlvField("tlvv2_p_4_o_recvMsgList__b0x9i_VOPXTpPushClientReport",
                 &PXTpReconnectReq::tlv_recvMsgList),
        tlvField("tlvv2_p_5_o_mutableInfo", &PXTpReconnectReq::tlv_mutableInfo),
        tlvField("tlvv2_p_6_o_deviceType", &PXTpReconnectReq::tlv_deviceType),
        tlvField("tlvv2_p_7_o_msgClickList__b0x9i_VOPXTpClickClientReport",
                 &PXTpReconnectReq::tlv_msgClickList),
        tlvField("tlvv2_p_8_o_sdkVersion", &PXTpReconnectReq::tlv_sdkVersion),
        tlvField("tlvv2_p_9_o_reserved", &PXTpReconnectReq::tlv_reserved),
    };
}

// The message list is optional here, whereas PXTpPushClientReq requires its own list of the same
// element class. timeUs differs too: optional under tag 2 here, required under tag 1 there.
PXTlvFieldList PXTpReconnectRsp::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_confVersion", &PXTpReconnectRsp::tlv_confVersion),
        tlvField("tlvv2_p_1_o_appOfflinePushMsgList__b0x9i_VOPXTpPushMsg",
                 &PXTpReconnectRsp::tlv_appOfflinePushMsgList),
        tlvField("tlvv2_p_2_o_timeUs", &PXTpReconnectRsp::tlv_timeUs),
    };
}

// Holds a single unregInfo under tag 0, where PXTpReconnectReq has a list of them under tag 3.
PXTlvFieldList PXTpUnregisterReq::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_unregInfo", &PXTpUnregisterReq::tlv_unregInfo),
        tlvField("tlvv2_p_1_o_deviceType", &PXTpUnregisterReq::tlv_deviceType),
    };
}

PXTlvFieldList PXTpUnregisterRsp::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_unregResult", &PXTpUnregisterRsp::tlv_unregResult),
    };
}

PXTlvFieldList PXTpTokenTagReq::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_accessId", &PXTpTokenTagReq::tlv_accessId),
        tlvField("tlvv2_p_1_r_tag", &PXTpTokenTagReq::tlv_tag),
        tlvField("tlvv2_p_2_r_flag", &PXTpTokenTagReq::tlv_flag),
    };
}

// The one field is optional, unlike the padding of PXTpPushClickRsp and PXTpPushVerifyRsp, which
// is marked required.
PXTlvFieldList PXTpTokenTagRsp::tlvFields() {
    return {
        tlvField("tlvv2_p_0_o_padding", &PXTpTokenTagRsp::tlv_padding),
    };
}

// The only field has tag 1, not 0, so the numbering must not be taken from its position. For a
// click report the list holds one PXTpClickClientReport.
PXTlvFieldList PXTpPushClickReq::tlvFields() {
    return {
        tlvField("tlvv2_p_1_r_msgClickList__b0x9i_VOPXTpClickClientReport",
                 &PXTpPushClickReq::tlv_msgClickList),
    };
}

PXTlvFieldList PXTpPushClickRsp::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_padding", &PXTpPushClickRsp::tlv_padding),
    };
}

// As in PXTpPushClickReq, the single list sits under tag 1, but its elements are
// PXTpPushClientReport, whose tags differ from the click report's after accessId.
PXTlvFieldList PXTpPushVerifyReq::tlvFields() {
    return {
        tlvField("tlvv2_p_1_r_msgReportList__b0x9i_VOPXTpPushClientReport",
                 &PXTpPushVerifyReq::tlv_msgReportList),
    };
}

PXTlvFieldList PXTpPushVerifyRsp::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_padding", &PXTpPushVerifyRsp::tlv_padding),
    };
}

// Both fields are required, and the list elements are whole PXTpPushMsg records.
PXTlvFieldList PXTpPushClientReq::tlvFields() {
    return {
        tlvField("tlvv2_p_0_r_msgList__b0x9i_VOPXTpPushMsg", &PXTpPushClientReq::tlv_msgList),
        tlvField("tlvv2_p_1_r_timeUs", &PXTpPushClientReq::tlv_timeUs),
    };
}

namespace {

// Builds one table row from the record type alone, so the name and both makers cannot come from
// different classes. A type without kClassName fails to compile here.
template <class Record>
PXTpRecordClass recordClass() {
    return {Record::kClassName, PXTlvClass::makerOf<Record>(), PXTlvClass::slabMakerOf<Record>()};
}

}  // namespace

const std::vector<PXTpRecordClass>& PXTpRecordClasses() {
    // Built once, on the first call; the language makes that initialization thread-safe, and later
    // calls return the same vector. It has 20 rows, one for each record whose tlvFields() is
    // defined above.
    static const std::vector<PXTpRecordClass> classes = {
        recordClass<PXAppInfo>(),
        recordClass<PXUnregInfo>(),
        recordClass<PXDeviceInfo>(),
        recordClass<PXMutableInfo>(),
        recordClass<PXTpPushMsg>(),
        recordClass<PXTpPushClientReport>(),
        recordClass<PXTpClickClientReport>(),
        recordClass<PXTpRegisterReq>(),
        recordClass<PXTpRegisterRsp>(),
        recordClass<PXTpReconnectReq>(),
        recordClass<PXTpReconnectRsp>(),
        recordClass<PXTpUnregisterReq>(),
        recordClass<PXTpUnregisterRsp>(),
        recordClass<PXTpTokenTagReq>(),
        recordClass<PXTpTokenTagRsp>(),
        recordClass<PXTpPushClickReq>(),
        recordClass<PXTpPushClickRsp>(),
        recordClass<PXTpPushVerifyReq>(),
        recordClass<PXTpPushVerifyRsp>(),
        recordClass<PXTpPushClientReq>(),
    };
    return classes;
}
