/*
 * Answers the device identifier from a static copy, then the keychain, then the shared identifier,
 * with one lock held throughout so that simultaneous first callers work it out once.
 */
#include <mutex>
#include <optional>

#include "platform/device/UIDevice.h"
#include "platform/foundation/DeviceFolder.h"
#include "sdk/vozo/UIDevice+VZSDKHelpers.h"
#include "sdk/vozo/VZSDKKeychainUtils.h"
#include "sdk/vozo/VZSDKSharedUDID.h"

std::string vozovava_openUniqueIdentifier(const UIDevice&) {
    static std::mutex lock;
    static std::optional<std::string> identifier;
    static uint64_t generation = 0;
    std::lock_guard guard(lock);
    // A changed folder generation makes the copy stale, and the lookup runs again.
    if (identifier && generation == DeviceFolder::generation()) return *identifier;
    constexpr const char* kUser = "kVZSDKKeyChainUDID";
    constexpr const char* kService = "kVZSDKKeyChainAuthService";
    std::optional<std::string> value = VZSDKKeychainUtils::getPasswordForUsername(kUser, kService);
    if (!value) value = VZSDKSharedUDID::value();
    // Written back in either case, also when the value has just come from the keychain.
    VZSDKKeychainUtils::storeUsername(kUser, *value, kService, true);
    identifier = value;
    generation = DeviceFolder::generation();
    return *value;
}
