/*
 * Forwards its calls to KeychainArchive and adds a log line when a stored archive cannot be read.
 */
#include "sdk/push/PXKeyChain.h"

#include "platform/security/KeychainArchive.h"
#include "sdk/push/PXDebugLog.h"

Value PXKeyChain::getKeychainQuery(std::string_view name) { return KeychainArchive::query(name); }

void PXKeyChain::save(std::string_view name, const Value& data) {
    KeychainArchive::save(name, data);
}

std::optional<Value> PXKeyChain::load(std::string_view name) {
    std::string failure;
    auto value = KeychainArchive::load(name, &failure);
    // The name is a view that need not end in a zero byte, so its length is passed as well.
    if (!failure.empty())
        PXDebugLog("Unarchive of %.*s failed: %s", static_cast<int>(name.size()), name.data(),
                   failure.c_str());
    return value;
}

void PXKeyChain::deleteItem(std::string_view name) { KeychainArchive::remove(name); }
