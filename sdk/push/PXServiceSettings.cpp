/*
 * Serves the push service's host, port and registration address from one settings store built on
 * first use; setOverride() writes to that same store, so the getters and the overrides share their
 * state.
 */
#include "sdk/push/PXServiceSettings.h"

#include "platform/foundation/BundleSettings.h"

namespace {

BundleSettings& pushSettings() {
    static auto* settings = new BundleSettings(  // lives for the process
        "Push", {
                    {PXServiceSettings::kHost, "127.0.0.1"},
                    {PXServiceSettings::kPort, "8080"},
                    {PXServiceSettings::kHTTPRegistrationAddress, "http://127.0.0.1:8080/"},
                });
    return *settings;
}

}  // namespace

std::string PXServiceSettings::host() { return pushSettings().stringForKey(kHost).value_or(""); }

uint16_t PXServiceSettings::port() {
    const auto port = pushSettings().integerForKey(kPort);
    // The range is checked before the narrowing cast: 65536 would become 0 as a uint16_t, but here
    // it answers 8080, as do 0 and a missing number.
    if (!port || *port < 1 || *port > 65535) return 8080;
    return static_cast<uint16_t>(*port);
}

std::string PXServiceSettings::httpRegistrationAddress() {
    return pushSettings().stringForKey(kHTTPRegistrationAddress).value_or("");
}

std::optional<std::string> PXServiceSettings::setOverride(std::string_view key,
                                                          std::optional<std::string> value) {
    return pushSettings().setString(key, std::move(value));
}
