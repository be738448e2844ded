/*
 * Supplies the configuration object of the current device and passes single values to and from the
 * standard user defaults.
 */
#include "sdk/push/PXConfig.h"

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/push/PXDebugLog.h"

std::shared_ptr<PXConfig> PXConfig::getInstance() {
    static auto* holder = new PerDeviceInstance<PXConfig>;  // lives for the process
    return holder->get([] { return std::make_shared<PXConfig>(); });
}

bool PXConfig::isStarted() const {
    uint32_t id;
    bool hasKey;
    {
        // Both fields are copied under one lock so they belong together. The lock must end before
        // PXDebugLog, which reads debugEnable through the same non-recursive mutex.
        std::lock_guard guard(lock_);
        id = fields_.appId;
        hasKey = fields_.appkey.has_value();
    }
    if (id == 0) {
        PXDebugLog(" appID is not inited");
        return false;
    }
    return hasKey;
}

bool PXConfig::saveKeyValue(std::string_view key, const Value& value) const {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(value, key);
    return defaults->synchronize();
}

std::optional<Value> PXConfig::loadValueByKey(std::string_view key) const {
    return NSUserDefaults::standardUserDefaults()->objectForKey(key);
}
