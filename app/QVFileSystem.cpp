/*
 * Works out the app's folder paths and creates the hidden folder inside Documents on demand.
 * DocPath and LibPath go through containerFolder, which chooses between a neighbour of the bundle
 * and the platform's search. filePathInDoc builds on DocPath and remembers, under a lock, the
 * device generation in which it last looked for the folder.
 */
#include "app/QVFileSystem.h"

#include <mutex>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"

namespace {

// Where a phone keeps app containers; a bundle there has its Documents and Library beside it.
constexpr std::string_view kPhoneContainers = "/var/mobile/Applications";

std::string containerFolder(NSSearchPathDirectory directory, std::string_view name) {
    const std::string bundle = NSBundle::mainBundle()->bundlePath();
    if (bundle.starts_with(kPhoneContainers)) {
        // Cutting at the last slash drops the bundle's own name:
        // "/var/mobile/Applications/X/Y.app" gives "/var/mobile/Applications/X/Documents".
        const size_t slash = bundle.rfind('/');
        return bundle.substr(0, slash) + "/" + std::string(name);
    }
    auto folders = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
    // An empty string is the only sign that the platform named no folder.
    return folders.empty() ? std::string() : folders.front();
}

}  // namespace

std::string QVFileSystem::HomePath() { return NSHomeDirectory(); }

std::string QVFileSystem::TempPath() { return stringByStandardizingPath(NSTemporaryDirectory()); }

std::string QVFileSystem::DocPath() { return containerFolder(NSDocumentDirectory, "Documents"); }

std::string QVFileSystem::LibPath() { return containerFolder(NSLibraryDirectory, "Library"); }

std::string QVFileSystem::AppPath() { return NSBundle::mainBundle()->bundlePath(); }

std::string QVFileSystem::filePathInDoc(std::string_view name) {
    const std::string documents = DocPath();
    const std::string hidden = documents + "/" + kHiddenFolder;
    // Once per run of the app; a new device generation is a new run.
    static std::mutex lock;
    static uint64_t createdIn = 0;
    static bool created = false;
    {
        std::lock_guard guard(lock);
        const uint64_t generation = DeviceFolder::generation();
        if (!created || createdIn != generation) {
            // Recorded before the folder is made, so a failed creation is not tried again in this
            // generation.
            created = true;
            createdIn = generation;
            auto files = NSFileManager::defaultManager();
            if (!files->fileExistsAtPath(hidden)) files->createDirectoryAtPath(hidden, true);
        }
    }
    return hidden + "/" + std::string(name);
}
