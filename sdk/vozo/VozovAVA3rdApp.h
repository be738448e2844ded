#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// The description of an app that takes part in the exchange with the Vozo app: the
// sender of a request or response, and the entry on the registered-apps pasteboard.
// A plain model shared as shared_ptr<VozovAVA3rdApp>. Main thread.
class VozovAVA3rdApp final {
public:
    std::optional<std::string> name;      // "CFBundleDisplayName" of the app
    std::optional<std::string> appKey;    // the key registered with Vozo
    std::optional<std::string> bundleID;  // bundle identifier
    std::optional<Data> iconData;         // the app icon file's bytes
    std::optional<std::string> aid;       // device id issued by the Vozo service

    // The running app: name and bundle identifier from the main bundle, its icon (the
    // second of the listed icon files when there are several, else the only one, else
    // "icon@2x.png", "Icon@2x.png", "icon.png", "Icon.png", the first that loads), the
    // registered app key and the current aid.
    static std::shared_ptr<VozovAVA3rdApp> currentApp();

    // Dictionary form: "name", "appKey", "bundleID", "iconData", "aid", each left out
    // when unset.
    static Value dictionaryWithApp(const VozovAVA3rdApp& app);
    // Reads the dictionary form; a key of the wrong kind counts as absent. nullptr when
    // the value is no dictionary.
    static std::shared_ptr<VozovAVA3rdApp> appWithDictionary(const Value& dictionary);

    // "vz", the start of every app's callback scheme.
    static std::string callbackSchemePrefix() { return "vz"; }
    // "vz" + key + "://".
    static std::string callbackSchemeWithAppKey(std::string_view appKey);
    std::string callbackScheme() const { return callbackSchemeWithAppKey(appKey.value_or("")); }
    // Whether some installed app answers callbackScheme(); NO without an app key.
    bool isAppInstalled() const;

    // The same description: both appKey and bundleID equal (unset equals unset).
    bool isEqual(const VozovAVA3rdApp& other) const {
        return this == &other || (appKey == other.appKey && bundleID == other.bundleID);
    }
};
