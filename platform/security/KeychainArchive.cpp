/*
 * Keeps a value under a name by archiving it and storing the archive as the secret of a generic
 * password. All operations start from the dictionary that query builds; save adds the secret to it
 * and load adds the return keys.
 */
#include "platform/security/KeychainArchive.h"

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/security/SecItem.h"

// The accessibility is stored by save and is also a filter in load and remove, so changing it here
// would hide items saved earlier.
Value KeychainArchive::query(std::string_view name) {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrService, name},
                              {kSecAttrAccount, name},
                              {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}});
}

void KeychainArchive::save(std::string_view name, const Value& value) {
    Value item = query(name);
    // Removed first because SecItem::add refuses a second item with the same service and account.
    // On a first save nothing matches, and that status is ignored.
    SecItem::deleteItems(item);
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(value);
    if (!archive) return;
    item.set(kSecValueData, *archive);
    SecItem::add(item);
}

std::optional<Value> KeychainArchive::load(std::string_view name, std::string* failure) {
    Value item = query(name);
    item.set(kSecReturnData, true);
    item.set(kSecMatchLimit, kSecMatchLimitOne);
    Value found;
    // A failed lookup leaves *failure untouched; only an unreadable archive fills it.
    if (SecItem::copyMatching(item, &found) != errSecSuccess || !found.isData())
        return std::nullopt;
    NSError error;
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(found.asData(), &error);
    if (!value && failure) {
        // A damaged archive, or one whose root is an object of some class.
        *failure = error.code != 0 ? error.localizedDescription()
                                   : std::string("not a property-list value");
    }
    return value;
}

void KeychainArchive::remove(std::string_view name) { SecItem::deleteItems(query(name)); }
