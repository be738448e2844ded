#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Built-in settings read from the main bundle's "Settings.plist": the app's own at the top
// level, each library's in one dictionary of its own ("Push", "LMStat", ...).
//
// Each setting has its documented value compiled in as the default. The file may replace
// any of them, so a build can be pointed at another server or given its own keys without a
// code change. Keys that the file does not hold, or holds as something other than text
// (or, for integerForKey, an integer), keep their defaults; a missing or unreadable file
// or section leaves every default in place.
//
// Overrides: setString() replaces a setting in memory for the rest of the process, above the
// file, the way launch arguments would (tests point addresses at local servers). An override
// survives a simulated restart of the app; whoever sets one puts the previous value back
// (setString answers it).
//
// Launch settings: setLaunchSetting() replaces a setting of any section by its section and
// key, for the rest of the process, as the program's launch arguments do (the shell's
// --setting SECTION.KEY=VALUE): above the file and the defaults, below an object's own
// overrides. Code that reads the settings file itself asks launchSetting() too.
//
// The file is read once per device generation and main bundle (see DeviceFolder.h), so a
// test that names another bundle folder sees that folder's settings.
//
// Thread: every member may be called from any thread. Setting values are secrets in part:
// never log them.
class BundleSettings {
public:
    using Defaults = std::map<std::string, std::string, std::less<>>;

    // section: the dictionary of the file that holds these settings; "" for the top level.
    BundleSettings(std::string section, Defaults defaults);
    BundleSettings(const BundleSettings&) = delete;
    BundleSettings& operator=(const BundleSettings&) = delete;

    // An override, else the file's text, else the default; nullopt for a key with none.
    std::optional<std::string> stringForKey(std::string_view key);
    // An override or default read as a decimal integer, or the file's integer (or decimal
    // text); nullopt when none of them is one.
    std::optional<int64_t> integerForKey(std::string_view key);
    // Replaces the setting in memory (nullopt removes the override); answers the override
    // that was in force before.
    std::optional<std::string> setString(std::string_view key, std::optional<std::string> value);

    // Sets (nullopt removes) the launch setting of the section ("" for the top level);
    // answers the one in force before.
    static std::optional<std::string> setLaunchSetting(std::string_view section,
                                                       std::string_view key,
                                                       std::optional<std::string> value);
    static std::optional<std::string> launchSetting(std::string_view section, std::string_view key);

private:
    struct FileValue {
        std::optional<std::string> text;
        std::optional<int64_t> integer;
    };
    void loadFileLocked();

    const std::string section_;
    const Defaults defaults_;
    std::mutex lock_;
    Defaults overrides_;
    // What the settings file of the current generation and bundle holds.
    bool loaded_ = false;
    uint64_t generation_ = 0;
    std::string bundlePath_;
    std::map<std::string, FileValue, std::less<>> file_;
};
