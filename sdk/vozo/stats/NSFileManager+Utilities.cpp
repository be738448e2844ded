/*
 * Builds paths in the Documents, Caches and bundle folders and lists, creates, removes and tests
 * items through the default file manager. The named-file functions choose a base folder and leave
 * the joining to vzsdk_PathForItemNamed; the extension searches likewise share one function that
 * takes the folder. The two user folders are held after their first lookup, while the bundle's
 * path is asked for on each call.
 */
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/stats/NSFileManager+Utilities.h"

namespace {

// The first user-domain folder of the kind, kept for the device's life.
std::string vzsdkUserFolder(NSSearchPathDirectory directory) {
    // One holder per folder kind. Any directory other than Documents uses the Caches holder, so a
    // third kind needs a holder of its own or it would get whichever path was stored first.
    static PerDeviceInstance<std::string> documents, caches;
    PerDeviceInstance<std::string>& holder = directory == NSDocumentDirectory ? documents : caches;
    return *holder.get([directory] {
        const std::vector<std::string> paths =
            NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
        // With no folder found, the empty string is what gets kept, and later calls return it
        // without searching again.
        return std::make_shared<std::string>(paths.empty() ? std::string() : paths.front());
    });
}

std::string vzsdkBundleFolder() { return NSBundle::mainBundle()->bundlePath(); }

}  // namespace

// The name comes first here and the folder second, the reverse of stringByAppendingPathComponent.
// Both are string views, so swapped arguments would still compile.
std::string vzsdk_PathForItemNamed(std::string_view name, std::string_view folder) {
    return stringByAppendingPathComponent(folder, name);
}

std::string vzsdk_PathForFileInDocumentNamed(std::string_view name) {
    return vzsdk_PathForItemNamed(name, vzsdkUserFolder(NSDocumentDirectory));
}

std::string vzsdk_PathForFileInCacheNamed(std::string_view name) {
    return vzsdk_PathForItemNamed(name, vzsdkUserFolder(NSCachesDirectory));
}

std::string vzsdk_PathForBundleDocumentNamed(std::string_view name) {
    return vzsdk_PathForItemNamed(name, vzsdkBundleFolder());
}

std::vector<std::string> vzsdk_FilesInFolder(std::string_view folder) {
    std::vector<std::string> files;
    auto manager = NSFileManager::defaultManager();
    // A folder that gives no enumerator yields an empty list, which callers cannot tell from a
    // folder without files.
    auto enumerator = manager->enumeratorAtPath(folder);
    if (!enumerator) return files;
    while (auto relative = enumerator->nextObject()) {
        bool isDirectory = false;
        // The enumerator's paths are relative, so each is joined to the folder for the test but
        // returned as it came: under "/a", the entry "b/c.txt" is tested as "/a/b/c.txt" and
        // listed as "b/c.txt". An entry removed in the meantime fails the test and is left out.
        if (manager->fileExistsAtPath(vzsdk_PathForItemNamed(*relative, folder), &isDirectory) &&
            !isDirectory) {
            files.push_back(*relative);
        }
    }
    return files;
}

std::vector<std::string> vzsdk_PathsForItemsMatchingExtension(std::string_view extension,
                                                              std::string_view folder) {
    std::vector<std::string> paths;
    auto enumerator = NSFileManager::defaultManager()->enumeratorAtPath(folder);
    if (!enumerator) return paths;
    // The extension is given without its dot, as pathExtension returns it: "JSON" matches
    // "logs/a.json", while ".json" does not.
    const std::string wanted = NSString::lowercaseString(extension);
    while (auto relative = enumerator->nextObject()) {
        // Nothing here tests for folders, so a folder whose name carries the extension is listed
        // too, unlike in vzsdk_FilesInFolder.
        if (NSString::lowercaseString(pathExtension(*relative)) == wanted) {
            paths.push_back(vzsdk_PathForItemNamed(*relative, folder));
        }
    }
    return paths;
}

std::vector<std::string> vzsdk_PathsForDocumentsMatchingExtension(std::string_view extension) {
    return vzsdk_PathsForItemsMatchingExtension(extension, vzsdkUserFolder(NSDocumentDirectory));
}

std::vector<std::string> vzsdk_PathsForBundleDocumentsMatchingExtension(
    std::string_view extension) {
    return vzsdk_PathsForItemsMatchingExtension(extension, vzsdkBundleFolder());
}

bool vzsdk_CreateDirectoryIfNotExisted(std::string_view folder, NSError* error) {
    return NSFileManager::defaultManager()->createDirectoryAtPath(folder, true, Value(), error);
}

bool vzsdk_RemoveFileAtPath(std::string_view path) {
    return NSFileManager::defaultManager()->removeItemAtPath(path);
}

bool vzsdk_FileExists(const std::optional<std::string>& path) {
    // An absent path ends the test before it is dereferenced. A folder at the path counts as
    // existing.
    return path && NSFileManager::defaultManager()->fileExistsAtPath(*path);
}
