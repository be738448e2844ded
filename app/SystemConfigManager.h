#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

// Persistent local flags: marks that a screen's one-time hint has been shown, and the moment
// from which new notices are counted. Kept as the keyed archive of the whole flag dictionary
// under the user-defaults key "kSysConfigs"; a missing, empty or damaged archive gives an
// empty store, which then gets the defaults.
//
// Lifetime: one shared instance per run of the app (made again in a new device generation).
// Thread: main thread only.
class SystemConfigManager {
public:
    static constexpr const char* kSysConfigsKey = "kSysConfigs";

    // "yyyy-MM-dd HH:mm:ss" text: where new notices are counted from; default: now.
    static constexpr const char* kLCNTime = "SysConf_LCNTime";
    // Numbers: a hint is shown while 0 (default 0), then set to 1.
    static constexpr const char* kHasShowHintDetailPage = "SysConf_HasShowHint_DetailPage";
    static constexpr const char* kHSHEditBook = "SysConf_HSH_EditBook";
    // Numbers without default: a hint or dot is shown while the key is absent, then set to 1.
    static constexpr const char* kHasShowHintFollowMe = "SysConf_HasShowHint_FollowMe";
    static constexpr const char* kHasShowDotEdit = "SysConf_HasShowDot_Edit";
    static constexpr const char* kHasShowHintSwipeDeleteComment =
        "SysConf_HasShowHint_SwipeDeleteComment";
    static constexpr const char* kHasShowHintClickComment = "SysConf_HasShowHint_ClickComment";

    static std::shared_ptr<SystemConfigManager> sharedManager();

    // Starts from the saved flags (or none), then initDefaultsConfigs.
    SystemConfigManager();

    // Stores each defaulted flag that is absent: the current time under kLCNTime, 0 under
    // kHasShowHintDetailPage and kHSHEditBook. Sign-out calls it again after clearData.
    void initDefaultsConfigs();
    // Sets the flag and saves the whole store; sync also flushes the defaults file.
    void setConfig(std::string_view key, Value value, bool sync);
    // The same with sync: what the screens use.
    void setConfig(std::string_view key, Value value) { setConfig(key, std::move(value), true); }
    // The flag's value; nullopt when absent.
    std::optional<Value> getConfig(std::string_view key) const;
    // Removes the saved store and empties the flags (defaults are not put back here).
    void clearData();

    const Value::Dictionary& dic() const { return dic_; }

private:
    void save(bool sync);
    Value::Dictionary dic_;
};
