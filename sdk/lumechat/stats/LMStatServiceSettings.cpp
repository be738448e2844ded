/*
 * Supplies the report host, address and cipher key from one settings object that carries built-in
 * defaults and accepts overrides by key.
 */
#include "sdk/lumechat/stats/LMStatServiceSettings.h"

#include "platform/foundation/BundleSettings.h"

namespace {

BundleSettings& statSettings() {
    static auto* settings = new BundleSettings(  // lives for the process
        "LMStat", {
                      {LMStatServiceSettings::kHost, "127.0.0.1:8080"},
                      {LMStatServiceSettings::kReportCipherKey, "b81f4c26d9e05a73c4e18b2f6a90d357"},
                  });
    return *settings;
}

}  // namespace

std::string LMStatServiceSettings::host() {
    return statSettings().stringForKey(kHost).value_or("");
}

std::string LMStatServiceSettings::builtInReportAddress() {
    // The host text brings its own port, and the path is appended as it stands.
    return "http://" + host() + kReportPath;
}

Data LMStatServiceSettings::reportCipherKey() {
    // The characters themselves are the key bytes, with no hex decoding: the default of 32
    // characters gives 32 bytes, not 16. Both ends must use the same form.
    return Data::fromString(statSettings().stringForKey(kReportCipherKey).value_or(""));
}

std::optional<std::string> LMStatServiceSettings::setOverride(std::string_view key,
                                                              std::optional<std::string> value) {
    return statSettings().setString(key, std::move(value));
}
