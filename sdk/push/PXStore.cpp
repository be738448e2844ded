/*
 * Reads and writes push state as one-entry dictionaries in the keychain. Getters go through
 * entry(), which turns a missing item, a non-dictionary or a missing key into nullopt; each save
 * replaces the whole item. The token's item name comes from PXConfig at every call, while the
 * other items have fixed names.
 */
#include "sdk/push/PXStore.h"

#include "platform/foundation/DeviceFolder.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXKeyChain.h"

std::shared_ptr<PXStore> PXStore::getInstance() {
    static auto* holder = new PerDeviceInstance<PXStore>;  // lives for the process
    return holder->get([] { return std::make_shared<PXStore>(); });
}

std::optional<Value> PXStore::entry(std::string_view item, std::string_view key) {
    const auto stored = PXKeyChain::load(item);
    if (!stored || !stored->isDictionary()) return std::nullopt;
    const Value* value = stored->find(key);
    if (!value) return std::nullopt;
    // Returns a copy, because the pointer from find() refers into stored, which ends with this
    // method.
    return *value;
}

std::optional<std::string> PXStore::getLocalToken() const {
    // Tested before the item name, so a simulator gets its token even when keyForKeyChain is not
    // set.
    if (PXHelper::getInstance()->IsSimulatorDevice()) return std::string(kSimulatorToken);
    const auto item = PXConfig::getInstance()->keyForKeyChain();
    if (!item) return std::nullopt;
    const auto token = entry(*item, kTokenKey);
    if (!token || !token->isString()) return std::nullopt;
    return token->asString();
}

void PXStore::saveToken(std::string_view token) const {
    const auto item = PXConfig::getInstance()->keyForKeyChain();
    if (token.empty() || !item) return;
    PXKeyChain::save(*item, Value::dictionary({{kTokenKey, token}}));
}

void PXStore::delToken() const {
    if (const auto item = PXConfig::getInstance()->keyForKeyChain()) PXKeyChain::deleteItem(*item);
}

std::optional<std::string> PXStore::getLocalAppKey() const {
    const auto key = entry(kAppKeyItem, kAppKeyKey);
    if (!key || !key->isString()) return std::nullopt;
    return key->asString();
}

void PXStore::saveAppKey(std::string_view appKey) const {
    if (appKey.empty()) return;
    PXKeyChain::save(kAppKeyItem, Value::dictionary({{kAppKeyKey, appKey}}));
}

bool PXStore::ifDeviceTokenRegistered() const {
    // Only the presence of the entry counts; its value is not looked at.
    return entry(kRegisteredItem, kRegisteredKey).has_value();
}

void PXStore::saveDeviceTokenRegistered() const {
    PXKeyChain::save(kRegisteredItem, Value::dictionary({{kRegisteredKey, "1"}}));
}

int32_t PXStore::getDeviceTokenRetryNum() const {
    const auto count = entry(kRetryNumItem, kRetryNumKey);
    // A missing count reads as 0, the same as a stored 0.
    return count ? count->intValue() : 0;
}

void PXStore::saveDeviceTokenRetryNum(const Value& count) const {
    PXKeyChain::save(kRetryNumItem, Value::dictionary({{kRetryNumKey, count}}));
}
