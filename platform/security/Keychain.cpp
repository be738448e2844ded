/*
 * Turns a service and account pair into SecItem dictionaries and works out which file holds an
 * app's items. The four password calls share itemQuery, so they name an item in the same way, and
 * each passes SecItem's status back to its caller. The path functions only build a string and
 * touch no file.
 */
#include "platform/security/Keychain.h"

#include <string>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/security/SecItem.h"

namespace {

Value itemQuery(std::string_view service, std::string_view account) {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrService, service},
                              {kSecAttrAccount, account}});
}

}  // namespace

std::string Keychain::path() {
    return pathForApplication(NSBundle::mainBundle()->bundleIdentifier());
}

std::string Keychain::pathForApplication(std::string_view bundleIdentifier) {
    std::string name(bundleIdentifier);
    // Only the exact names "." and ".." are refused, so dots inside an identifier such as
    // "com.example.app" are kept. A zero byte is refused because a C path would end there.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        name = "unknown";
    return DeviceFolder::path() + "/keychains/" + name + ".keychain";
}

std::optional<Data> Keychain::passwordData(std::string_view service, std::string_view account,
                                           OSStatus* status) {
    Value query = itemQuery(service, account);
    // Without this flag the lookup would succeed but leave result unset. With no limit given, one
    // item's data comes back, not an array.
    query.set(kSecReturnData, true);
    Value result;
    const OSStatus found = SecItem::copyMatching(query, &result);
    if (status) *status = found;
    if (found != errSecSuccess) return std::nullopt;
    return result.asData();
}

OSStatus Keychain::addPasswordData(const Data& secret, std::string_view service,
                                   std::string_view account) {
    Value attributes = itemQuery(service, account);
    attributes.set(kSecValueData, secret);
    return SecItem::add(attributes);
}

OSStatus Keychain::updatePasswordData(const Data& secret, std::string_view service,
                                      std::string_view account) {
    // The query holds only the class, service and account; the new secret travels in a separate
    // dictionary because SecItem refuses a secret as a search key.
    return SecItem::update(itemQuery(service, account),
                           Value::dictionary({{kSecValueData, secret}}));
}

OSStatus Keychain::deletePassword(std::string_view service, std::string_view account) {
    return SecItem::deleteItems(itemQuery(service, account));
}
