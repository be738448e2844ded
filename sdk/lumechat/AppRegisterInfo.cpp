/*
 * Turns the application record into keyed-archive entries and back. The writer and the reader are
 * two hand-kept lists that meet only through their key strings, so a key changed or added in one
 * has to change in the other too. The class name is registered with the unarchiver during static
 * initialization, so that archives naming it can be turned back into this type.
 */
#include "sdk/lumechat/AppRegisterInfo.h"

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

// The initializer is run for its side effect; the bool only gives it a place to run. The name has
// to equal the one classForKeyedArchiver answers.
const bool AppRegisterInfo::kArchiveClassRegistered = [] {
    NSKeyedUnarchiver::setClass<AppRegisterInfo>("AppRegisterInfo");
    return true;
}();

std::string AppRegisterInfo::description() const {
    return "{ name:" + appName + " appid:" + appID + "}";
}

void AppRegisterInfo::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeBool(appAddedByUser, "added");
    coder.encodeString(appID, "appID");
    coder.encodeString(appIdentifier, "appIdentifier");
    coder.encodeString(appName, "appName");
    coder.encodeString(appName4ZhTw, "appName4ZhTw");
    coder.encodeString(appName4EnUs, "appName4EnUs");
    coder.encodeString(appDescription, "description");
    coder.encodeString(appDescription4EnUs, "description4EnUs");
    coder.encodeString(appDescription4ZhTw, "description4ZhTw");
    coder.encodeString(appInstallUrl, "appurl");
    coder.encodeBool(needUpdateInfo, "needUpdateInfo");
    coder.encodeBool(needUpdateIcon, "needUpdateIcon");
    coder.encodeBool(needUpdateWatermark, "needUpdateWaterMark");
    // The cast keeps the bit pattern, so a version above the signed range is archived as a
    // negative number and the opposite cast in initWithCoder restores it.
    coder.encodeInt64(static_cast<int64_t>(appInfoVer), "appInfoVer");
    coder.encodeString(appIconUrl, "appiconurl");
    coder.encodeString(appWatermarkUrl, "appwatermarkurl");
    coder.encodeInt64(lastUpdateInfoTime, "lastUpdateInfoTime");
    coder.encodeInt64(lastUpdateWatermarkTime, "lastUpdateWatermarkTime");
    coder.encodeInt64(lastUpdateIconTime, "lastUpdateIconTime");
    coder.encodeString(appTypeList, "apptypelist");
    coder.encodeString(appDevInfo, "appdevinfo");
    coder.encodeInt32(static_cast<int32_t>(appInfoFlag), "appinfoflag");
    coder.encodeInt32(static_cast<int32_t>(appUpdateVersion), "appupdateversion");
    coder.encodeBool(appCanShowNew, "appcanshownew");
    coder.encodeBool(isNewApp, "isnewapp");
    coder.encodeString(appDownloadUrl, "appdownloadurl");
    coder.encodeString(appDownloadUrlMD5, "appdownloadurlmd5");
    coder.encodeInt32(static_cast<int32_t>(nextUpdateInfoTime), "nextupdateinfotime");
}

// Replaces each archived field, whatever it held before, while rankWeight keeps its value. The
// answer is true even when keys are absent, so a caller can't tell a sparse archive from a full
// one.
bool AppRegisterInfo::initWithCoder(NSKeyedUnarchiver& coder) {
    auto text = [&coder](const char* key) { return coder.decodeStringForKey(key).value_or(""); };
    // Reads 64 bits and keeps the low 32. This also restores nextUpdateInfoTime, which is written
    // as a signed 32-bit number: 3000000000 goes out as -1294967296, and the cast brings
    // 3000000000 back.
    auto unsigned32 = [&coder](const char* key) {
        return static_cast<uint32_t>(coder.decodeInt64ForKey(key));
    };
    appAddedByUser = coder.decodeBoolForKey("added");
    appID = text("appID");
    appIdentifier = text("appIdentifier");
    appName = text("appName");
    appName4ZhTw = text("appName4ZhTw");
    appName4EnUs = text("appName4EnUs");
    appDescription = text("description");
    appDescription4EnUs = text("description4EnUs");
    appDescription4ZhTw = text("description4ZhTw");
    appInstallUrl = text("appurl");
    needUpdateInfo = coder.decodeBoolForKey("needUpdateInfo");
    needUpdateIcon = coder.decodeBoolForKey("needUpdateIcon");
    needUpdateWatermark = coder.decodeBoolForKey("needUpdateWaterMark");
    appInfoVer = static_cast<uint64_t>(coder.decodeInt64ForKey("appInfoVer"));
    appIconUrl = text("appiconurl");
    appWatermarkUrl = text("appwatermarkurl");
    lastUpdateInfoTime = unsigned32("lastUpdateInfoTime");
    lastUpdateWatermarkTime = unsigned32("lastUpdateWatermarkTime");
    lastUpdateIconTime = unsigned32("lastUpdateIconTime");
    appTypeList = text("apptypelist");
    appDevInfo = text("appdevinfo");
    appInfoFlag = static_cast<uint32_t>(coder.decodeInt32ForKey("appinfoflag"));
    appUpdateVersion = static_cast<uint32_t>(coder.decodeInt32ForKey("appupdateversion"));
    appCanShowNew = coder.decodeBoolForKey("appcanshownew");
    isNewApp = coder.decodeBoolForKey("isnewapp");
    appDownloadUrl = text("appdownloadurl");
    appDownloadUrlMD5 = text("appdownloadurlmd5");
    nextUpdateInfoTime = unsigned32("nextupdateinfotime");
    return true;
}
