/*
 * Answers the app's settings from one process-wide BundleSettings object that holds the
 * compiled-in defaults. The named getters go through stringForKey and setString reaches the same
 * object, so an override shows in the next read by either route. The getters turn a missing value
 * into an empty string.
 */
#include "app/AppSettings.h"

#include "platform/foundation/BundleSettings.h"

namespace {

constexpr const char* kPrivacyArticleDefault =
    "http://mp.lumechat.com/s?__biz=MzA3NjU1NTQ5Mg==&mid=203105264&idx=1"
    "&sn=5f1a0c9e7b3d2a8c4e6f0b1d9a7c3e52#rd";

// The app's settings sit at the top level of the file, with their documented values as
// defaults.
BundleSettings& appSettings() {
    // Built on the first call; C++ makes that initialization safe when several threads arrive
    // together. It is never deleted, so code that runs during process exit can still read
    // settings. Keys without a row here, such as kLogEnabled, have no default to fall back on.
    static auto* settings = new BundleSettings(  // lives for the process
        "", {
                {AppSettings::kServerBaseURL, "http://127.0.0.1:8080/vesk/"},
                {AppSettings::kSecuritySalt, "MhqzqtDzgDohbIwi"},
                {AppSettings::kDislikeCountViewerUid, "8537"},
                {AppSettings::kLumechatAPIBaseURL, "https://api.lumechat.com"},
                {AppSettings::kLumechatAppId, "lm5a17c03e9b42d6f8"},
                {AppSettings::kVozoAPIBaseURL, "https://api.vozo.com"},
                {AppSettings::kVozoAppKey, "4719305862"},
                {AppSettings::kFeedbackAppKey, "4eab17eac96d0b818fac181b"},
                {AppSettings::kPushAccessId, "4052941758"},
                {AppSettings::kPrivacyArticleURL, kPrivacyArticleDefault},
                {AppSettings::kAppStoreURL, "https://apps.phone.test/cn/app/vesk/id952531862?mt=8"},
                {AppSettings::kLumechatAccountArticleURL,
                 "http://mp.lumechat.com/s?__biz=MzA3NjU1NTQ5Mg==&mid=203105101&idx=1"
                 "&sn=0b6e2d4c8a1f3e5d7c9b2a4f6e8d0c13#rd"},
                {AppSettings::kAboutArticleURL,
                 "http://mp.lumechat.com/s?__biz=MzA3NjU1NTQ5Mg==&mid=203104718&idx=1"
                 "&sn=7d3a9e1c5b2f4a6e8c0d2b4f6a8e1c37#rd"},
                {AppSettings::kSponsorArticleURL,
                 "http://mp.lumechat.com/s?__biz=MzA3NjU1NTQ5Mg==&mid=203106932&idx=1"
                 "&sn=3c5e7a9b1d2f4e6a8c0b2d4f6e8a0c95#rd"},
                {AppSettings::kVozoProfileURL,
                 "http://vozo.com/u/5283916472?topnav=1&wvr=6&topsug=1&is_all=1"},
            });
    return *settings;
}

}  // namespace

// Use this rather than a named getter when the caller must tell a setting that is absent from one
// that is empty.
std::optional<std::string> AppSettings::stringForKey(std::string_view key) {
    return appSettings().stringForKey(key);
}

std::string AppSettings::serverBaseURL() { return stringForKey(kServerBaseURL).value_or(""); }

std::string AppSettings::securitySalt() { return stringForKey(kSecuritySalt).value_or(""); }

std::string AppSettings::dislikeCountViewerUid() {
    return stringForKey(kDislikeCountViewerUid).value_or("");
}

std::string AppSettings::privacyArticleURL() {
    return stringForKey(kPrivacyArticleURL).value_or("");
}

std::string AppSettings::lumechatAppId() { return stringForKey(kLumechatAppId).value_or(""); }

std::string AppSettings::vozoAppKey() { return stringForKey(kVozoAppKey).value_or(""); }

std::string AppSettings::feedbackAppKey() { return stringForKey(kFeedbackAppKey).value_or(""); }

// The answer is the earlier override, not the setting that was in effect. A first override of
// kServerBaseURL therefore answers nullopt, and passing that nullopt back uncovers the file's text
// or the default again.
std::optional<std::string> AppSettings::setString(std::string_view key,
                                                  std::optional<std::string> value) {
    return appSettings().setString(key, std::move(value));
}
