/*
 * Decides which key and value pairs a keychain item may carry, picking the rule by key and then
 * testing the value's kind. The check for stored items widens the one for settable attributes by
 * the two dates, and KeychainFile::decode runs it on every key except kSecClass.
 */
#include "platform/security/detail/KeychainAttributes.h"

#include "platform/security/SecItem.h"

namespace {

bool isAccessibility(const Value& value) {
    if (!value.isString()) return false;
    for (const char* allowed :
         {kSecAttrAccessibleWhenUnlocked, kSecAttrAccessibleAfterFirstUnlock,
          kSecAttrAccessibleAlways, kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly,
          kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
          kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly,
          kSecAttrAccessibleAlwaysThisDeviceOnly}) {
        if (value.asString() == allowed) return true;
    }
    return false;
}

}  // namespace

bool KeychainAttributes::isSettableAttribute(std::string_view key, const Value& value) {
    if (key == kSecAttrService || key == kSecAttrAccount || key == kSecAttrLabel ||
        key == kSecAttrDescription || key == kSecAttrComment)
        return value.isString();
    if (key == kSecAttrGeneric || key == kSecValueData) return value.isData();
    if (key == kSecAttrAccessible) return isAccessibility(value);
    // Both dates and kSecClass end up here along with unknown keys, whatever their value.
    return false;
}

bool KeychainAttributes::isStoredAttribute(std::string_view key, const Value& value) {
    if (key == kSecAttrCreationDate || key == kSecAttrModificationDate) return value.isDate();
    return isSettableAttribute(key, value);
}
