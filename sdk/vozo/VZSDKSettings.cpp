/*
 * Builds the settings record in layers: compiled defaults, then the settings file, then launch
 * settings, with an in-memory override that bypasses them all. One process-wide state, guarded by
 * its lock, holds the override and the last file result. The file and launch layers walk the same
 * key table, so a field must be listed there to be replaceable by either.
 */
#include "sdk/vozo/VZSDKSettings.h"

#include <mutex>

#include "platform/foundation/BundleSettings.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/Value.h"

namespace {

struct SettingsState {
    std::mutex lock;
    std::optional<VZSDKSettings> override;
    // What the settings file of this generation and bundle gives.
    bool loaded = false;
    uint64_t generation = 0;
    std::string bundlePath;
    VZSDKSettings file;
};

SettingsState& settingsState() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* state = new SettingsState();  // lives for the process
    return *state;
}

// The fields by their keys in the file's "Vozo" dictionary.
constexpr std::pair<const char*, std::string VZSDKSettings::*> kSettingsFields[] = {
    {"OAuth2APIHost", &VZSDKSettings::oauth2APIHost},
    {"OpenAPIHost", &VZSDKSettings::openAPIHost},
    {"PictureUploadHost", &VZSDKSettings::pictureUploadHost},
    {"MessagesAPIHost", &VZSDKSettings::messagesAPIHost},
    {"AuthorizePageHost", &VZSDKSettings::authorizePageHost},
    {"WidgetHost", &VZSDKSettings::widgetHost},
    {"ShareHost", &VZSDKSettings::shareHost},
    {"InvitationHost", &VZSDKSettings::invitationHost},
    {"StatisticsHost", &VZSDKSettings::statisticsHost},
    {"AppStorePage", &VZSDKSettings::appStorePage},
    {"DownloadPage", &VZSDKSettings::downloadPage},
    {"RegistrationAgreementHost", &VZSDKSettings::registrationAgreementHost},
    {"PrivacyAgreementHost", &VZSDKSettings::privacyAgreementHost},
    {"PrivacyTrackingValue", &VZSDKSettings::privacyTrackingValue},
    {"FAQPage", &VZSDKSettings::faqPage},
    {"CookieDomain", &VZSDKSettings::cookieDomain},
    {"VozoAppBundleID", &VZSDKSettings::vozoAppBundleID},
    {"HashKey", &VZSDKSettings::hashKey},
    {"SignatureSalt", &VZSDKSettings::signatureSalt},
    {"StatisticsSalt", &VZSDKSettings::statisticsSalt},
};

// The caller must hold s.lock. The file is read again only when the device generation or the
// bundle path changes; an edit in place goes unnoticed until then.
void loadSettingsFileLocked(SettingsState& s) {
    auto bundle = NSBundle::mainBundle();
    const uint64_t generation = DeviceFolder::generation();
    if (s.loaded && s.generation == generation && s.bundlePath == bundle->bundlePath()) return;
    // Marked as loaded before reading, so a missing or malformed file is remembered as plain
    // defaults and not tried again on each call.
    s.loaded = true;
    s.generation = generation;
    s.bundlePath = bundle->bundlePath();
    // Starts from the defaults, so nothing from the former bundle's file survives in keys the new
    // one lacks.
    s.file = VZSDKSettings();
    auto path = bundle->pathForResource("Settings", "plist");
    if (!path) return;
    auto root = dictionaryWithContentsOfFile(*path);
    const Value* vozo = root ? root->find("Vozo") : nullptr;
    if (!vozo || !vozo->isDictionary()) return;
    for (const auto& [key, field] : kSettingsFields)
        if (const Value* v = vozo->find(key); v && v->isString()) s.file.*field = v->asString();
}

}  // namespace

VZSDKSettings VZSDKSettings::current() {
    SettingsState& s = settingsState();
    std::lock_guard lock(s.lock);
    if (s.override) return *s.override;
    loadSettingsFileLocked(s);
    // Launch settings go onto a copy and are asked for on each call, so the cached file record
    // stays pure. Example: with FAQPage set to A in the file and B at launch, the answer is B;
    // once the launch setting is gone, it is A again.
    VZSDKSettings settings = s.file;
    for (const auto& [key, field] : kSettingsFields)
        if (auto launch = BundleSettings::launchSetting("Vozo", key))
            settings.*field = std::move(*launch);
    return settings;
}

std::optional<VZSDKSettings> VZSDKSettings::setOverride(std::optional<VZSDKSettings> settings) {
    SettingsState& s = settingsState();
    std::lock_guard lock(s.lock);
    // After the swap the parameter holds the former override, which is what gets returned.
    std::swap(s.override, settings);
    return settings;
}
