/*
 * Passes the debug switch through to PXConfig and keeps the channel and game server texts itself,
 * both behind one mutex.
 */
#include "sdk/push/PXSetting.h"

#include "platform/foundation/DeviceFolder.h"
#include "sdk/push/PXConfig.h"

std::shared_ptr<PXSetting> PXSetting::getInstance() {
    static auto* holder = new PerDeviceInstance<PXSetting>;  // lives for the process
    return holder->get([] { return std::make_shared<PXSetting>(); });
}

void PXSetting::enableDebug(bool enable) { PXConfig::getInstance()->setDebugEnable(enable); }

bool PXSetting::isEnableDebug() const { return PXConfig::getInstance()->debugEnable(); }

std::optional<std::string> PXSetting::Channel() const {
    std::lock_guard guard(lock_);
    // The result is copied before guard is released, so a setter on another thread cannot change
    // the text during the copy.
    return channel_;
}

void PXSetting::setChannel(std::optional<std::string> channel) {
    std::lock_guard guard(lock_);
    // Assigning nullopt clears the channel.
    channel_ = std::move(channel);
}

std::optional<std::string> PXSetting::GameServer() const {
    std::lock_guard guard(lock_);
    return gameServer_;
}

void PXSetting::setGameServer(std::optional<std::string> gameServer) {
    std::lock_guard guard(lock_);
    gameServer_ = std::move(gameServer);
}
