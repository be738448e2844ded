#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

// The installed-app records under <device>/installed-apps/, one property list per app:
//   {"CFBundleIdentifier": text, "CFBundleDisplayName": text, "URLSchemes": [text],
//    "deviceToken": 32 bytes (once registered), "remoteNotificationsRegistered": bool}
// A new device (no folder yet) is given Safari's record. A record that is not of this
// form, or whose identifier differs from its file name, is skipped and logged.
class InstalledApps {
public:
    using Records = std::vector<Value>;  // by bundle identifier

    static Records records();
    static std::optional<Value> record(std::string_view bundleIdentifier);

    // Runs step on every record under the folder's lock (a process mutex and an flock).
    // step may change, add or remove records (by bundle identifier), or refuse by
    // answering false with *error (never null) filled. The records it changed are then
    // written atomically and removed ones deleted. False with the error when step
    // refused or the folder or a file cannot be written.
    static bool modify(const std::function<bool(Records& records, NSError* error)>& step,
                       NSError* error);

    static bool isValidBundleIdentifier(std::string_view identifier);
    static bool isValidScheme(std::string_view scheme);
};
