/*
 * Reads the library's web settings from one settings object built on first use and shared by the
 * getters and setOverride. Hosts are trimmed each time they are read, so an overridden host is
 * trimmed too.
 */
#include "sdk/lumechat/LMApiSettings.h"

#include "platform/foundation/BundleSettings.h"

namespace {

BundleSettings& lumechatWebSettings() {
    static auto* settings = new BundleSettings(  // lives for the process
        "Lumechat", {
                        {LMApiSettings::kOpenPlatformWebHost, "https://open.lumechat.com"},
                        {LMApiSettings::kAppStoreHost, "https://itunes.apple.com"},
                        {LMApiSettings::kAppStoreIdentifier, "1034500000"},
                    });
    return *settings;
}

std::string lumechatHostSetting(std::string_view key) {
    std::string host = lumechatWebSettings().stringForKey(key).value_or("");
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

}  // namespace

std::string LMApiSettings::openPlatformWebHost() {
    return lumechatHostSetting(kOpenPlatformWebHost);
}

std::string LMApiSettings::appStoreHost() { return lumechatHostSetting(kAppStoreHost); }

std::string LMApiSettings::appStoreIdentifier() {
    return lumechatWebSettings().stringForKey(kAppStoreIdentifier).value_or("");
}

std::optional<std::string> LMApiSettings::setOverride(std::string_view key,
                                                      std::optional<std::string> value) {
    return lumechatWebSettings().setString(key, std::move(value));
}
