#pragma once

#include <optional>
#include <string>

#include "platform/foundation/NSError.h"

// Short texts kept as generic-password items of the keychain, addressed by a user name
// (the account) and a service name; the service is the item's label too, and the text
// its data as UTF-8.
//
// Errors (domain kErrorDomain, no user info) go to the error argument when one is given:
// kMissingArgument for a missing name or password, kItemWithoutData for an item whose
// attributes are found but whose data is not (none, empty, or no UTF-8 text), else the
// keychain's own status. A store or delete that fails answers false whether or not an
// error argument is given.
//
// Thread: any, as far as the keychain is.
class VZSDKKeychainUtils {
public:
    static constexpr const char* kErrorDomain = "VZSDKKeychainUtilsErrorDomain";
    static constexpr int64_t kMissingArgument = -2000;
    static constexpr int64_t kItemWithoutData = -1999;

    // The password, or none: without an error for a missing item.
    static std::optional<std::string> getPasswordForUsername(
        const std::optional<std::string>& username, const std::optional<std::string>& serviceName,
        NSError* error = nullptr);
    // Stores the password: adds the item, or replaces a different password when
    // updateExisting (an item without data is deleted and added anew). An equal password,
    // or a different one without updateExisting, writes nothing and answers true.
    static bool storeUsername(const std::optional<std::string>& username,
                              const std::optional<std::string>& password,
                              const std::optional<std::string>& serviceName, bool updateExisting,
                              NSError* error = nullptr);
    // Deletes the item of the user and service.
    static bool deleteItemForUsername(const std::optional<std::string>& username,
                                      const std::optional<std::string>& serviceName,
                                      NSError* error = nullptr);
};
