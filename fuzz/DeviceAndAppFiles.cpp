// Feeds arbitrary bytes to the files the device and the app read back at start: the first
// byte picks the file, the rest is its content, written where the reader finds it in a
// scratch device folder. Device facts, installed-app records, the app's user defaults, its
// keychain, and the app's switch and splash files must read as their defaults or as what
// their checks let through; a keychain that decodes must encode and decode to the same items.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/CMDManager.h"
#include "app/QVFileSystem.h"
#include "app/SplashManager.h"
#include "app/TextCategoryManager.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/SpringBoard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/security/detail/KeychainFile.h"

namespace {

std::string deviceFileScratch;

void writeDeviceFile(const std::string& path, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void checkKeychain(const Data& bytes) {
    auto items = KeychainFile::decode(bytes);
    if (!items) return;
    auto encoded = KeychainFile::encode(*items);
    if (!encoded) std::abort();
    auto again = KeychainFile::decode(*encoded);
    if (!again || *again != *items) std::abort();
    (void)Keychain::passwordData("vesk", "lin");
}

}  // namespace

// Leaks that are not ours: fontconfig loses a few blocks while it parses its configuration.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/vesk-fuzz-device-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    deviceFileScratch = folder;
    DeviceFolder::setPath(deviceFileScratch);
    std::atexit([] { std::filesystem::remove_all(deviceFileScratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t which = data[0] % 6;
    ++data;
    --size;
    DeviceFolder::resetSharedInstances();
    switch (which) {
        case 0:
            writeDeviceFile(DeviceFacts::path(), data, size);
            (void)DeviceFacts::current();
            break;
        case 1:
            writeDeviceFile(deviceFileScratch + "/installed-apps/com.example.reader.plist", data,
                            size);
            for (const auto& record : SpringBoard::installedApplications()) (void)record;
            break;
        case 2: {
            writeDeviceFile(Keychain::path(), data, size);
            checkKeychain(Data(data, size));
            break;
        }
        case 3: {
            auto defaults = NSUserDefaults::standardUserDefaults();
            writeDeviceFile(defaults->path(), data, size);
            DeviceFolder::resetSharedInstances();
            (void)NSUserDefaults::standardUserDefaults()->dictionaryRepresentation();
            break;
        }
        case 4:
            writeDeviceFile(QVFileSystem::filePathInDoc(CMDManager::kFileName), data, size);
            DeviceFolder::resetSharedInstances();
            (void)CMDManager::sharedManager()->integerValueForCMD(CMDManager::kShowLikeButton, 1);
            for (int32_t i = 0; i < 12; ++i) (void)TextCategoryManager::getCategoryNameByIndex(i);
            break;
        case 5:
            writeDeviceFile(SplashManager::listFilePath(), data, size);
            SplashManager::sharedInstance()->initSplashItemsFromLocal();
            (void)SplashManager::sharedInstance()->splashItems();
            break;
    }
    return 0;
}
