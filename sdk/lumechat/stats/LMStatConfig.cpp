/*
 * Builds the shared settings object and looks up custom properties in the application
 * configuration.
 */
#include "sdk/lumechat/stats/LMStatConfig.h"

#include "platform/foundation/DeviceFolder.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"

std::shared_ptr<LMStatConfig> LMStatConfig::getInstance() {
    // Never deleted, so the settings stay reachable from code that runs during static destruction.
    static auto* holder = new PerDeviceInstance<LMStatConfig>;  // lives for the process
    return holder->get([] { return std::make_shared<LMStatConfig>(); });
}

Value LMStatConfig::getCustomProperty(std::string_view key, const Value& defaultValue) const {
    auto configs = LMStatDataConfigHolder::getInstance();
    if (!configs) return defaultValue;
    return configs->getAppProperty(key).value_or(defaultValue);
}
