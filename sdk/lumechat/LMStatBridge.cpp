/*
 * Turns an app id into a statistics key and drives LMStat with it. startWithAppkey keeps the key
 * on the shared bridge before it starts the statistics, and onBackground reads it back from there,
 * so the two calls are tied by that one stored value. A start has to come first for the background
 * event to carry a key.
 */
#include "sdk/lumechat/LMStatBridge.h"

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStat.h"
#include "sdk/lumechat/stats/LMStatConfig.h"

namespace {

bool bridgeLogs() { return LMStatConfig::getInstance()->debugEnable(); }

}  // namespace

std::shared_ptr<LMStatBridge> LMStatBridge::getInstance() {
    static auto* holder = new PerDeviceInstance<LMStatBridge>;  // lives for the process
    auto instance = holder->get([] { return std::make_shared<LMStatBridge>(); });
    if (bridgeLogs())
        NSLog("instance obj :<LMStatBridge: %p>", static_cast<const void*>(instance.get()));
    return instance;
}

std::optional<std::string> LMStatBridge::ConvertLMappkey(std::string_view appID) {
    if (appID.empty()) {
        NSLog("[WARN]appkey is nil");
        return std::nullopt;
    }
    std::string key = kKeyPrefix + std::string(appID);
    if (bridgeLogs()) NSLog("LMappkey:%s", key.c_str());
    return key;
}

void LMStatBridge::startWithAppkey(std::string_view appID) {
    auto bridge = getInstance();
    // Stored even when there is none, so a start with an empty app id clears the key of an earlier
    // start.
    bridge->setAppkey(ConvertLMappkey(appID));
    const auto key = bridge->appkey();
    if (bridgeLogs()) NSLog("LMStatBridge appkey :%s", key ? key->c_str() : "(null)");
    // No key: the statistics library refuses the empty one.
    LMStat::startWithAppkey(key.value_or(""));
}

void LMStatBridge::onBackground() {
    const auto key = getInstance()->appkey();
    if (bridgeLogs()) NSLog("onBackground appkey :%s", key ? key->c_str() : "(null)");
    LMStat::trackCustomKeyValueEvent(kBackgroundEventID, std::nullopt, key, true);
}
