#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The push library's settings object: the debug switch (kept as PXConfig's debugEnable)
// and the channel and game server that a registration sends in its reserved field.
// Making it leaves the debug switch as it is: logging starts only with enableDebug(true).
//
// One shared instance per device folder generation, made once on first use.
// Thread: every member may be called from any thread.
class PXSetting {
public:
    static std::shared_ptr<PXSetting> getInstance();

    void enableDebug(bool enable);
    bool isEnableDebug() const;

    std::optional<std::string> Channel() const;
    void setChannel(std::optional<std::string> channel);
    std::optional<std::string> GameServer() const;
    void setGameServer(std::optional<std::string> gameServer);

private:
    mutable std::mutex lock_;
    std::optional<std::string> channel_, gameServer_;
};
