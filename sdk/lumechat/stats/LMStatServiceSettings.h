#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// Where the statistics service is and how reports are enciphered: the "LMStat" dictionary
// of the main bundle's "Settings.plist" (see BundleSettings), with the documented values
// as defaults: the service's host "127.0.0.1:8080" and the report cipher key. The service
// speaks RC4 under that key, so the key is a secret of the build: never log it and never
// put it into an event.
// Thread: any.
class LMStatServiceSettings {
public:
    static constexpr const char* kHost = "Host";
    static constexpr const char* kReportCipherKey = "ReportCipherKey";
    // The path of the built-in report address; fixed.
    static constexpr const char* kReportPath = "/mstat/report";

    static std::string host();
    // "http://" + host + "/mstat/report": the address reports go to while
    // LMStatConfig::statReportURL is nil.
    static std::string builtInReportAddress();
    // The RC4 key: the key text's bytes.
    static Data reportCipherKey();

    // Replaces a setting in memory above the file (tests); answers the previous override.
    static std::optional<std::string> setOverride(std::string_view key,
                                                  std::optional<std::string> value);
};
