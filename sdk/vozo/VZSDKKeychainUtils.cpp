/*
 * Keeps passwords as generic-password items of the keychain, one for each account and service.
 * Storing first reads the present item and, from the result, adds, updates, replaces or leaves it.
 * The outcome travels in two channels: the return value and an optional NSError, whose empty
 * domain means no error. Storing relies on that to tell "no item" from "could not read".
 */
#include "sdk/vozo/VZSDKKeychainUtils.h"

#include "platform/foundation/NSString.h"
#include "platform/security/SecItem.h"

namespace {

void keychainSetError(NSError* error, int64_t code) {
    if (error) *error = NSError(VZSDKKeychainUtils::kErrorDomain, code);
}

// Wipes what an earlier call left in the caller's object, so that an old error is not taken for a
// new one.
void keychainClearError(NSError* error) {
    if (error) *error = NSError();
}

// Class, account and service: what lookups and deletions match on.
Value keychainQuery(const std::string& username, const std::string& serviceName) {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrAccount, username},
                              {kSecAttrService, serviceName}});
}

}  // namespace

std::optional<std::string> VZSDKKeychainUtils::getPasswordForUsername(
    const std::optional<std::string>& username, const std::optional<std::string>& serviceName,
    NSError* error) {
    if (!username || !serviceName) {
        keychainSetError(error, kMissingArgument);
        return std::nullopt;
    }
    keychainClearError(error);
    Value query = keychainQuery(*username, *serviceName);
    query.set(kSecReturnAttributes, true);
    Value attributes;
    OSStatus status = SecItem::copyMatching(query, &attributes);
    // No item is a normal answer: the result is empty and the error stays cleared.
    if (status == errSecItemNotFound) return std::nullopt;
    if (status != errSecSuccess) {
        keychainSetError(error, status);
        return std::nullopt;
    }
    // The item's existence is already known, so this second query, for the data alone, can tell an
    // item without usable data from no item.
    Value dataQuery = keychainQuery(*username, *serviceName);
    dataQuery.set(kSecReturnData, true);
    Value data;
    status = SecItem::copyMatching(dataQuery, &data);
    if (status == errSecSuccess && data.isData() && !data.asData().empty()) {
        // Bytes that are not valid UTF-8 give no text and fall through to the kItemWithoutData
        // case below.
        if (auto text = NSString::initWithData(data.asData(), NSUTF8StringEncoding)) return text;
    }
    // Also reached when the item vanished between the two queries: it was found a moment ago, so
    // its data counts as missing.
    if (status == errSecSuccess || status == errSecItemNotFound) {
        keychainSetError(error, kItemWithoutData);
        return std::nullopt;
    }
    keychainSetError(error, status);
    return std::nullopt;
}

bool VZSDKKeychainUtils::storeUsername(const std::optional<std::string>& username,
                                       const std::optional<std::string>& password,
                                       const std::optional<std::string>& serviceName,
                                       bool updateExisting, NSError* error) {
    if (!username || !password || !serviceName) {
        keychainSetError(error, kMissingArgument);
        return false;
    }
    // A separate error object is needed because the caller's pointer may be null, and the next
    // steps depend on the read's error.
    NSError readError;
    std::optional<std::string> existing = getPasswordForUsername(username, serviceName, &readError);
    // An item without usable data is deleted and then added afresh, since adding beside it would
    // clash with the same account and service. The code is compared together with the domain, so
    // that an equal number from elsewhere does not match.
    if (readError.code == kItemWithoutData && readError.domain == kErrorDomain) {
        if (!deleteItemForUsername(username, serviceName, &readError)) {
            if (error) *error = readError;
            return false;
        }
        existing.reset();
    } else if (!readError.domain.empty()) {
        // Other read failures stop here, before anything is written.
        if (error) *error = readError;
        return false;
    }
    keychainClearError(error);

    OSStatus status;
    if (existing) {
        // With updateExisting false a different stored password is kept and the call still answers
        // true, so true does not prove that the given password is the stored one.
        if (*existing == *password || !updateExisting) return true;
        // Matches on the label as well, which the add below sets to the service name; the two must
        // stay in step or updates find nothing.
        Value match = Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                         {kSecAttrService, *serviceName},
                                         {kSecAttrLabel, *serviceName},
                                         {kSecAttrAccount, *username}});
        status = SecItem::update(match,
                                 Value::dictionary({{kSecValueData, Data::fromString(*password)}}));
    } else {
        status = SecItem::add(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                                 {kSecAttrService, *serviceName},
                                                 {kSecAttrLabel, *serviceName},
                                                 {kSecAttrAccount, *username},
                                                 {kSecValueData, Data::fromString(*password)}}));
    }
    if (status == errSecSuccess) return true;
    keychainSetError(error, status);
    return false;
}

// Deleting an item that does not exist is a failure here: the keychain's "not found" status is
// passed on as the error, unlike in getPasswordForUsername().
bool VZSDKKeychainUtils::deleteItemForUsername(const std::optional<std::string>& username,
                                               const std::optional<std::string>& serviceName,
                                               NSError* error) {
    if (!username || !serviceName) {
        keychainSetError(error, kMissingArgument);
        return false;
    }
    keychainClearError(error);
    Value query = keychainQuery(*username, *serviceName);
    query.set(kSecReturnAttributes, true);
    const OSStatus status = SecItem::deleteItems(query);
    if (status == errSecSuccess) return true;
    keychainSetError(error, status);
    return false;
}
