#include "app/AppSettings.h"

#include <map>
#include <mutex>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/Value.h"

namespace {

// The documented values, used whenever the settings file does not give one.
const std::map<std::string, std::string, std::less<>>& defaults() {
    static const std::map<std::string, std::string, std::less<>> values = {
        {AppSettings::kServerBaseURL, "http://127.0.0.1:8080/vesk/"},
        {AppSettings::kSecuritySalt, "MhqzqtDzgDohbIwi"},
        {AppSettings::kDislikeCountViewerUid, "8537"},
        {AppSettings::kLumechatAPIBaseURL, "https://api.lumechat.com"},
        {AppSettings::kLumechatAppId, "lm5a17c03e9b42d6f8"},
        {AppSettings::kLumechatAppSecret, "9c3e51a7f0b24d86e2a1c5f3087b6d49"},
        {AppSettings::kVozoAPIBaseURL, "https://api.vozo.com"},
    };
    return values;
}

struct State {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> overrides;
    // What the settings file of the current generation and bundle holds.
    bool loaded = false;
    uint64_t generation = 0;
    std::string bundlePath;
    std::map<std::string, std::string, std::less<>> file;
};

State& state() {
    static State* s = new State();  // lives for the process
    return *s;
}

void loadFileLocked(State& s) {
    auto bundle = NSBundle::mainBundle();
    const uint64_t generation = DeviceFolder::generation();
    if (s.loaded && s.generation == generation && s.bundlePath == bundle->bundlePath()) return;
    s.file.clear();
    s.loaded = true;
    s.generation = generation;
    s.bundlePath = bundle->bundlePath();
    auto path = bundle->pathForResource("Settings", "plist");
    if (!path) return;
    auto dictionary = dictionaryWithContentsOfFile(*path);
    if (!dictionary) return;
    for (const auto& [key, value] : dictionary->asDictionary())
        if (value.isString()) s.file[key] = value.asString();
}

}  // namespace

std::optional<std::string> AppSettings::stringForKey(std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.lock);
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
    loadFileLocked(s);
    if (auto it = s.file.find(key); it != s.file.end()) return it->second;
    if (auto it = defaults().find(key); it != defaults().end()) return it->second;
    return std::nullopt;
}

std::string AppSettings::serverBaseURL() { return stringForKey(kServerBaseURL).value_or(""); }

std::string AppSettings::securitySalt() { return stringForKey(kSecuritySalt).value_or(""); }

std::string AppSettings::dislikeCountViewerUid() {
    return stringForKey(kDislikeCountViewerUid).value_or("");
}

std::optional<std::string> AppSettings::setString(std::string_view key,
                                                  std::optional<std::string> value) {
    State& s = state();
    std::lock_guard lock(s.lock);
    std::optional<std::string> previous;
    if (auto it = s.overrides.find(key); it != s.overrides.end()) {
        previous = std::move(it->second);
        s.overrides.erase(it);
    }
    if (value) s.overrides.emplace(std::string(key), std::move(*value));
    return previous;
}
