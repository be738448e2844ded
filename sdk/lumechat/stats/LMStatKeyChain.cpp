/*
 * Passes each operation to KeychainArchive by service name and adds one rule of its own: an item
 * that fails to load is removed.
 */
#include "sdk/lumechat/stats/LMStatKeyChain.h"

#include <string>

#include "platform/security/KeychainArchive.h"

Value LMStatKeyChain::getKeychainQuery(std::string_view service) {
    return KeychainArchive::query(service);
}

void LMStatKeyChain::save(std::string_view service, const Value& data) {
    KeychainArchive::save(service, data);
}

std::optional<Value> LMStatKeyChain::load(std::string_view service) {
    std::string failure;
    auto value = KeychainArchive::load(service, &failure);
    // Removing the item keeps later loads from failing on the same bytes again.
    if (!failure.empty()) KeychainArchive::remove(service);
    return value;
}

void LMStatKeyChain::deleteItem(std::string_view service) { KeychainArchive::remove(service); }
