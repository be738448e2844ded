#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// A folder of resources: the app's main bundle is the repository's resources/
// folder (layout files, images, fonts, property lists, string tables).
//
// The main bundle's folder is, in order: the path given to setMainBundlePath(), the
// environment variable VESK_RESOURCES_DIR (CMake sets it for tests), then the
// resources/ folder of the source tree the kit was built from.
//
// Information: "Info.plist" in the folder (any property-list form); a missing or
// unreadable one gives an empty dictionary.
// String tables: "<table>.strings" in the folder, in the platform's strings-file
// form ("key" = "value"; with comments and escapes, UTF-8 or UTF-16) or as a
// property-list dictionary; a table that is missing or does not parse is empty.
//
// Thread: every member may be called from any thread; tables are read once.
class NSBundle {
public:
    // The shared main bundle; made again after DeviceFolder::resetSharedInstances()
    // or when its folder has changed.
    static std::shared_ptr<NSBundle> mainBundle();
    // For tests and the shell: another folder as the main bundle; empty goes back to
    // the environment and the built-in path. Answers the path set before.
    static std::string setMainBundlePath(std::string path);
    // The bundle of a folder; nullptr when there is no such folder.
    static std::shared_ptr<NSBundle> bundleWithPath(std::string_view path);

    const std::string& bundlePath() const { return path_; }
    const std::string& resourcePath() const { return path_; }

    // <bundle>/[directory/]name[.type] when that file or folder exists. The type may
    // be empty (name then carries any extension) and may start with a dot. Names
    // that would leave the bundle ("..", absolute paths) find nothing.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view ofType,
                                               std::string_view inDirectory = {}) const;

    const Value& infoDictionary() const { return info_; }
    // The entry of the information dictionary, null when absent.
    Value objectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleIdentifier", empty when absent.
    std::string bundleIdentifier() const;

    // The entry for key in the table ("Localizable" when table is empty). When the
    // table has none: value when it is not empty, else key itself.
    std::string localizedStringForKey(std::string_view key, std::string_view value,
                                      std::string_view table) const;

    explicit NSBundle(std::string path);

private:
    const Value::Dictionary& table(const std::string& name) const;

    std::string path_;
    Value info_;
    mutable std::mutex tablesLock_;
    mutable std::map<std::string, Value::Dictionary, std::less<>> tables_;
};
