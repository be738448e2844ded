#include "platform/foundation/BundleSettings.h"

#include <charconv>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/Value.h"

namespace {

std::optional<int64_t> decimalSetting(std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

BundleSettings::BundleSettings(std::string section, Defaults defaults)
    : section_(std::move(section)), defaults_(std::move(defaults)) {}

void BundleSettings::loadFileLocked() {
    auto bundle = NSBundle::mainBundle();
    const uint64_t generation = DeviceFolder::generation();
    if (loaded_ && generation_ == generation && bundlePath_ == bundle->bundlePath()) return;
    file_.clear();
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
        if (value.isString())
            file_[key] = {.text = value.asString(), .integer = decimalSetting(value.asString())};
        else if (value.isInteger())
            file_[key] = {.text = std::nullopt, .integer = value.integerValue()};
    }
}

std::optional<std::string> BundleSettings::stringForKey(std::string_view key) {
    std::lock_guard guard(lock_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    loadFileLocked();
    if (auto it = file_.find(key); it != file_.end() && it->second.text) return it->second.text;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

std::optional<int64_t> BundleSettings::integerForKey(std::string_view key) {
    std::lock_guard guard(lock_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return decimalSetting(it->second);
    loadFileLocked();
    if (auto it = file_.find(key); it != file_.end() && it->second.integer) return it->second.integer;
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
    if (value) overrides_.emplace(std::string(key), std::move(*value));
    return previous;
}
