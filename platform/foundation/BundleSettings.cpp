/*
 * Looks up settings in layers: the object's overrides, then the process-wide launch settings, then
 * the cached settings file, then the compiled defaults. Each lookup walks these in order under the
 * object's lock and loads the file only when the first two layers have no answer. Launch settings
 * are shared by all objects and have a lock of their own, which is taken while an object's lock is
 * held, so code holding the launch lock must not call into an object.
 */
#include "platform/foundation/BundleSettings.h"

#include <charconv>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/Value.h"

namespace {

// The whole text must be one number that fits: "8080" gives 8080 and "-5" gives -5, while "",
// "80a", " 80", "+80" and values beyond 64 bits give nullopt.
std::optional<int64_t> decimalSetting(std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The launch settings of every section, keyed by section and key.
struct LaunchSettings {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> values;
};

LaunchSettings& launchSettings() {
    // Never deleted, so destructors that run at process exit can still read launch settings.
    static auto* settings = new LaunchSettings();  // lives for the process
    return *settings;
}

}  // namespace

std::optional<std::string> BundleSettings::setLaunchSetting(std::string_view section,
                                                            std::string_view key,
                                                            std::optional<std::string> value) {
    LaunchSettings& launch = launchSettings();
    std::lock_guard guard(launch.lock);
    std::pair<std::string, std::string> name{section, key};
    std::optional<std::string> previous;
    if (auto it = launch.values.find(name); it != launch.values.end()) {
        previous = std::move(it->second);
        // The old entry has to go first, because emplace leaves an existing key unchanged.
        launch.values.erase(it);
    }
    if (value) launch.values.emplace(std::move(name), std::move(*value));
    return previous;
}

std::optional<std::string> BundleSettings::launchSetting(std::string_view section,
                                                         std::string_view key) {
    LaunchSettings& launch = launchSettings();
    std::lock_guard guard(launch.lock);
    auto it = launch.values.find(std::pair<std::string, std::string>{section, key});
    if (it == launch.values.end()) return std::nullopt;
    return it->second;
}

BundleSettings::BundleSettings(std::string section, Defaults defaults)
    : section_(std::move(section)), defaults_(std::move(defaults)) {}

// The caller holds lock_. The cache is keyed by device generation and bundle path; a change in
// either one clears it and reads again.
void BundleSettings::loadFileLocked() {
    auto bundle = NSBundle::mainBundle();
    const uint64_t generation = DeviceFolder::generation();
    if (loaded_ && generation_ == generation && bundlePath_ == bundle->bundlePath()) return;
    file_.clear();
    // Set before the file is looked for, so a missing file or section also counts as loaded and is
    // not searched for again on every lookup.
    loaded_ = true;
    generation_ = generation;
    bundlePath_ = bundle->bundlePath();
    const auto path = bundle->pathForResource("Settings", "plist");
    if (!path) return;
    const auto dictionary = dictionaryWithContentsOfFile(*path);
    if (!dictionary) return;
    const Value* settings = &*dictionary;
    if (!section_.empty()) settings = dictionary->find(section_);
    if (!settings || !settings->isDictionary()) return;
    for (const auto& [key, value] : settings->asDictionary()) {
        // Text "8080" can answer both lookups and text "abc" only stringForKey. An integer answers
        // only integerForKey, so stringForKey goes on to the default. Values of other types are
        // left out and act like missing keys.
        if (value.isString())
            file_[key] = {.text = value.asString(), .integer = decimalSetting(value.asString())};
        else if (value.isInteger())
            file_[key] = {.text = std::nullopt, .integer = value.integerValue()};
    }
}

std::optional<std::string> BundleSettings::stringForKey(std::string_view key) {
    std::lock_guard guard(lock_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    if (auto launch = launchSetting(section_, key)) return launch;
    loadFileLocked();
    if (auto it = file_.find(key); it != file_.end() && it->second.text) return it->second.text;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

std::optional<int64_t> BundleSettings::integerForKey(std::string_view key) {
    std::lock_guard guard(lock_);
    // An override or launch setting decides the answer even when it is not a number: with the
    // override "abc" the result is nullopt, although the file may hold 80. Text in the file that
    // is not a number is passed over instead, and the default is used.
    if (auto it = overrides_.find(key); it != overrides_.end()) return decimalSetting(it->second);
    if (auto launch = launchSetting(section_, key)) return decimalSetting(*launch);
    loadFileLocked();
    if (auto it = file_.find(key); it != file_.end() && it->second.integer)
        return it->second.integer;
    if (auto it = defaults_.find(key); it != defaults_.end()) return decimalSetting(it->second);
    return std::nullopt;
}

std::optional<std::string> BundleSettings::setString(std::string_view key,
                                                     std::optional<std::string> value) {
    std::lock_guard guard(lock_);
    std::optional<std::string> previous;
    if (auto it = overrides_.find(key); it != overrides_.end()) {
        previous = std::move(it->second);
        overrides_.erase(it);
    }
    // With nullopt the erase above is the whole change, and the lower layers show through again.
    if (value) overrides_.emplace(std::string(key), std::move(*value));
    return previous;
}
