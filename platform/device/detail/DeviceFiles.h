#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"

// Small file steps the parts of the simulated phone share.
class DeviceFiles {
public:
    // Makes the folder and any missing parents; false when it cannot.
    static bool makeFolder(const std::string& path);
    // The bytes of a regular file of at most maxBytes; nullopt when it is missing,
    // larger, or unreadable. *missing (when given) tells the first case apart.
    static std::optional<Data> read(const std::string& path, size_t maxBytes,
                                    bool* missing = nullptr);
    // A file name that stands for a bundle identifier: the identifier itself, or
    // "unknown" for one that could leave its folder ("", ".", "..", holding "/").
    static std::string safeName(std::string_view bundleIdentifier);
};
