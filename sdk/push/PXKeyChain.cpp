#include "sdk/push/PXKeyChain.h"

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/security/SecItem.h"
#include "sdk/push/PXDebugLog.h"

Value PXKeyChain::getKeychainQuery(std::string_view name) {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrService, name},
                              {kSecAttrAccount, name},
                              {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}});
}

void PXKeyChain::save(std::string_view name, const Value& data) {
    Value query = getKeychainQuery(name);
    SecItem::deleteItems(query);
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(data);
    if (!archive) return;
    query.set(kSecValueData, *archive);
    SecItem::add(query);
}

std::optional<Value> PXKeyChain::load(std::string_view name) {
    Value query = getKeychainQuery(name);
    query.set(kSecReturnData, true);
    query.set(kSecMatchLimit, kSecMatchLimitOne);
    Value found;
    if (SecItem::copyMatching(query, &found) != errSecSuccess || !found.isData()) return std::nullopt;
    NSError error;
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(found.asData(), &error);
    if (!value) {
        // A damaged archive, or one whose root is an object of some class: either way
        // nothing the library wrote.
        const std::string reason = error.code != 0 ? error.localizedDescription()
                                                     : std::string("not a property-list value");
        PXDebugLog("Unarchive of %.*s failed: %s", static_cast<int>(name.size()), name.data(),
                   reason.c_str());
    }
    return value;
}

void PXKeyChain::deleteItem(std::string_view name) { SecItem::deleteItems(getKeychainQuery(name)); }
