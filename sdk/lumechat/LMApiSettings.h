#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the Lumechat library's web pages are: the "Lumechat" dictionary of the main bundle's
// "Settings.plist", with the documented values as defaults:
//   "OpenPlatformWebHost"  the open platform's web host of the login pages, scheme included
//                          ("https://open.lumechat.com");
//   "AppStoreHost"         the app store's web host ("https://itunes.apple.com");
//   "AppStoreIdentifier"   the Lumechat app's identifier in that store ("1034500000").
// A host is kept without a trailing "/".
//
// Overrides: setOverride() replaces a setting in memory for the rest of the process, above
// the file (tests point the library at their loopback servers); whoever sets one puts the
// previous value back (setOverride answers it). Thread: any.
class LMApiSettings {
public:
    static constexpr const char* kOpenPlatformWebHost = "OpenPlatformWebHost";
    static constexpr const char* kAppStoreHost = "AppStoreHost";
    static constexpr const char* kAppStoreIdentifier = "AppStoreIdentifier";

    static std::string openPlatformWebHost();
    static std::string appStoreHost();
    static std::string appStoreIdentifier();

    static std::optional<std::string> setOverride(std::string_view key,
                                                  std::optional<std::string> value);
};
