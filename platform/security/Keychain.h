#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/security/SecBase.h"

// The keychain stand-in: where an app's keychain lives, and typed access to its
// generic passwords by service and account. SecItem offers the same items through
// the platform's query dictionaries.
//
// Storage: one file per app, <device>/keychains/<bundle id>.keychain (a binary
// property list), readable by its owner only (mode 0600, folder 0700), and always
// replaced whole by an atomic rename, so a crash leaves the old items or the new,
// never a mix. A file that cannot be read as a keychain is moved aside to
// "<file>.damaged-<seconds since 1970>" (and logged) and the app starts from an
// empty keychain; its items are not lost for inspection. Files larger than
// kMaxFileBytes count as damaged.
//
// Thread: every member may be called from any thread.
class Keychain {
public:
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;

    // The running app's keychain file (the main bundle's identifier).
    static std::string path();
    // Any app's keychain file; an identifier that could leave the folder ("", ".",
    // "..", one holding "/") becomes "unknown", as the app containers do.
    static std::string pathForApplication(std::string_view bundleIdentifier);

    // The secret of the item, or nullopt with errSecItemNotFound (or an I/O status)
    // in *status.
    static std::optional<Data> passwordData(std::string_view service, std::string_view account,
                                            OSStatus* status = nullptr);
    // A new item; errSecDuplicateItem when one with that service and account exists.
    static OSStatus addPasswordData(const Data& secret, std::string_view service,
                                    std::string_view account);
    // Replaces the secret of an existing item; errSecItemNotFound when there is none.
    static OSStatus updatePasswordData(const Data& secret, std::string_view service,
                                       std::string_view account);
    // Removes the item; errSecItemNotFound when there is none.
    static OSStatus deletePassword(std::string_view service, std::string_view account);
};
