#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// How the Lumechat library reports its own use to the statistics library: under a key of
// its own, "ILMOP" followed by the application's Lumechat app id. Registration starts the
// statistics through it, and each move of the application to the background is one
// real-time "onBackground_LM" event.
//
// Log lines go to NSLog only while the statistics settings' debugEnable holds, except the
// warning for a missing app id, which is always written.
//
// One shared instance per process (device folder generation), made under a lock. Main
// thread.
class LMStatBridge {
public:
    static constexpr const char* kKeyPrefix = "ILMOP";
    static constexpr const char* kBackgroundEventID = "onBackground_LM";

    static std::shared_ptr<LMStatBridge> getInstance();
    // The statistics key for the app id; none (and the warning) for no app id.
    static std::optional<std::string> ConvertLMappkey(std::string_view appID);
    // Keeps the key of the app id and starts the statistics under it.
    static void startWithAppkey(std::string_view appID);
    // Reports the move to the background under the key kept (none before a start).
    static void onBackground();

    std::optional<std::string> appkey() const { return appkey_; }
    void setAppkey(std::optional<std::string> appkey) { appkey_ = std::move(appkey); }

private:
    std::optional<std::string> appkey_;
};
