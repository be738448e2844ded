// Groups: built-in defaults; the settings file (replacing, ignoring non-text, damage);
// launch settings above it; in-memory overrides above all.
#include <gtest/gtest.h>

#include <fstream>

#include "app/AppSettings.h"
#include "platform/foundation/BundleSettings.h"
#include "platform/foundation/NSFileContents.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

// Only the app secret's length is checked, so its value is not spelled out here. A missing secret
// becomes "" and fails as 0 against 32.
TEST(AppSettingsTest, ShipsTheDocumentedValues) {
    TemporaryDevice device;  // the repository's resources/ as the bundle
    EXPECT_EQ(AppSettings::securitySalt(), "MhqzqtDzgDohbIwi");
    // The host is left open: only the scheme, port and path are pinned, so the shipped address can
    // change its host without breaking this test.
    const std::string server = AppSettings::serverBaseURL();
    EXPECT_TRUE(server.starts_with("http://"));
    EXPECT_TRUE(server.ends_with(":8080/vesk/"));
    EXPECT_EQ(AppSettings::stringForKey(AppSettings::kLumechatAppId), "lm5a17c03e9b42d6f8");
    EXPECT_EQ(AppSettings::stringForKey(AppSettings::kLumechatAppSecret).value_or("").size(), 32u);
    // The outside login services are reached over HTTPS only.
    for (const char* host : {AppSettings::kLumechatAPIBaseURL, AppSettings::kVozoAPIBaseURL})
        EXPECT_TRUE(AppSettings::stringForKey(host).value_or("").starts_with("https://")) << host;
    // An unknown key gives nullopt, which a caller can tell apart from a setting that is present
    // but empty.
    EXPECT_EQ(AppSettings::stringForKey("NoSuchSetting"), std::nullopt);
}

TEST(AppSettingsTest, TheFileReplacesDefaultsItGivesAsText) {
    TemporaryDirectory bundle;
    // One file mixes a text value, a number and keys it leaves out, which shows that each key
    // falls back separately: the rejected SecuritySalt does not cost the file its other entries.
    ASSERT_TRUE(writeToFile(Value::dictionary({{"ServerBaseURL", "http://vesk.example:8080/vesk/"},
                                               {"SecuritySalt", 42},
                                               {"LumechatAppId", "lm0123"}}),
                            bundle.file("Settings.plist"), true));
    TemporaryDevice device(bundle.path());
    EXPECT_EQ(AppSettings::serverBaseURL(), "http://vesk.example:8080/vesk/");
    EXPECT_EQ(AppSettings::securitySalt(), "MhqzqtDzgDohbIwi");  // not text: the default stays
    EXPECT_EQ(AppSettings::stringForKey("LumechatAppId"), "lm0123");
    EXPECT_EQ(AppSettings::vozoAppKey(), "4719305862");
    EXPECT_EQ(AppSettings::feedbackAppKey(), "4eab17eac96d0b818fac181b");
    // The secrets are the file's alone: none is built in.
    EXPECT_EQ(AppSettings::stringForKey(AppSettings::kLumechatAppSecret), std::nullopt);
    EXPECT_EQ(AppSettings::stringForKey(AppSettings::kPushAccessKey), std::nullopt);
}

TEST(AppSettingsTest, ADamagedFileLeavesTheDefaults) {
    TemporaryDirectory bundle;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the device takes the directory as its bundle. The text breaks off inside a key
    // element, so it is no complete plist.
    std::ofstream(bundle.file("Settings.plist")) << "<plist><dict><key>ServerBase";
    TemporaryDevice device(bundle.path());
    EXPECT_EQ(AppSettings::securitySalt(), "MhqzqtDzgDohbIwi");
    EXPECT_TRUE(AppSettings::serverBaseURL().ends_with(":8080/vesk/"));
}

TEST(AppSettingsTest, OverridesWinAndArePutBack) {
    TemporaryDevice device;
    // setString returns the override it displaces, not the value in effect: nullopt here, although
    // serverBaseURL() already had a default to give. Handing that nullopt back later removes the
    // override, and the default shows again.
    auto before =
        AppSettings::setString(AppSettings::kServerBaseURL, "http://127.0.0.1:5555/vesk/");
    EXPECT_EQ(before, std::nullopt);
    EXPECT_EQ(AppSettings::serverBaseURL(), "http://127.0.0.1:5555/vesk/");
    device.restart();  // like launch arguments, an override outlives a restart
    EXPECT_EQ(AppSettings::serverBaseURL(), "http://127.0.0.1:5555/vesk/");
    EXPECT_EQ(AppSettings::setString(AppSettings::kServerBaseURL, before),
              "http://127.0.0.1:5555/vesk/");
    EXPECT_TRUE(AppSettings::serverBaseURL().ends_with(":8080/vesk/"));
}

// Launch settings (the shell's --setting) sit above the file and below the in-memory
// overrides, and only in their own section.
TEST(AppSettingsTest, LaunchSettingsLieBetweenTheFileAndOverrides) {
    // One key gets a different value in each layer, so every result names the layer it came from.
    // The only ASSERT stands before any setting is changed, so a failed check further down still
    // lets the clean-up run.
    TemporaryDirectory bundle;
    ASSERT_TRUE(writeToFile(Value::dictionary({{"ServerBaseURL", "http://file.example/vesk/"}}),
                            bundle.file("Settings.plist"), true));
    TemporaryDevice device(bundle.path());
    const char* key = AppSettings::kServerBaseURL;
    EXPECT_EQ(BundleSettings::setLaunchSetting("", key, "http://launch.example/vesk/"),
              std::nullopt);
    // The empty section name above is the app's own. This entry uses a key the app also reads, but
    // under "Vozo", so securitySalt() must keep its default.
    BundleSettings::setLaunchSetting("Vozo", AppSettings::kSecuritySalt, "not the app's");
    EXPECT_EQ(AppSettings::serverBaseURL(), "http://launch.example/vesk/");
    EXPECT_EQ(AppSettings::securitySalt(), "MhqzqtDzgDohbIwi");
    AppSettings::setString(key, "http://override.example/vesk/");
    EXPECT_EQ(AppSettings::serverBaseURL(), "http://override.example/vesk/");
    AppSettings::setString(key, std::nullopt);
    // The returned value shows that the launch setting lay unchanged beneath the override. With
    // both gone, the file's address is in effect again.
    EXPECT_EQ(BundleSettings::setLaunchSetting("", key, std::nullopt),
              "http://launch.example/vesk/");
    BundleSettings::setLaunchSetting("Vozo", AppSettings::kSecuritySalt, std::nullopt);
    EXPECT_EQ(AppSettings::serverBaseURL(), "http://file.example/vesk/");
}
