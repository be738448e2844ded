#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

// Small operations the whole Lumechat library uses: system and screen checks, property
// lists, the Lumechat and app URLs, install checks, the Lumechat app's interface version
// and Base64. Class operations only.
//
// The system version and the screen's scale come from the simulated device. Each is
// looked at once and kept for the life of the running app (a restarted app, or a new
// device folder, looks again); a system version that reads as below 0.1 is not kept.
//
// An app id or scheme that is empty counts as none. Main thread.
class LumechatApiUtil {
public:
    static constexpr const char* kSDKInfoPasteboardName = "lumechat_sdk_infomation";

    // The leading number of the system version ("7.0.4" reads 7.0) is above 6.9.
    static bool isiOS7plus();
    // The main screen's scale is exactly 2 (a scale-3 screen answers false).
    static bool is2xScreen();

    // Any property-list form, bounded as the kit's reader bounds it; nullopt when the
    // bytes are no property list.
    static std::optional<Value> propertyListFromData(const Data& data);
    // The binary form; nullopt for a value no property list holds.
    static std::optional<Data> dataFromPropertyList(const Value& plist);

    // "lumechat://app/<appID>/"; none for no app id or a URL that does not parse.
    static std::optional<NSURL> getLumechatUrl(std::string_view appID);
    // The same with extraUrl appended when it is not empty.
    static std::optional<NSURL> getLumechatUrl(std::string_view appID, std::string_view extraUrl);
    // "<scheme>://"; none for no scheme.
    static std::optional<NSURL> getAppUrl(std::string_view scheme);
    // Whether the URL's text begins with "<appID>://"; false for no app id.
    static bool isAppOpenUrl(const NSURL& url, std::string_view appID);
    // Whether an installed app opens "<scheme>://"; false for no scheme. The first form
    // answers false when the platform raises an NSException, the second lets it pass.
    static bool isAppInstalledWithCatchException(std::string_view scheme);
    static bool isAppInstalledWithoutCatchException(std::string_view scheme);
    // Opens "<scheme>://"; false when nothing opens it.
    static bool launchApp(std::string_view scheme);
    // "<scheme>://platformId=lumechat", then "/" + otherArgs when otherArgs is not empty;
    // none for no scheme.
    static std::optional<NSURL> getAppUrlWithPlatformId(std::string_view scheme);
    static std::optional<NSURL> getAppUrlWithPlatformId(std::string_view scheme,
                                                        std::string_view otherArgs);
    // Whether the Lumechat app is installed ("lumechat://" opens).
    static bool isLMAppSupportApi();

    // The Lumechat app's interface version: "version" of the dictionary on the pasteboard
    // "lumechat_sdk_infomation" (never made here); none when that is missing.
    static std::optional<std::string> _internal_getSDKVersion();
    // That version, else "1.0" when the Lumechat app is installed, else "".
    static std::string getSDKVersion();

    // Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks). Every form
    // answers none for empty input and for an empty result.
    // The text's UTF-8 bytes encoded.
    static std::optional<std::string> EncodeBase64(std::string_view text);
    static std::optional<std::string> NsDataEncodeBase64(const Data& data);
    // Decoding refuses (none) a character outside the alphabet, a length that is not a
    // multiple of four, more than two "=", or "=" anywhere but at the end.
    static std::optional<Data> DecodeWithBase64(std::string_view text);
    // The decoded bytes as UTF-8 text; none when they are not UTF-8.
    static std::optional<std::string> DecodeBase64(std::string_view text);
};
