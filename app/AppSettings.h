#pragma once

#include <optional>
#include <string>
#include <string_view>

// The app's built-in settings: the application server's address, the toolkit's salt and
// default cipher key, and (as other parts need them) the ids and keys of outside services.
//
// Each setting has its documented value compiled in as the default. "Settings.plist" in the
// main bundle (a dictionary of strings) may replace any of them, so a build can be pointed at
// another server or given its own keys without a code change. Keys that the file does not hold,
// or holds as something other than text, keep their defaults; a missing or unreadable file
// leaves every default in place.
//
// Overrides: setString() replaces a setting in memory for the rest of the process, above the
// file, the way launch arguments would (tests point the server address at a local server on a
// free port; the shell takes it from its options). An override survives a simulated restart
// of the app; whoever sets one puts the previous value back (setString answers it).
//
// The file is read once per device generation and main bundle (see DeviceFolder.h), so a test
// that names another bundle folder sees that folder's settings.
//
// Thread: every member may be called from any thread. Setting values are secrets in part:
// never log them.
class AppSettings {
public:
    // The application server's base URL: plain HTTP, port 8080, path "/vesk/".
    static constexpr const char* kServerBaseURL = "ServerBaseURL";
    // The toolkit's MD5 salt, which is also the default AES key string.
    static constexpr const char* kSecuritySalt = "SecuritySalt";
    // The user id that sees a card's dislike count in the card's counts line ("8537").
    static constexpr const char* kDislikeCountViewerUid = "DislikeCountViewerUid";
    // The Lumechat open platform: the address its login calls go to ("https://api.lumechat.com"),
    // and the app's registration there: its id ("lm5a17c03e9b42d6f8") and secret. The secret
    // has no built-in default: it comes from the settings file (or an override) alone.
    static constexpr const char* kLumechatAPIBaseURL = "LumechatAPIBaseURL";
    static constexpr const char* kLumechatAppId = "LumechatAppId";
    static constexpr const char* kLumechatAppSecret = "LumechatAppSecret";
    // The Vozo open API: the address of its user profile call ("https://api.vozo.com").
    static constexpr const char* kVozoAPIBaseURL = "VozoAPIBaseURL";
    // The app's registration with Vozo: its app key, 10 decimal digits ("4719305862").
    static constexpr const char* kVozoAppKey = "VozoAppKey";
    // The app's key with the feedback service, 24 lower-case hex digits
    // ("4e1f7a92c0b35d68a19e2c47").
    static constexpr const char* kFeedbackAppKey = "FeedbackAppKey";
    // The app's registration with the push service: its access id, an unsigned 32-bit
    // number as decimal text ("4052941758"), and its access key. The key has no built-in
    // default: it comes from the settings file (or an override) alone.
    static constexpr const char* kPushAccessId = "PushAccessId";
    static constexpr const char* kPushAccessKey = "PushAccessKey";
    // The privacy article that the login screen opens: a page of the Lumechat public-account
    // platform (path "/s", query "__biz", "mid", "idx" = 1 and "sn", fragment "rd").
    static constexpr const char* kPrivacyArticleURL = "PrivacyArticleURL";
    // The pages of the settings screen: the app's page in the phone's app store (path
    // "/cn/app/<store name>/id<store number>", query "mt" = 8); three articles of the Lumechat
    // public-account platform (as the privacy article): the maker's account, about the app,
    // sponsoring it; the maker's Vozo profile (path "/u/<account number>", query "topnav" = 1,
    // "wvr" = 6, "topsug" = 1, "is_all" = 1).
    static constexpr const char* kAppStoreURL = "AppStoreURL";
    static constexpr const char* kLumechatAccountArticleURL = "LumechatAccountArticleURL";
    static constexpr const char* kAboutArticleURL = "AboutArticleURL";
    static constexpr const char* kSponsorArticleURL = "SponsorArticleURL";
    static constexpr const char* kVozoProfileURL = "VozoProfileURL";
    // Whether the app's debug log (QVLog) writes its lines: "1", "YES" or "true" turns it on;
    // off by default, so a user's run prints none of them.
    static constexpr const char* kLogEnabled = "LogEnabled";

    // The setting: an override, else the file's text, else the built-in default; nullopt
    // for a key that has none of the three.
    static std::optional<std::string> stringForKey(std::string_view key);

    static std::string serverBaseURL();
    static std::string securitySalt();
    static std::string dislikeCountViewerUid();
    static std::string privacyArticleURL();
    static std::string lumechatAppId();
    static std::string vozoAppKey();
    static std::string feedbackAppKey();

    // Replaces the setting in memory (nullopt removes the override); answers the override
    // that was in force before.
    static std::optional<std::string> setString(std::string_view key,
                                                std::optional<std::string> value);
};
