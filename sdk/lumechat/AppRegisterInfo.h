#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/NSCoding.h"

// A full description of an application registered with the Lumechat app: names and
// descriptions in three language variants, icon, watermark, install and download
// addresses, update times and flags. A plain record, archived as "AppRegisterInfo" under
// keys of its own (note "added", "description", "needUpdateWaterMark" and the lower-case
// keys from "appurl" on); rankWeight is not archived. Nothing in the library makes one.
class AppRegisterInfo final : public NSCoding {
public:
    bool appAddedByUser = false;           // "added"
    std::string appID;                     // "appID"
    std::string appIdentifier;             // "appIdentifier"
    std::string appName;                   // "appName"
    std::string appName4ZhTw;              // "appName4ZhTw"
    std::string appName4EnUs;              // "appName4EnUs"
    std::string appDescription;            // "description"
    std::string appDescription4EnUs;       // "description4EnUs"
    std::string appDescription4ZhTw;       // "description4ZhTw"
    std::string appInstallUrl;             // "appurl"
    bool needUpdateInfo = false;           // "needUpdateInfo"
    bool needUpdateIcon = false;           // "needUpdateIcon"
    bool needUpdateWatermark = false;      // "needUpdateWaterMark"
    uint64_t appInfoVer = 0;               // "appInfoVer"
    std::string appIconUrl;                // "appiconurl"
    std::string appWatermarkUrl;           // "appwatermarkurl"
    uint32_t lastUpdateInfoTime = 0;       // "lastUpdateInfoTime"
    uint32_t lastUpdateWatermarkTime = 0;  // "lastUpdateWatermarkTime"
    uint32_t lastUpdateIconTime = 0;       // "lastUpdateIconTime"
    std::string appTypeList;               // "apptypelist"
    std::string appDevInfo;                // "appdevinfo"
    uint32_t appInfoFlag = 0;              // "appinfoflag"
    uint32_t appUpdateVersion = 0;         // "appupdateversion"
    bool appCanShowNew = false;            // "appcanshownew"
    bool isNewApp = false;                 // "isnewapp"
    std::string appDownloadUrl;            // "appdownloadurl"
    std::string appDownloadUrlMD5;         // "appdownloadurlmd5"
    uint32_t nextUpdateInfoTime = 0;       // "nextupdateinfotime"
    uint32_t rankWeight = 0;               // not archived

    // "{ name:<appName> appid:<appID>}".
    std::string description() const;

    std::string classForKeyedArchiver() const override { return "AppRegisterInfo"; }
    // Writes the keys in the order of the fields above.
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // A key the archive lacks leaves its field empty, 0 or NO.
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    static const bool kArchiveClassRegistered;
};
